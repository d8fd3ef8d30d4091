# shellcheck shell=bash
# Sourced by the scripts that run the program under Wine. Chooses the architecture
# (ORVALDIN_WINE_ARCH: win32, the default, or win64 for the 64-bit build), its loader
# ($wine: /usr/bin/wine is always the 32-bit one) and its Wine prefix (WINEPREFIX, or
# build/wineprefix and build/wineprefix64), creates the prefix on first use, and lets
# the dialog fonts fall back to the CJK font, so that the Chinese texts show.
# Expects $root, the project's folder.

if [ "${ORVALDIN_WINE_ARCH:-win32}" = win64 ]; then
  export WINEARCH=win64
  wine=/usr/lib/wine/wine64
  export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix64}"
else
  export WINEARCH=win32
  wine=wine
  export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# With the 64-bit Wine installed, a prefix is 64-bit unless WINEARCH says otherwise; one
# of the other architecture (made before that was said) is made afresh.
if [ -f "$WINEPREFIX/system.reg" ] && ! grep -q "^#arch=$WINEARCH\$" "$WINEPREFIX/system.reg"; then
  echo "wine: $WINEPREFIX is not a $WINEARCH prefix; making it afresh"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: creating the $WINEARCH prefix $WINEPREFIX (once, about a minute)"
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  wineserver -w
fi

# Tahoma, which stands for "MS Shell Dlg", links to SimSun for the glyphs it lacks; with
# no SimSun installed, WenQuanYi Micro Hei takes its place.
# (The font's own name is in user.reg anyway, among the external fonts: look for the key.)
if ! grep -q '^\[Software\\\\Wine\\\\Fonts\\\\Replacements\]' "$WINEPREFIX/user.reg" 2>/dev/null; then
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /t REG_SZ \
    /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
  wineserver -w
fi

# The caption buttons are glyphs of Marlett ("r" is the close cross). Wine looks for its
# own fonts in "<data dir>\../fonts", a name that the Debian build's NT path never
# resolves, so none of /usr/share/wine/fonts (package fonts-wine) is loaded, and a
# caption draws the letter "r" in another font. The prefix's font folder, which Wine
# reads at every start, gets Marlett itself.
marlett=/usr/share/wine/fonts/marlett.ttf
if [ -f "$marlett" ] && ! cmp -s "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf"; then
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf"
fi
