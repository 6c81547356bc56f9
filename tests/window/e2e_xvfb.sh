#!/usr/bin/env bash
# The real executable in a real X server, driven by key presses as a person would:
#  1. in a directory that holds one small export, Enter splits it, and the fragments appear
#     under their final names;
#  2. in an empty directory, Enter shows the warning box, Enter closes it, and the program
#     ends with exit code 0;
#  3. a rerun over an export of 40 documents, whose final names are all taken by the first run,
#     asks for three answers, not 41: OK on the first notice, the check box and OK on the second,
#     OK on the one summary at the end;
#  4. F5 lists an export written after the start: Ctrl+End then selects it, and Enter splits it.
# Usage: e2e_xvfb.sh PATH-TO-docsplitter. Exits 77 (skipped) when xvfb-run is missing; the
# test command (scripts/setup.sh test) installs it.
set -euo pipefail

exe=$(realpath "$1")
# shellcheck source-path=SCRIPTDIR source=xvfb_support.sh
. "$(dirname "$0")/xvfb_support.sh"
reexec_in_xvfb_run "$exe"
make_work_dir

start() {
  (cd "$1" && exec "$exe") &
  pid=$!
}

# 1. One export: Enter splits it.
mkdir "$work/one"
write_small_export "$work/one"
start "$work/one"
wait_for has_other_window || fail "the window did not appear"
main=$(other_window)
press "$main" Return
wait_for_fragments_of_small_export "$work/one"
stop_program
echo "ok: Enter split the export into its fragments"

# 2. An empty directory: the warning box, then the end with exit code 0.
mkdir "$work/empty"
start "$work/empty"
wait_for has_other_window || fail "the window did not appear"
main=$(other_window)
press "$main" Return
wait_for has_other_window "$main" || fail "the warning box did not appear"
press "$(other_window "$main")" Return
wait_for stopped || fail "the program did not end after the warning box"
collect_status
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
answer_box "the second notice" Tab space Return # the check box: no further notices in this run
answer_box "the summary" Return
sleep 1
! has_other_window "$main" || fail "a further box appeared after the summary"
for n in $(seq 2 41); do
  [ -f "$work/rerun/output$n.txt" ] || fail "output$n.txt is missing: the rerun did not finish"
done
# The export begins with its first document: nothing comes before it to make a fragment 1.
[ ! -e "$work/rerun/output1.txt" ] && [ ! -e "$work/rerun/.txt" ] || fail "an empty fragment 1 was made"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
stop_program
echo "ok: a rerun over 40 documents took three presses"

# 4. F5 lists a file added after the start.
mkdir "$work/refresh"
document First >"$work/refresh/a.txt"
start "$work/refresh"
wait_for has_other_window || fail "the window did not appear"
main=$(other_window)
document Later >"$work/refresh/z.txt"
press "$main" F5
press "$main" ctrl+End
press "$main" Return
wait_for test -f "$work/refresh/2LaterИсточник публикации.txt" || fail "F5 did not list the file added after the start"
[ ! -e "$work/refresh/2FirstИсточник публикации.txt" ] || fail "the first file was split instead"
stop_program
echo "ok: F5 listed the file added after the start, and Enter split it"
