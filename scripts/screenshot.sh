#!/usr/bin/env bash
# Makes docs/window.png, the picture of the window in the README: docsplitter as it opens in
# a directory with a few exports, in a virtual X server (Xvfb) with a window manager (Openbox)
# for the frame and caption, taken with ImageMagick's import. Installs what it needs.
#   scripts/screenshot.sh [OUTPUT]   (default: docs/window.png)
#   scripts/screenshot.sh --mid-run OUTPUT
# With --mid-run, the window splits a generated export of 1 GB in 100,000 documents, and the
# picture is taken a second and a half into the run; the window's caption is printed every
# quarter of a second until then. The export needs 1 GB in the temporary directory, the
# fragments as much again.
set -euo pipefail
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  cat <<'USAGE'
Usage: scripts/screenshot.sh [OUTPUT]
       scripts/screenshot.sh --mid-run OUTPUT
Take the picture of the window for the README (default OUTPUT: docs/window.png):
the release build of docsplitter in a directory with a few exports, under Xvfb
with Openbox, taken with ImageMagick. Installs what it needs.
With --mid-run, the window splits a generated export of 1 GB in 100,000
documents and the picture is taken 1.5 s into the run; the caption is printed
every 0.25 s until then. Needs about 2 GB in the temporary directory.
USAGE
  exit 0
fi
here=$(cd "$(dirname "$0")/.." && pwd)
self=$here/scripts/screenshot.sh
if [ "${1:-}" = --mid-run ] && [ -z "${DOCSPLITTER_SCREENSHOT_IN_X:-}" ]; then
  export DOCSPLITTER_SCREENSHOT_MID_RUN=1
  shift
  [ $# -eq 1 ] || { echo "usage: scripts/screenshot.sh --mid-run OUTPUT" >&2; exit 2; }
fi
output=$(realpath -m "${1:-$here/docs/window.png}")

if [ -z "${DOCSPLITTER_SCREENSHOT_IN_X:-}" ]; then
  "$here/scripts/setup.sh" screenshot
  cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$here/build/release" -j "$(nproc)" --target docsplitter generate-export
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  if [ -n "${DOCSPLITTER_SCREENSHOT_MID_RUN:-}" ]; then
    "$here/build/release/bin/generate-export" --bytes 1000000000 --documents 100000 "$work/export.txt"
  else
    # A directory as a user might have it: exports with Cyrillic names (UTF-8 on Linux) and one
    # that is not a text file.
    for name in 'Законы 2001.txt' 'Постановления.txt' 'export.txt'; do
      printf 'sample\r\n' >"$work/$name"
    done
    printf 'not listed\r\n' >"$work/notes.doc"
  fi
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
if [ -n "${DOCSPLITTER_SCREENSHOT_MID_RUN:-}" ]; then
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers Return
  for _ in $(seq 6); do
    sleep 0.25
    echo "caption: $(xdotool getwindowname "$window")"
  done
fi
import -frame -window "$window" "$output"
