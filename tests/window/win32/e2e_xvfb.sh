#!/usr/bin/env bash
# The real docsplitter.exe under Wine in a virtual X server, driven by key presses as a person
# would:
#  1. in a directory that holds one small export, Enter splits it; the fragments appear under
#     their final names, the button's caption turns red (red pixels in a picture of the button)
#     and the next Enter makes it black again; closing the window ends the program with 0;
#  2. in an empty directory, Enter shows the warning box, Enter closes it, and the program ends
#     with exit code 0.
# Usage: e2e_xvfb.sh docsplitter.exe WINE-RUN-SCRIPT PREFIX
# The prefix is one of its own, made for Wine's X11 driver (the other tests use the null one).
# Exits 77 (skipped) when a tool is missing; the test command (scripts/setup.sh test) installs them.
set -euo pipefail

exe=$(realpath "$1")
wine_run=$(realpath "$2")
prefix=$(realpath -m "$3")
# shellcheck source-path=SCRIPTDIR source=../xvfb_support.sh
. "$(dirname "$0")/../xvfb_support.sh"
require_tools Xvfb xdotool xwininfo import convert openbox
make_work_dir
chmod 0755 "$work"
wait_seconds=30

start_own_x_server 1024x768x24 "$wait_seconds"

export WINE_RUN_GRAPHICS=x11 LANG=C.UTF-8
"$wine_run" "$prefix"

ready='Разбить текстовый файл на фрагменты'
start() {
  mkdir -p "$1"
  [ "$(id -u)" -ne 0 ] || chown nobody: "$1"
  (cd "$1" && exec "$wine_run" "$prefix" "$exe") &
  pid=$!
}

# Red pixels in the button (client area: left 12, top 192, 305 x 25 at 96 pixels per inch).
red_pixels() {
  import -window "$1" "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -crop 305x25+12+192 +repage -depth 8 txt:- | grep -oE '\([0-9]+,[0-9]+,[0-9]+' |
    tr -d '(' | awk -F, '$1 >= 192 && $2 < 80 && $3 < 80 { n++ } END { print n + 0 }'
}
caption_red() { [ "$(red_pixels "$1")" -gt 20 ]; }
caption_black() { [ "$(red_pixels "$1")" -eq 0 ]; }

# 1. One export: Enter splits it, the caption turns red and back.
start "$work/one"
write_small_export "$work/one"
wait_for has_window_named "$ready" || fail "the window did not appear"
main=$(window_named "$ready")
wait_for caption_black "$main" || fail "the ready caption is not black"
press "$main" Return
wait_for_fragments_of_small_export "$work/one"
wait_for caption_red "$main" || fail "the done caption is not red ($(red_pixels "$main") red pixels)"
echo "ok: Enter split the export into its fragments, and the caption turned red"
press "$main" Return
wait_for caption_black "$main" || fail "the caption did not turn black again"
[ "$(ls -A "$work/one" | wc -l)" -eq 4 ] || fail "the click on the done button wrote files: $(ls -A "$work/one")"
echo "ok: the next Enter made the button ready again, in black"
press "$main" alt+F4
wait_for stopped || fail "the program did not end when its window was closed"
collect_status
[ "$status" -eq 0 ] || fail "exit code $status after the window was closed"
echo "ok: closing the window ended the program with exit code 0"

# 2. An empty directory: the warning box, then the end with exit code 0.
start "$work/empty"
wait_for has_window_named "$ready" || fail "the window did not appear"
main=$(window_named "$ready")
press "$main" Return
wait_for has_window_named 'Внимание!' || fail "the warning box did not appear"
press "$(window_named 'Внимание!')" Return
wait_for stopped || fail "the program did not end after the warning box"
collect_status
[ "$status" -eq 0 ] || fail "exit code $status after the warning box"
[ -z "$(ls -A "$work/empty")" ] || fail "files appeared in the empty directory"
echo "ok: an empty list showed the warning box and the program ended with exit code 0"
