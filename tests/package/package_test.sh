#!/usr/bin/env bash
# The release package as a user gets it: makes the zip and the installer with CPack, then,
# in a Wine prefix of its own of the package's architecture, starts the unpacked program
# and the dump tool, installs silently, checks the files and the Start-menu entry (and
# for win64 the "Open with" entry, by opening a file through it), and uninstalls silently.
# Usage: package_test.sh CPACK BUILD_DIR PACKAGE_STEM WORK_DIR [win32|win64]
set -euo pipefail
cpack=$1
build=$2
stem=$3
work=$4
arch=${5:-win32}

fail() {
  echo "package test: $*" >&2
  exit 1
}
note() { printf 'package test: %-44s %3d s\n' "$1" "$SECONDS"; }

# Runs a command until it succeeds or the seconds run out.
wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# /usr/bin/wine is always the 32-bit loader; a 64-bit prefix and programs need this one.
# With the 64-bit Wine installed, a new prefix is 64-bit unless WINEARCH says otherwise.
export WINEARCH=$arch
loader=wine
if [ "$arch" = win64 ]; then loader=/usr/lib/wine/wine64; fi
for tool in "$loader" wineserver xdotool unzip makensis Xvfb; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko downloads, and no desktop entries written into the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LANG=zh_CN.UTF-8

program_pid=
xvfb_pid=
display_file=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$display_file" ]; then rm -f "$display_file"; fi
}
trap cleanup EXIT

# A run that was killed by the test timeout may have left its prefix behind.
cleanup
rm -rf "$work"
mkdir -p "$work"

# Run alone, the test brings its own X server; under the Wine test stage it uses that one.
if [ -z "${DISPLAY:-}" ]; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  wait_until 10 test -s "$display_file" || fail "Xvfb did not start"
  display=$(head -n 1 "$display_file")
  export DISPLAY=":$display"
fi

out="$work/out"
if ! timeout 120 "$cpack" --config "$build/CPackConfig.cmake" -G "ZIP;NSIS" -B "$out" \
  >"$work/cpack.log" 2>&1; then
  tail -n 20 "$work/cpack.log" >&2
  fail "cpack failed"
fi
zip="$out/$stem.zip"
installer="$out/$stem.exe"
[ -f "$zip" ] || fail "cpack made no $stem.zip"
[ -f "$installer" ] || fail "cpack made no $stem.exe"
# Exactly the two programs and the usage text, in one folder named like the package.
expected=$(printf '%s\n' "$stem/Orvaldin.exe" "$stem/USAGE.txt" "$stem/orvaldin-dump.exe" | sort)
listed=$(unzip -Z1 "$zip" | sort)
[ "$listed" = "$expected" ] || fail "the zip holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
note "made $stem.zip and .exe"

timeout 90 "$loader" wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot -i failed or hung"
timeout 60 wineserver -w || fail "the fresh prefix did not settle"
note "fresh Wine prefix"

unzip -q "$zip" -d "$WINEPREFIX/drive_c"
unpacked="$WINEPREFIX/drive_c/$stem"

# The program starts, shows its main window, and ends with 0 when that window is closed.
(cd "$unpacked" && exec "$loader" Orvaldin.exe) >"$work/orvaldin.log" 2>&1 &
program_pid=$!
main_window_shown() {
  xdotool search --all --pid "$program_pid" --name '^Orvaldin$' >/dev/null 2>&1
}
wait_until 60 main_window_shown || fail "Orvaldin.exe showed no window \"Orvaldin\""
# Ends the program started last as its close box would, and expects exit code 0.
close_program() {
  # Without /F, taskkill sends WM_CLOSE, as the close box does.
  timeout 30 "$loader" taskkill /IM Orvaldin.exe >/dev/null 2>&1 || fail "taskkill failed"
  program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
  wait_until 30 program_ended || fail "Orvaldin.exe did not end after WM_CLOSE"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "Orvaldin.exe ended with $status"
}
close_program
note "unpacked Orvaldin.exe starts and closes"

# The dump tool prints the tables of the program beside it.
dump="$work/dump.txt"
status=0
(cd "$unpacked" && timeout 60 "$loader" orvaldin-dump.exe Orvaldin.exe) >"$dump" 2>"$work/dump.err" ||
  status=$?
[ "$status" -eq 0 ] || fail "orvaldin-dump.exe ended with $status: $(head -c 300 "$work/dump.err")"
patterns=('^名称 +VOffset +VSize +ROffset +RSize +标志$' '^DllName +OriginalFirstThunk'
  '^\.text +[0-9A-F]{8} ' '^KERNEL32\.dll +[0-9A-F]{8} ')
if [ "$arch" = win64 ]; then
  patterns+=('Magic +020B$' 'ImageBase +[0-9A-F]{16}$')
else
  patterns+=('Magic +010B$' 'ImageBase +00400000$')
