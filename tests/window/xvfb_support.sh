# shellcheck shell=bash
# Sourced, not run, by the scripts that drive the real window in a virtual X server: the tests
# under tests/window and scripts/screenshot-windows.sh. It holds their common set-up; what each
# one presses and checks stays in the script itself.
#
# A script that needs its own message on failure redefines fail after sourcing.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Skips the test (exit status 77) unless every tool named is on PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (scripts/setup.sh test installs it)"
      exit 77
    fi
  done
}

# Runs the calling script again, with the same arguments, inside xvfb-run, unless it already
# runs there. Skips the test (exit status 77) when xvfb-run is missing.
reexec_in_xvfb_run() {
  if ! command -v xvfb-run >/dev/null; then
    echo "SKIP: xvfb-run is missing (Debian's xvfb; scripts/setup.sh test installs it)"
    exit 77
  fi
  if [ -z "${DOCSPLITTER_E2E_IN_XVFB:-}" ]; then
    export DOCSPLITTER_E2E_IN_XVFB=1
    # -noreset: by default the server resets when its last client leaves, and a program started
    # during the reset cannot connect.
    exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp -noreset" "$0" "$@"
  fi
}

# Makes $work, a fresh temporary directory, and removes it on exit together with the program
# ($pid), the window manager ($wm) and the X server ($xvfb) that the script started. Called
# after reexec_in_xvfb_run, since an exec leaves the trap behind.
make_work_dir() {
  work=$(mktemp -d)
  pid=
  xvfb=
  wm=
  trap cleanup EXIT
}
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}

# Waits up to $1 seconds for the condition in the remaining arguments, testing it every 0.1 s.
wait_within() {
  local tries=$(($1 * 10))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# Waits up to $wait_seconds (20 unless the script sets it) for a condition.
wait_seconds=20
wait_for() { wait_within "$wait_seconds" "$@"; }

# Starts an X server of its own on a free display number, with screen $1 (WIDTHxHEIGHTxDEPTH),
# waits up to $2 seconds for it, and points DISPLAY at it; then starts Openbox on it, since
# without a window manager Wine waits about 2 s whenever a window is hidden or destroyed.
# Started without -auth, the server lets in the user nobody, whom scripts/wine-run.sh runs the
# program as when it runs as root.
start_own_x_server() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  wait_within "$2" test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  DISPLAY=:$(cat "$work/display")
  export DISPLAY
  openbox >"$work/openbox.log" 2>&1 &
  wm=$!
}

# The first visible docsplitter window (by its X class, as the Qt window sets it) other than the
# one given.
other_window() {
  xdotool search --onlyvisible --class docsplitter 2>/dev/null | grep -vx "${1:-none}" | head -n 1
}
has_other_window() { [ -n "$(other_window "${1:-none}")" ]; }

# The first visible window whose title is exactly $1 (how the Wine windows are found).
window_named() { LANG=C.UTF-8 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window_named() { [ -n "$(window_named "$1")" ]; }

# Presses the key $2 in the window $1.
press() {
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers "$2"
}

running() { kill -0 "$pid" 2>/dev/null; }
stopped() { ! running; }
# Reaps the program and sets $status to its exit status.
# shellcheck disable=SC2034 # status is read by the caller
collect_status() {
  status=0
  wait "$pid" || status=$?
  pid=
}
# Ends the program, if it still runs, and reaps it.
stop_program() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

# One document of an export, in Windows-1251, titled $1: the markers "Дата в Ми",
# "Название документа" and "Источник публикации" around the title.
date_marker='\xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8'
title_marker='\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0'
source_marker='\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8'
document() { printf "${date_marker}\r\n${title_marker}\r\n%s\r\n${source_marker}\r\ntext of %s\r\n" "$1" "$1"; }

# A small export in the directory $1: a line before the first document, then Alpha and Beta.
write_small_export() {
  { printf 'before the first document\r\n'; document Alpha; document Beta; } >"$1/export.txt"
}

# Waits until the small export in $1 has been split, and checks its three fragments under their
# final names, and that nothing else appeared beside the export.
wait_for_fragments_of_small_export() {
  local first="$1/.txt" # the lines before the first document: an empty title
  local second="$1/2AlphaИсточник публикации.txt"
  local third="$1/3BetaИсточник публикации.txt"
  wait_for test -f "$third" || fail "no fragment under its final name; the directory holds: $(ls -A "$1")"
  cmp -s "$first" <(printf 'before the first document\r\n') || fail "wrong content in $first"
  cmp -s "$second" <(document Alpha) || fail "wrong content in $second"
  cmp -s "$third" <(document Beta) || fail "wrong content in $third"
  [ "$(ls -A "$1" | wc -l)" -eq 4 ] || fail "unexpected files: $(ls -A "$1")"
}
