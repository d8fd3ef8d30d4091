#!/usr/bin/env bash
# Installs everything that the builds, the program under Wine and the tests need, from
# Debian's packages. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  # native build, tests, fuzzing, benchmarks
  build-essential cmake g++ clang-14 libclang-rt-14-dev clang-format googletest libgtest-dev
  libbenchmark-dev python3 hyperfine
  # the Windows builds: 32-bit (PE32) and 64-bit (PE32+)
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  # running and testing the program: the 32-bit and the 64-bit Wine loader
  wine wine32:i386 wine64 xvfb xdotool x11-utils imagemagick fonts-wqy-microhei locales
  # release packages
  nsis zip unzip
)

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
    missing+=("$package")
done

# Wine takes its code page from the locale: without zh_CN.UTF-8 the Chinese texts of
# paths and arguments reach the programs garbled.
need_locale() { ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; }

if [ ${#missing[@]} -eq 0 ] && ! need_locale; then
  exit 0
fi

echo "setup: installing ${missing[*]:-the zh_CN.UTF-8 locale}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -q >/dev/null
  $sudo apt-get install -y -q "${missing[@]}" >/dev/null
fi
if need_locale; then
  $sudo sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
echo "setup: done"
