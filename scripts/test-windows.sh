#!/usr/bin/env bash
# Cross-builds docsplitter.exe, docsplitter-cli.exe, the splitter and their tests for Windows with
# MinGW-w64, warnings as errors, and runs the tests under Wine; one of them compares docsplitter-cli.exe
# with the Linux docsplitter-cli of NATIVE_BUILD (default build/test, made if need be).
#   scripts/test-windows.sh [NATIVE_BUILD]
set -euo pipefail
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  cat <<'USAGE'
Usage: scripts/test-windows.sh [NATIVE_BUILD]
Cross-build docsplitter.exe, docsplitter-cli.exe, the splitter and their tests
for Windows with MinGW-w64 into build/windows, warnings as errors, and run the
tests under Wine: the window's without a screen, and the real docsplitter.exe in
Xvfb. One test compares docsplitter-cli.exe with the Linux docsplitter-cli of
NATIVE_BUILD (default build/test, configured and built if need be). Run as
root from a checkout that the user nobody cannot reach, it builds into a
directory of its own in the temporary directory instead of build/windows.
USAGE
  exit 0
fi
cd "$(dirname "$0")/.."
native=${1:-build/test}
build=build/windows
jobs=$(nproc)
# Run as root, the tests run as the user nobody (scripts/wine-run.sh), who must be able to reach
# the build; a checkout in a private directory gets its Windows build in the temporary directory.
if [ "$(id -u)" -eq 0 ] && ! setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups test -x "$PWD"; then
  build=${TMPDIR:-/tmp}/docsplitter-windows-$(printf %s "$PWD" | md5sum | cut -c1-12)
  mkdir -p "$build"
  chmod 0755 "$build"
fi

[ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" -DDOCSPLITTER_WERROR=ON
cmake --build "$native" -j "$jobs" --target docsplitter-cli
native_cli=$(cd "$native" && pwd)/bin/docsplitter-cli

# The window is named explicitly: an older cache that had it off would drop its tests unseen.
cmake -S . -B "$build" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOCSPLITTER_WERROR=ON -DDOCSPLITTER_WINDOW=ON -DDOCSPLITTER_NATIVE_CLI="$native_cli"
cmake --build "$build" -j "$jobs"
# Made once before the tests start in parallel.
scripts/wine-run.sh "$(cd "$build" && pwd)/wine-prefix"
# Under a full parallel load Wine now and then fails to run a test program at all (seen about
# once in several hundred runs: no output, any test), so a failed test gets one more try; one
# that fails twice fails the stage.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --repeat until-pass:2
