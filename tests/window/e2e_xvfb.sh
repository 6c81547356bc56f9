#!/usr/bin/env bash
# The real executable in a real X server, driven by key presses as a person would:
#  1. in a directory that holds one small export, Enter splits it, and the fragments appear
#     under their final names;
#  2. in an empty directory, Enter shows the warning box, Enter closes it, and the program
#     ends with exit code 0;
#  3. a rerun over an export of 40 documents, whose final names are all taken by the first run,
#     asks for three presses, not 41: OK on the first notice, the second button of the second,
#     OK on the one summary at the end.
# Usage: e2e_xvfb.sh PATH-TO-docsplitter. Exits 77 (skipped) when xvfb-run is missing; the
# test command (scripts/setup.sh test) installs it.
set -euo pipefail

exe=$(realpath "$1")
if ! command -v xvfb-run >/dev/null; then
  echo "SKIP: xvfb-run is missing (Debian's xvfb; scripts/setup.sh test installs it)"
  exit 77
fi
if [ -z "${DOCSPLITTER_E2E_IN_XVFB:-}" ]; then
  export DOCSPLITTER_E2E_IN_XVFB=1
  # -noreset: by default the server resets when its last client leaves, and a program started
  # during the reset cannot connect.
  exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp -noreset" "$0" "$exe"
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 20 s for a condition, testing it every 0.1 s.
wait_for() {
  local tries=200
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

start() {
  (cd "$1" && exec "$exe") &
  pid=$!
}

# The visible docsplitter windows other than the one given.
other_window() {
  xdotool search --onlyvisible --class docsplitter 2>/dev/null | grep -vx "${1:-none}" | head -n 1
}
has_other_window() { [ -n "$(other_window "${1:-none}")" ]; }

press() {
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers "$2"
}

# Windows-1251 markers: "Дата в Ми", "Название документа", "Источник публикации".
date_marker='\xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8'
title_marker='\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0'
source_marker='\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8'
document() { printf "${date_marker}\r\n${title_marker}\r\n%s\r\n${source_marker}\r\ntext of %s\r\n" "$1" "$1"; }

# 1. One export: Enter splits it.
mkdir "$work/one"
{ printf 'before the first document\r\n'; document Alpha; document Beta; } >"$work/one/export.txt"
start "$work/one"
wait_for has_other_window || fail "the window did not appear"
main=$(other_window)
press "$main" Return
first="$work/one/.txt" # the lines before the first document: an empty title
second="$work/one/2AlphaИсточник публикации.txt"
third="$work/one/3BetaИсточник публикации.txt"
wait_for test -f "$third" || fail "no fragment under its final name; the directory holds: $(ls -A "$work/one")"
cmp -s "$first" <(printf 'before the first document\r\n') || fail "wrong content in $first"
cmp -s "$second" <(document Alpha) || fail "wrong content in $second"
cmp -s "$third" <(document Beta) || fail "wrong content in $third"
[ "$(ls -A "$work/one" | wc -l)" -eq 4 ] || fail "unexpected files: $(ls -A "$work/one")"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "ok: Enter split the export into its fragments"

# 2. An empty directory: the warning box, then the end with exit code 0.
mkdir "$work/empty"
start "$work/empty"
wait_for has_other_window || fail "the window did not appear"
main=$(other_window)
press "$main" Return
wait_for has_other_window "$main" || fail "the warning box did not appear"
press "$(other_window "$main")" Return
running() { kill -0 "$pid" 2>/dev/null; }
stopped() { ! running; }
wait_for stopped || fail "the program did not end after the warning box"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status after the warning box"
[ -z "$(ls -A "$work/empty")" ] || fail "files appeared in the empty directory"
echo "ok: an empty list showed the warning box and the program ended with exit code 0"

# 3. The flood of notices of a rerun.
mkdir "$work/rerun"
for n in $(seq 1 40); do document "T$n"; done >"$work/rerun/export.txt"
start "$work/rerun"
wait_for has_other_window || fail "the window did not appear"
main=$(other_window)
press "$main" Return
wait_for test -f "$work/rerun/41T40Источник публикации.txt" || fail "the first run did not finish"
press "$main" Return # done -> ready
press "$main" Return # the rerun
# Answers the next box with the keys given and waits until it has gone.
answer_box() {
  wait_for has_other_window "$main" || fail "$1: no box appeared"
  local box
  box=$(other_window "$main")
  shift
  xdotool windowfocus --sync "$box"
  xdotool key --clearmodifiers "$@"
  gone() { ! xdotool search --onlyvisible --class docsplitter 2>/dev/null | grep -qx "$box"; }
  wait_for gone || fail "a box did not close"
}
answer_box "the first notice" Return
answer_box "the second notice" Tab space # the second button: no further notices in this run
answer_box "the summary" Return
sleep 1
! has_other_window "$main" || fail "a further box appeared after the summary"
for n in $(seq 1 41); do
  [ -f "$work/rerun/output$n.txt" ] || fail "output$n.txt is missing: the rerun did not finish"
done
kill -0 "$pid" 2>/dev/null || fail "the program ended"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "ok: a rerun over 40 documents took three presses"
