#!/usr/bin/env bash
# Builds both packages into dist/, from release builds of their own:
#   dist/docsplitter_<version>_amd64.deb              (Debian 12, with the Qt window)
#   dist/docsplitter-<version>-windows-x64.zip        (MinGW-w64 cross build)
# The version is the project version of the top CMakeLists.txt.
#   scripts/package.sh          (JOBS=N sets the parallel build jobs, default: every core)
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
Usage: scripts/package.sh
Build the Debian package docsplitter_<version>_amd64.deb and the Windows zip
docsplitter-<version>-windows-x64.zip into dist/, from release builds of their
own in build/package and build/package-windows. Installs what it needs.
JOBS=N sets the number of parallel build jobs (default: every core).
USAGE
    exit 0 ;;
  "") ;;
  *) echo "package.sh: no arguments expected" >&2; echo "Try 'scripts/package.sh --help' for more information." >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
scripts/setup.sh package

jobs=${JOBS:-$(nproc)}
dist=dist
mkdir -p "$dist"

# The Debian package, built with Debian's hardening flags (lintian asks for them).
native=build/package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDOCSPLITTER_WINDOW=ON >/dev/null
cmake --build "$native" -j "$jobs"
rm -rf "$native/cpack"
cpack --config "$native/CPackConfig.cmake" -G DEB -B "$native/cpack"
cp "$native"/cpack/*.deb "$dist/"
unset DEB_BUILD_MAINT_OPTIONS CXXFLAGS LDFLAGS

# The Windows zip: docsplitter.exe on the Win32 backend and docsplitter-cli.exe.
windows=build/package-windows
cmake -S . -B "$windows" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DDOCSPLITTER_WINDOW=ON >/dev/null
cmake --build "$windows" -j "$jobs"
rm -rf "$windows/cpack"
cpack --config "$windows/CPackConfig.cmake" -G ZIP -B "$windows/cpack"
cp "$windows"/cpack/*.zip "$dist/"

echo "package.sh: made"
for artifact in "$native"/cpack/*.deb "$windows"/cpack/*.zip; do
  echo "  $dist/$(basename "$artifact")"
done
