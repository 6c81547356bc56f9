#!/usr/bin/env bash
# Makes docs/window-windows.png, the picture of the Windows window in the README: docsplitter.exe
# from the cross build as it opens in a directory with a few exports, under Wine in a virtual X
# server (Xvfb) with a window manager (Openbox) for the frame and caption, taken with
# ImageMagick's import. Wine draws the frame and caption with its own Windows look, so the
# picture shows the window as Wine's Windows shows it; the font is Wine's stand-in for
# "MS Sans Serif" (DejaVu Sans here). Installs what it needs.
#   scripts/screenshot-windows.sh [OUTPUT]   (default: docs/window-windows.png)
set -euo pipefail
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  cat <<'USAGE'
Usage: scripts/screenshot-windows.sh [OUTPUT]
Take the picture of the Windows window for the README (default OUTPUT:
docs/window-windows.png): the cross-built docsplitter.exe in a directory with a
few exports, under Wine in Xvfb with Openbox, taken with ImageMagick. Installs
what it needs.
USAGE
  exit 0
fi
here=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$here/docs/window-windows.png}")

"$here/scripts/setup.sh" screenshot
build=$here/build/windows
cmake -S "$here" -B "$build" --toolchain "$here/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)" --target docsplitter

work=$(mktemp -d)
chmod 0755 "$work"
pid= xvfb= wm=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Run as root, Wine runs as the user nobody (scripts/wine-run.sh), who must reach the program and
# its prefix: both live in the temporary directory for the picture.
cp "$build/bin/docsplitter.exe" "$work/"
chmod 0755 "$work/docsplitter.exe"
prefix=${DOCSPLITTER_SCREENSHOT_PREFIX:-${TMPDIR:-/tmp}/docsplitter-screenshot-prefix}

# A directory as a user might have it: exports with Cyrillic names and one that is no text file.
mkdir "$work/exports"
for name in 'Законы 2001.txt' 'Постановления.txt' 'export.txt'; do
  printf 'sample\r\n' >"$work/exports/$name"
done
printf 'not listed\r\n' >"$work/exports/notes.doc"
[ "$(id -u)" -ne 0 ] || chown -R nobody: "$work/exports"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
openbox >"$work/openbox.log" 2>&1 &
wm=$!

export WINE_RUN_GRAPHICS=x11
"$here/scripts/wine-run.sh" "$prefix"
(cd "$work/exports" && exec "$here/scripts/wine-run.sh" "$prefix" "$work/docsplitter.exe") &
pid=$!
window=
for _ in $(seq 300); do
  window=$(LANG=C.UTF-8 xdotool search --onlyvisible --name '^Разбить текстовый файл на фрагменты$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot-windows.sh: the window did not appear" >&2; exit 1; }
sleep 1 # the first paint
mkdir -p "$(dirname "$output")"
import -frame -window "$window" "$output"
echo "Wrote $output"
