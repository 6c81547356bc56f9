#!/usr/bin/env bash
# Remakes the raster icons from data/icons/docsplitter.svg: docsplitter.png (256 px), the
# smaller hicolor sizes as docsplitter-<N>.png, and docsplitter.ico (16, 32, 48 and 256 px) for
# the Windows executables. The results are committed, so a build needs none of these tools.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
Usage: scripts/make-icons.sh
Remake, from data/icons/docsplitter.svg, the icon's PNG sizes (docsplitter.png,
256 px, and docsplitter-16.png to docsplitter-128.png) and the Windows icon
docsplitter.ico (16, 32, 48 and 256 px), with rsvg-convert and icotool.
Installs what it needs.
USAGE
    exit 0 ;;
  "") ;;
  *) echo "make-icons.sh: no arguments expected" >&2; echo "Try 'scripts/make-icons.sh --help' for more information." >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
scripts/setup.sh icons

icons=data/icons
svg=$icons/docsplitter.svg
work=$(mktemp -d "${TMPDIR:-/tmp}/docsplitter-icons.XXXXXX")
trap 'rm -rf "$work"' EXIT

for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$work/$size.png" "$svg"
done
cp "$work/256.png" "$icons/docsplitter.png"
for size in 16 32 48 64 128; do
  cp "$work/$size.png" "$icons/docsplitter-$size.png"
done
# The 256 px image is stored as PNG inside the .ico (--raw), as Windows expects for that size.
icotool --create --output "$icons/docsplitter.ico" \
  "$work/16.png" "$work/32.png" "$work/48.png" --raw="$work/256.png"
echo "made $icons/docsplitter.png, $icons/docsplitter-{16,32,48,64,128}.png, $icons/docsplitter.ico"
