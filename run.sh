#!/usr/bin/env bash
# Sets up, builds and starts docsplitter in DIR (default: the current directory), whose
# *.txt files it lists.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:-.}
[ -d "$dir" ] || { echo "run.sh: no such directory: $dir" >&2; exit 2; }
"$here/scripts/setup.sh" run
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build/release" -j "$(nproc)"
cd "$dir"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to open the window on; without one, use $here/build/release/bin/docsplitter-cli SOURCE" >&2
  exit 1
fi
exec "$here/build/release/bin/docsplitter"
