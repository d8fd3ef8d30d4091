# shellcheck shell=bash
# Sourced by the scripts that show the program under Wine. Chooses the Wine prefix
# (build/wineprefix unless WINEPREFIX is set), creates it on first use, and lets the
# dialog fonts fall back to the CJK font, so that the Chinese texts show.
# Expects $root, the project's folder.

export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: creating the prefix $WINEPREFIX (once, about a minute)"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

# Tahoma, which stands for "MS Shell Dlg", links to SimSun for the glyphs it lacks; with
# no SimSun installed, WenQuanYi Micro Hei takes its place.
# (The font's own name is in user.reg anyway, among the external fonts: look for the key.)
if ! grep -q '^\[Software\\\\Wine\\\\Fonts\\\\Replacements\]' "$WINEPREFIX/user.reg" 2>/dev/null; then
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /t REG_SZ \
    /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
  wineserver -w
fi
