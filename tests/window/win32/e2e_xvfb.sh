#!/usr/bin/env bash
# The real docsplitter.exe under Wine in a virtual X server, driven by key presses as a person
# would:
#  1. in a directory that holds one small export, Enter splits it; the fragments appear under
#     their final names, the button's caption turns red (red pixels in a picture of the button)
#     and the next Enter makes it black again; closing the window ends the program with 0;
#  2. in an empty directory, Enter shows the warning box, Enter closes it, and the program ends
#     with exit code 0;
#  3. Esc during a long run asks whether to stop it, and "Да" stops it: the finished fragments
#     under their final names, the one under way under its working name, the source as it was;
#     a box tells how far it got, and the button is ready for the next run;
#  4. F5 lists an export written after the start: Ctrl+End then selects it, and Enter splits it.
# With E2E_SHOTS set to a directory, pictures of the screen at each box are kept there.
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

# 3. Esc during a long run, then "Да".
shot() { [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/$1.png" 2>/dev/null || true; }
mkdir -p "$work/long"
dm=$(printf "$date_marker") tm=$(printf "$title_marker") sm=$(printf "$source_marker")
seq 1 40000 | LC_ALL=C awk -v dm="$dm" -v tm="$tm" -v sm="$sm" \
  '{ printf "%s\r\n%s\r\nT%d\r\n%s\r\ntext of T%d\r\n", dm, tm, $1, sm, $1 }' >"$work/long/export.txt"
cp "$work/long/export.txt" "$work/source-copy"
start "$work/long"
wait_for has_window_named "$ready" || fail "the window did not appear"
main=$(window_named "$ready")
press "$main" Return
wait_for test -f "$work/long/100T99Источник публикации.txt" || fail "the long run did not start"
press "$main" Escape
title=docsplitter # the program's title: its file name
wait_for has_window_named "$title" || fail "Esc during the run asked nothing"
shot stop-question
question=$(window_named "$title")
xdotool windowfocus --sync "$question"
xdotool key --clearmodifiers Tab space # from "Нет", the default, to "Да"
gone() { ! xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$question"; }
wait_for gone || fail "the question did not close"
wait_for has_window_named "$title" || fail "no box told how far the run got"
shot stop-report
working=$(cd "$work/long" && ls | grep -E '^output[0-9]+\.txt$' || true)
[ "$(printf '%s\n' "$working" | grep -c .)" -eq 1 ] || fail "not one fragment under its working name: $working"
n=${working#output}
n=${n%.txt}
[ "$n" -lt 40001 ] || fail "the run was not stopped: $working"
finals=$(cd "$work/long" && ls | grep -c 'Источник публикации\.txt$')
[ "$finals" -eq $((n - 2)) ] || fail "$finals fragments under final names before $working"
cmp -s "$work/long/$((n - 1))T$((n - 2))Источник публикации.txt" <(document "T$((n - 2))") ||
  fail "the last finished fragment is not whole"
cmp -s "$work/long/export.txt" "$work/source-copy" || fail "the source changed"
press "$(window_named "$title")" Return
wait_for has_window_named "$ready" || fail "the window is not ready after the stop"
echo "ok: Esc and Да stopped the long run after $((n - 1)) fragments, $working under its working name"
press "$main" alt+F4
wait_for stopped || fail "the program did not end when its window was closed"
collect_status

# 4. F5 lists a file added after the start.
mkdir -p "$work/refresh"
document First >"$work/refresh/a.txt"
start "$work/refresh"
wait_for has_window_named "$ready" || fail "the window did not appear"
main=$(window_named "$ready")
document Later >"$work/refresh/z.txt"
press "$main" F5
press "$main" ctrl+End
press "$main" Return
wait_for test -f "$work/refresh/2LaterИсточник публикации.txt" || fail "F5 did not list the file added after the start"
[ ! -e "$work/refresh/2FirstИсточник публикации.txt" ] || fail "the first file was split instead"
press "$main" alt+F4
wait_for stopped || fail "the program did not end when its window was closed"
collect_status
[ "$status" -eq 0 ] || fail "exit code $status after the window was closed"
echo "ok: F5 listed the file added after the start, and Enter split it"
