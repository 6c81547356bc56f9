#!/usr/bin/env bash
# Sets up, builds and starts the docsplitter window in DIR (default: the current directory),
# whose *.txt files it lists, or on FILE's folder with FILE selected.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=build/release/bin/docsplitter-cli

case "${1:-}" in
  -h|--help)
    cat <<USAGE
Usage: ./run.sh [DIR | FILE]
Install what building needs (Debian 12, with apt-get), build the release into
build/release/ and start the docsplitter window in DIR (default: the current
directory), whose *.txt files it lists; given a FILE, the window lists its
folder with FILE selected.

Without a display (no DISPLAY or WAYLAND_DISPLAY) it says so at once, builds
only the command-line front end, $cli, and exits 1.
USAGE
    exit 0 ;;
  -*) echo "run.sh: unrecognized option '$1'" >&2; echo "Try './run.sh --help' for more information." >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "run.sh: extra operand '$2'" >&2; echo "Try './run.sh --help' for more information." >&2; exit 2; }
dir=${1:-.}
file=
if [ -f "$dir" ]; then
  file=$(realpath -- "$dir")
elif [ ! -d "$dir" ]; then
  echo "run.sh: no such file or directory: $dir" >&2; exit 2
fi

display=yes
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=
  echo "run.sh: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
    "building the command-line front end instead: $here/$cli SOURCE" >&2
fi
"$here/scripts/setup.sh" run
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
if [ -z "$display" ]; then
  cmake --build "$here/build/release" -j "$(nproc)" --target docsplitter-cli
  echo "run.sh: built $here/$cli; see '$here/$cli --help'" >&2
  exit 1
fi
cmake --build "$here/build/release" -j "$(nproc)"
if [ -n "$file" ]; then
  exec "$here/build/release/bin/docsplitter" -- "$file"
fi
cd "$dir"
exec "$here/build/release/bin/docsplitter"
