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

# shellcheck source-path=SCRIPTDIR source=../tests/window/xvfb_support.sh
. "$here/tests/window/xvfb_support.sh"
fail() {
  echo "screenshot-windows.sh: $*" >&2
  exit 1
}
make_work_dir
chmod 0755 "$work"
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

start_own_x_server 800x600x24 10

export WINE_RUN_GRAPHICS=x11
"$here/scripts/wine-run.sh" "$prefix"
(cd "$work/exports" && exec "$here/scripts/wine-run.sh" "$prefix" "$work/docsplitter.exe") &
pid=$!
wait_within 30 has_window_named 'Разбить текстовый файл на фрагменты' || fail "the window did not appear"
window=$(window_named 'Разбить текстовый файл на фрагменты')
sleep 1 # the first paint
mkdir -p "$(dirname "$output")"
import -frame -window "$window" "$output"
echo "Wrote $output"
