#!/usr/bin/env bash
# The real executable started with a PATH, in a real X server, driven by key presses:
#  1. started elsewhere with exports/NAME, where NAME is a Windows-1251 name (no UTF-8) beside
#     another export, Enter splits that very file into exports/; once for each of the two, so
#     that the named file is not always the first row;
#  2. a PATH that names nothing shows an error box instead of the window, says so on standard
#     error, and the program ends with exit code 2 once the box is closed.
# Usage: start_path_xvfb.sh PATH-TO-docsplitter. Exits 77 (skipped) when xvfb-run is missing.
set -euo pipefail

exe=$(realpath "$1")
if ! command -v xvfb-run >/dev/null; then
  echo "SKIP: xvfb-run is missing (Debian's xvfb; scripts/setup.sh test installs it)"
  exit 77
fi
if [ -z "${DOCSPLITTER_E2E_IN_XVFB:-}" ]; then
  export DOCSPLITTER_E2E_IN_XVFB=1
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
window() { xdotool search --onlyvisible --class docsplitter 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window)" ]; }
press() {
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers "$2"
}
running() { kill -0 "$pid" 2>/dev/null; }
stopped() { ! running; }

date_marker='\xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8'
title_marker='\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0'
source_marker='\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8'
document() { printf "${date_marker}\r\n${title_marker}\r\n%s\r\n${source_marker}\r\ntext of %s\r\n" "$1" "$1"; }
cyrillic_name=$(printf '\xC4\xE0\xF2\xE0.txt') # "Дата.txt" in Windows-1251

# 1. The named file is the one split, in its own directory.
for named in Alpha Beta; do
  run=$work/$named
  mkdir -p "$run/exports"
  document Alpha >"$run/exports/$cyrillic_name"
  document Beta >"$run/exports/beta.txt"
  [ "$named" = Alpha ] && path=exports/$cyrillic_name || path=exports/beta.txt
  (cd "$run" && exec "$exe" "$path") &
  pid=$!
  wait_for has_window || fail "the window did not appear for $named"
  press "$(window)" Return
  fragment="$run/exports/2${named}Источник публикации.txt"
  wait_for test -f "$fragment" || fail "$named was not split into exports/: $(ls -A "$run/exports")"
  cmp -s "$fragment" <(document "$named") || fail "wrong content in $fragment"
  other=Beta
  [ "$named" = Beta ] && other=Alpha
  [ ! -e "$run/exports/2${other}Источник публикации.txt" ] || fail "$other was split instead of $named"
  [ "$(ls -A "$run")" = exports ] || fail "files appeared where the program was started: $(ls -A "$run")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
done
echo "ok: started with a file, the window split that file in its directory"

# 2. A PATH that names nothing: the error box, then exit code 2.
mkdir "$work/none"
(cd "$work/none" && exec "$exe" missing.txt 2>"$work/stderr") &
pid=$!
wait_for has_window || fail "no box appeared for a missing PATH"
press "$(window)" Return
wait_for stopped || fail "the program did not end after the box"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 2 ] || fail "exit code $status for a missing PATH, not 2"
grep -q '^docsplitter: "missing.txt": no such file or directory$' "$work/stderr" \
  || fail "standard error says: $(cat "$work/stderr")"
[ -z "$(ls -A "$work/none")" ] || fail "files appeared: $(ls -A "$work/none")"
echo "ok: a missing PATH showed an error box and ended with exit code 2"
