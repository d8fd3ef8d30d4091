#!/usr/bin/env bash
# Installs everything that the builds, the program under Wine and the tests need, from
# Debian's packages, and unpacks Wine's 64-bit libraries for the tests to read. Safe to
# run again: it installs only what is missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  # native build, tests, fuzzing, benchmarks
  build-essential cmake g++ clang-14 libclang-rt-14-dev clang-format googletest libgtest-dev
  libbenchmark-dev python3 python3-pefile hyperfine time
  # the digests of the native build, and signing the fingerprint tests' images
  libssl-dev osslsigncode openssl
  # the Windows builds: 32-bit (PE32) and 64-bit (PE32+)
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  # readpe, a peer of the dump's tests
  pev
  # xxd, the peer of the dump's bytes (--hex)
  xxd
  # wrestool, the peer of the saved icon and cursor groups
  icoutils
  # GNU strings, the peer of the strings table
  binutils
  # the tests' DLLs: both MinGW-w64 C compilers, and clang with lld and llvm-dlltool,
  # which write a delay-load table
  gcc-mingw-w64-x86-64-posix lld-14 llvm-14
  # running and testing the program: the 32-bit and the 64-bit Wine loader
  wine wine32:i386 wine64 xvfb xdotool x11-utils imagemagick fonts-wqy-microhei locales
  # Wine's own fonts: Marlett draws the caption buttons
  fonts-wine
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

# Wine's 64-bit libraries: about 690 real PE32+ images for the dump's tests, unpacked
# from Debian's package into the build folder, never installed.
images64="$root/build/wine64-images"
need_images() { [ ! -f "$images64/version.dll" ]; }
# Images that MSVC linked, with a Rich header, for the fingerprint tests: the Windows
# launchers of Debian's python3-distlib, unpacked into the build folder, never installed.
msvc_images="$root/build/msvc-images"
need_msvc_images() { [ ! -f "$msvc_images/t32.exe" ]; }

if [ ${#missing[@]} -eq 0 ] && ! need_locale && ! need_images && ! need_msvc_images; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ] || need_locale; then
  echo "setup: installing ${missing[*]:-the zh_CN.UTF-8 locale}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -q >/dev/null
    $sudo apt-get install -y -q "${missing[@]}" >/dev/null
  fi
  if need_locale; then
    $sudo sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
  fi
fi

if need_images; then
  echo "setup: unpacking Wine's 64-bit libraries into $images64"
  download=$(mktemp -d)
  # apt runs its download as its own user, who must be able to write there.
  chmod 755 "$download"
  if ! (cd "$download" && apt-get download -q libwine:amd64 >/dev/null 2>&1); then
    $sudo apt-get update -q >/dev/null
    (cd "$download" && apt-get download -q libwine:amd64 >/dev/null 2>&1)
  fi
  folder=./usr/lib/x86_64-linux-gnu/wine/x86_64-windows
  dpkg-deb --fsys-tarfile "$download"/libwine_*_amd64.deb | tar -x -C "$download" "$folder"
  mkdir -p "$images64"
  mv "$download/$folder"/* "$images64"/
  rm -rf "$download"
fi

if need_msvc_images; then
  echo "setup: unpacking the MSVC-linked launchers of python3-distlib into $msvc_images"
  download=$(mktemp -d)
  chmod 755 "$download"
  if ! (cd "$download" && apt-get download -q python3-distlib >/dev/null 2>&1); then
    $sudo apt-get update -q >/dev/null
    (cd "$download" && apt-get download -q python3-distlib >/dev/null 2>&1)
  fi
  dpkg-deb -x "$download"/python3-distlib_*_all.deb "$download/unpacked"
  mkdir -p "$msvc_images"
  mv "$download"/unpacked/usr/lib/python3/dist-packages/distlib/*.exe "$msvc_images"/
  rm -rf "$download"
fi
echo "setup: done"
