#!/usr/bin/env bash
# Installs, from Debian 12's packages, what building and testing need; does nothing when all
# of it is already there. Runs apt-get as root, through sudo for other users.
#   scripts/setup.sh run          what building and starting the tool needs
#   scripts/setup.sh test         that, and what the whole test suite needs
#   scripts/setup.sh screenshot   that, and what scripts/screenshot.sh and
#                                 scripts/screenshot-windows.sh need
#   scripts/setup.sh package      that, and what scripts/package.sh and its checks need
#   scripts/setup.sh icons        what scripts/make-icons.sh needs
set -euo pipefail

run_packages=(build-essential cmake qt6-base-dev libgl-dev)
test_packages=(libgtest-dev xvfb xauth xdotool locales) # locales: localedef sources for a locale test
test_packages+=(man-db) # man -l checks the manual pages
test_packages+=(clang libclang-rt-14-dev) # the fuzz targets: clang++ with libFuzzer and the sanitizers
# The Windows stage: a cross compiler, GoogleTest's sources to build for it, and Wine; for the
# test of docsplitter.exe in a virtual X server, the server, a window manager (without one Wine
# waits about 2 s whenever a window goes), xdotool, xwininfo and ImageMagick for the picture of the
# button, and a font with Cyrillic letters, since this Wine brings none.
windows_packages=(g++-mingw-w64-x86-64-posix googletest wine64 xvfb xdotool x11-utils imagemagick openbox
  fonts-dejavu-core)
# ImageMagick takes the picture; Openbox draws the window's frame and caption.
screenshot_packages=(xvfb xauth xdotool imagemagick openbox)
# The Debian package and the Windows zip, and the checks of what they hold.
package_packages=(dpkg-dev fakeroot file lintian desktop-file-utils appstream zip unzip)
package_packages+=(libglib2.0-bin) # gio: which application a desktop takes as the default for a type
icons_packages=(librsvg2-bin icoutils)

case "${1:-test}" in
  -h|--help)
    cat <<'USAGE'
Usage: scripts/setup.sh [run|test|screenshot|package|icons]
Install, from Debian 12's packages with apt-get (through sudo unless root), what
building and starting the tool needs (run), that and what the whole test suite
needs (test, the default), that and what scripts/screenshot.sh and
scripts/screenshot-windows.sh need (screenshot), that and what
scripts/package.sh needs (package), or what scripts/make-icons.sh needs
(icons). Does nothing when all of it is installed already.
USAGE
    exit 0 ;;
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" "${package_packages[@]}") ;;
  screenshot) packages=("${run_packages[@]}" "${screenshot_packages[@]}" "${windows_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${windows_packages[@]}" "${package_packages[@]}") ;;
  icons) packages=("${icons_packages[@]}") ;;
  *) echo "setup.sh: unknown set of packages '$1'" >&2; echo "Try 'scripts/setup.sh --help' for more information." >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
