#!/usr/bin/env bash
# Makes docs/window.png, the picture of the window in the README: docsplitter as it opens in
# a directory with a few exports, in a virtual X server (Xvfb) with a window manager (Openbox)
# for the frame and caption, taken with ImageMagick's import. Installs what it needs.
#   scripts/screenshot.sh [OUTPUT]   (default: docs/window.png)
set -euo pipefail
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  cat <<'USAGE'
Usage: scripts/screenshot.sh [OUTPUT]
Take the picture of the window for the README (default OUTPUT: docs/window.png):
the release build of docsplitter in a directory with a few exports, under Xvfb
with Openbox, taken with ImageMagick. Installs what it needs.
USAGE
  exit 0
fi
here=$(cd "$(dirname "$0")/.." && pwd)
self=$here/scripts/screenshot.sh
output=$(realpath -m "${1:-$here/docs/window.png}")

if [ -z "${DOCSPLITTER_SCREENSHOT_IN_X:-}" ]; then
  "$here/scripts/setup.sh" screenshot
  cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$here/build/release" -j "$(nproc)" --target docsplitter
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A directory as a user might have it: exports with Cyrillic names (UTF-8 on Linux) and one
  # that is not a text file.
  for name in 'Законы 2001.txt' 'Постановления.txt' 'export.txt'; do
    printf 'sample\r\n' >"$work/$name"
  done
  printf 'not listed\r\n' >"$work/notes.doc"
  mkdir -p "$(dirname "$output")"
  export DOCSPLITTER_SCREENSHOT_IN_X=1 DOCSPLITTER_SCREENSHOT_DIR=$work
  rm -f "$output"
  # Openbox runs this script again once it manages the screen, and the X server ends with it.
  timeout 120 xvfb-run --auto-servernum --server-args="-screen 0 800x600x24 -nolisten tcp" \
    openbox --startup "$self $output" 2>"$work/x.log"
  [ -s "$output" ] || { cat "$work/x.log" >&2; echo "screenshot.sh: no picture taken" >&2; exit 1; }
  echo "Wrote $output"
  exit 0
fi

pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; openbox --exit 2>/dev/null' EXIT
cd "$DOCSPLITTER_SCREENSHOT_DIR"
"$here/build/release/bin/docsplitter" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --class docsplitter | head -n 1)
# The window is fitted into its frame once the window manager has told it the frame's size:
# wait until its geometry holds still, then a moment for the repaint.
previous=
for _ in $(seq 50); do
  geometry=$(xdotool getwindowgeometry "$window")
  [ "$geometry" = "$previous" ] && break
  previous=$geometry
  sleep 0.2
done
sleep 0.5
import -frame -window "$window" "$output"
