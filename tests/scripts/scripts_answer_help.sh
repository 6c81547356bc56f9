#!/usr/bin/env bash
# Every script a user may run answers --help on standard output with a usage, exit status 0,
# at once and without doing anything else.
#   scripts_answer_help.sh SOURCE_DIR
set -uo pipefail
root=$1
# Every script under scripts/ too, so that a new one is held to it without a change here.
scripts=(run.sh test.sh bench/run.sh bench/fragments.sh)
for script in "$root"/scripts/*.sh; do
  scripts+=("scripts/${script##*/}")
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for script in "${scripts[@]}"; do
  # From another directory, as scripts are started from anywhere.
  (cd "$work" && timeout 10 "$root/$script" --help >"$work/out" 2>"$work/err")
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "$script --help: exit status $status" >&2
    failed=1
  fi
  if ! head -n 1 "$work/out" | grep -q '^Usage: '; then
    echo "$script --help: no usage on standard output" >&2
    failed=1
  fi
  if [ -s "$work/err" ]; then
    echo "$script --help: wrote to standard error:" >&2
    cat "$work/err" >&2
    failed=1
  fi
done
exit "$failed"
