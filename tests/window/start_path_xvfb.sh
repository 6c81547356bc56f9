#!/usr/bin/env bash
# The real executable started with a PATH, in a real X server, driven by key presses:
#  1. started elsewhere with exports/NAME, where NAME is a Windows-1251 name (no UTF-8) beside
#     another export, Enter splits that very file into exports/; once for each of the two, so
#     that the named file is not always the first row;
#  2. a PATH that names nothing shows an error box instead of the window, says so on standard
#     error, and the program ends with exit code 2 once the box is closed.
#  3. --help and --version print to standard output and end with exit code 0, without a window.
# Usage: start_path_xvfb.sh PATH-TO-docsplitter. Exits 77 (skipped) when xvfb-run is missing.
set -euo pipefail

exe=$(realpath "$1")
# shellcheck source-path=SCRIPTDIR source=xvfb_support.sh
. "$(dirname "$0")/xvfb_support.sh"
reexec_in_xvfb_run "$exe"
make_work_dir

window() { other_window; }
has_window() { [ -n "$(window)" ]; }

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
  stop_program
done
echo "ok: started with a file, the window split that file in its directory"

# 2. A PATH that names nothing: the error box, then exit code 2.
mkdir "$work/none"
(cd "$work/none" && exec "$exe" missing.txt 2>"$work/stderr") &
pid=$!
wait_for has_window || fail "no box appeared for a missing PATH"
press "$(window)" Return
wait_for stopped || fail "the program did not end after the box"
collect_status
[ "$status" -eq 2 ] || fail "exit code $status for a missing PATH, not 2"
grep -q '^docsplitter: "missing.txt": no such file or directory$' "$work/stderr" \
  || fail "standard error says: $(cat "$work/stderr")"
[ -z "$(ls -A "$work/none")" ] || fail "files appeared: $(ls -A "$work/none")"
echo "ok: a missing PATH showed an error box and ended with exit code 2"

# 3. --help and --version: standard output, no window, exit code 0.
for option in --help --version; do
  status=0
  (cd "$work/none" && "$exe" "$option" >"$work/stdout" 2>"$work/stderr") || status=$?
  [ "$status" -eq 0 ] || fail "exit code $status for $option"
  # Qt may say things of its own there; the program itself says nothing.
  ! grep -q '^docsplitter' "$work/stderr" || fail "$option wrote to standard error: $(cat "$work/stderr")"
  case $option in
    --help) grep -q '^Запуск: docsplitter \[--\] \[ПУТЬ\]$' "$work/stdout" || fail "--help says: $(cat "$work/stdout")"
            grep -q 'UTF-16' "$work/stdout" || fail "--help names no UTF-16" ;;
    --version) head -n 1 "$work/stdout" | grep -q '^docsplitter [0-9]' || fail "--version says: $(cat "$work/stdout")"
               grep -q '^Copyright (C) ' "$work/stdout" || fail "--version has no copyright line" ;;
  esac
done
echo "ok: --help and --version printed to standard output and ended with exit code 0"
