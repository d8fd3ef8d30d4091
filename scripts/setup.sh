#!/usr/bin/env bash
# Installs everything that the builds, the program under Wine and the tests need, from
# Debian's packages. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  # native build, tests, fuzzing, benchmarks
  build-essential cmake g++ clang-14 libclang-rt-14-dev clang-format googletest libgtest-dev
  libbenchmark-dev python3 hyperfine
  # the Windows (PE32) build
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  # running and testing the program
  wine wine32:i386 xvfb xdotool x11-utils imagemagick fonts-wqy-microhei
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

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q >/dev/null
$sudo apt-get install -y -q "${missing[@]}" >/dev/null
echo "setup: done"
