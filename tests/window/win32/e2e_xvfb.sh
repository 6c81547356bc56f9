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
for tool in Xvfb xdotool xwininfo import convert openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/setup.sh test installs it)"
    exit 77
  fi
done

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
chmod 0755 "$work"
pid=
xvfb=
wm=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 30 s for a condition, testing it every 0.1 s.
wait_for() {
  local tries=300
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# A server of its own, on a free display number. Started without -auth, it lets in the user
# nobody, whom wine-run.sh runs the program as when the test runs as root.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
# A window manager: without one Wine waits about 2 s whenever a window is hidden or destroyed.
openbox >"$work/openbox.log" 2>&1 &
wm=$!

export WINE_RUN_GRAPHICS=x11 LANG=C.UTF-8
"$wine_run" "$prefix"

ready='Разбить текстовый файл на фрагменты'
start() {
  mkdir -p "$1"
  [ "$(id -u)" -ne 0 ] || chown nobody: "$1"
  (cd "$1" && exec "$wine_run" "$prefix" "$exe") &
  pid=$!
}

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }

press() {
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers "$2"
}

# Red pixels in the button (client area: left 12, top 192, 305 x 25 at 96 pixels per inch).
red_pixels() {
  import -window "$1" "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -crop 305x25+12+192 +repage -depth 8 txt:- | grep -oE '\([0-9]+,[0-9]+,[0-9]+' |
    tr -d '(' | awk -F, '$1 >= 192 && $2 < 80 && $3 < 80 { n++ } END { print n + 0 }'
}
caption_red() { [ "$(red_pixels "$1")" -gt 20 ]; }
caption_black() { [ "$(red_pixels "$1")" -eq 0 ]; }

running() { kill -0 "$pid" 2>/dev/null; }
stopped() { ! running; }
exit_status() {
  local status=0
  wait "$pid" || status=$?
  pid=
  echo "$status"
}

# Windows-1251 markers: "Дата в Ми", "Название документа", "Источник публикации".
date_marker='\xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8'
title_marker='\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0'
source_marker='\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8'
document() { printf "${date_marker}\r\n${title_marker}\r\n%s\r\n${source_marker}\r\ntext of %s\r\n" "$1" "$1"; }

# 1. One export: Enter splits it, the caption turns red and back.
start "$work/one"
{ printf 'before the first document\r\n'; document Alpha; document Beta; } >"$work/one/export.txt"
wait_for has_window "$ready" || fail "the window did not appear"
main=$(window_named "$ready")
wait_for caption_black "$main" || fail "the ready caption is not black"
press "$main" Return
first="$work/one/.txt" # the lines before the first document: an empty title
second="$work/one/2AlphaИсточник публикации.txt"
third="$work/one/3BetaИсточник публикации.txt"
wait_for test -f "$third" || fail "no fragment under its final name; the directory holds: $(ls -A "$work/one")"
cmp -s "$first" <(printf 'before the first document\r\n') || fail "wrong content in $first"
cmp -s "$second" <(document Alpha) || fail "wrong content in $second"
cmp -s "$third" <(document Beta) || fail "wrong content in $third"
[ "$(ls -A "$work/one" | wc -l)" -eq 4 ] || fail "unexpected files: $(ls -A "$work/one")"
wait_for caption_red "$main" || fail "the done caption is not red ($(red_pixels "$main") red pixels)"
echo "ok: Enter split the export into its fragments, and the caption turned red"
press "$main" Return
wait_for caption_black "$main" || fail "the caption did not turn black again"
[ "$(ls -A "$work/one" | wc -l)" -eq 4 ] || fail "the click on the done button wrote files: $(ls -A "$work/one")"
echo "ok: the next Enter made the button ready again, in black"
press "$main" alt+F4
wait_for stopped || fail "the program did not end when its window was closed"
status=$(exit_status)
[ "$status" -eq 0 ] || fail "exit code $status after the window was closed"
echo "ok: closing the window ended the program with exit code 0"

# 2. An empty directory: the warning box, then the end with exit code 0.
start "$work/empty"
wait_for has_window "$ready" || fail "the window did not appear"
main=$(window_named "$ready")
press "$main" Return
wait_for has_window 'Внимание!' || fail "the warning box did not appear"
press "$(window_named 'Внимание!')" Return
wait_for stopped || fail "the program did not end after the warning box"
status=$(exit_status)
[ "$status" -eq 0 ] || fail "exit code $status after the warning box"
[ -z "$(ls -A "$work/empty")" ] || fail "files appeared in the empty directory"
echo "ok: an empty list showed the warning box and the program ended with exit code 0"