fi
for pattern in "${patterns[@]}"; do
  grep -qE "$pattern" "$dump" || fail "the dump of Orvaldin.exe has no line like /$pattern/"
done
note "unpacked orvaldin-dump.exe prints the tables"

timeout 120 "$loader" "$installer" /S >"$work/install.log" 2>&1 || fail "the installer failed"
timeout 60 wineserver -w || fail "the installer did not finish"
install_dir=
if [ "$arch" = win64 ]; then
  # The 64-bit Program Files, not the one that 64-bit Windows keeps for 32-bit programs.
  [ -d "$WINEPREFIX/drive_c/Program Files/Orvaldin" ] && install_dir="$WINEPREFIX/drive_c/Program Files/Orvaldin"
  [ ! -e "$WINEPREFIX/drive_c/Program Files (x86)/Orvaldin" ] || fail "installed into Program Files (x86)"
else
  for dir in "$WINEPREFIX/drive_c/Program Files"*/Orvaldin; do
    [ -d "$dir" ] && install_dir=$dir
  done
fi
[ -n "$install_dir" ] || fail "the installer made no Program Files folder Orvaldin"
for file in Orvaldin.exe orvaldin-dump.exe USAGE.txt; do
  cmp -s "$unpacked/$file" "$install_dir/$file" || fail "installed $file differs from the zip's"
done
[ -f "$install_dir/Uninstall.exe" ] || fail "no Uninstall.exe was installed"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvaldin"
[ -f "$menu/Orvaldin.lnk" ] || fail "no Start-menu entry $menu/Orvaldin.lnk"
# The entry's target, as Windows names it: the installed program itself.
target="C:\\${install_dir#"$WINEPREFIX/drive_c/"}\\Orvaldin.exe"
target=${target//\//\\}
grep -qaF "$target" "$menu/Orvaldin.lnk" || fail "the Start-menu entry does not name $target"
uninstall_key='\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Orvaldin\]'
grep -q "$uninstall_key" "$WINEPREFIX/system.reg" || fail "no uninstall entry in the registry"
note "installer puts files and Start-menu entry"

# "Open with" (win64): the program as an application for .exe and .dll files.
open_with='HKLM\Software\Classes\Applications\Orvaldin.exe'
open_with_keys=("$open_with" 'HKLM\Software\Classes\.exe\OpenWithList\Orvaldin.exe'
  'HKLM\Software\Classes\.dll\OpenWithList\Orvaldin.exe')
key_exists() { timeout 30 "$loader" reg query "$1" >/dev/null 2>&1; }
if [ "$arch" = win64 ]; then
  for key in "${open_with_keys[@]}"; do key_exists "$key" || fail "no registry key $key"; done
  for type in .exe .dll; do
    timeout 30 "$loader" reg query "$open_with\SupportedTypes" /v "$type" >/dev/null 2>&1 ||
      fail "Open with does not list $type"
  done
  command=$(LANG=C timeout 30 "$loader" reg query "$open_with\shell\open\command" /ve 2>/dev/null |
    tr -d '\r' | LC_ALL=C sed -n 's/.*REG_SZ[[:space:]]*//p')
  program='C:\Program Files\Orvaldin\Orvaldin.exe'
  [ "$command" = "\"$program\" \"%1\"" ] || fail "the Open with command is [$command]"
  # As the shell runs the command for a file: with the file's path, spaces and all, as
  # the one argument in place of %1.
  file='C:\Program Files\Orvaldin\orvaldin-dump.exe'
  "$loader" "$program" "$file" >"$work/open-with.log" 2>&1 &
  program_pid=$!
  title_shown() {
    local window
    for window in $(xdotool search --all --pid "$program_pid" --name '^Orvaldin' 2>/dev/null); do
      [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "Orvaldin - $file" ] && return 0
    done
    return 1
  }
  wait_until 60 title_shown || fail "Open with showed no window \"Orvaldin - $file\""
  close_program
  note "Open with entry opens a file"
fi

# The uninstaller copies itself away and returns at once; the copy does the work.
timeout 60 "$loader" "$install_dir/Uninstall.exe" /S >"$work/uninstall.log" 2>&1 ||
  fail "the uninstaller failed"
install_dir_gone() { [ ! -e "$install_dir" ]; }
wait_until 60 install_dir_gone || fail "the uninstaller left $install_dir"
timeout 60 wineserver -w || fail "the uninstaller did not finish"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
! grep -q "$uninstall_key" "$WINEPREFIX/system.reg" || fail "the uninstall entry stayed in the registry"
if [ "$arch" = win64 ]; then
  for key in "${open_with_keys[@]}"; do ! key_exists "$key" || fail "the uninstaller left $key"; done
fi
note "uninstaller removes them"

cleanup
trap - EXIT
rm -rf "$work"
echo "package test: passed in $SECONDS s"
