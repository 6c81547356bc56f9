#!/usr/bin/env bash
# docsplitter-cli.exe in a console, as a Russian user starts it from cmd.exe: Cyrillic names on
# the standard output (-v) and in a warning on the standard error show as they are, whatever
# the console's code page. Wine gives a program started on a terminal a console; the terminal
# is a pseudo-terminal of script(1), whose bytes are compared as UTF-8 text, with the console's
# control sequences and its line breaks at the window's width taken out.
#   cli_console.sh WINDOWS_CLI EMULATOR...
set -euo pipefail
cli=$1
shift
emulator=("$@")
command -v script >/dev/null || { echo "FAIL: script(1) is missing (package bsdutils)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work" # the emulator may run the program as another user

# Windows-1251: "Дата в Ми", "Название документа", "Приказ Источник публикации".
date=$'01.02.2003 \xC4\xE0\xF2\xE0 \xE2 \xCC\xE8'
title=$'\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0'
order=$'\xCF\xF0\xE8\xEA\xE0\xE7 \xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA \xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8'
printf '%s\r\n' "$date" "$title" "$order" "body" >"$work/экспорт.txt"
printf 'no document in here\r\n' >"$work/пусто.txt"
chmod a+rw "$work"/*.txt
chmod a+rwx "$work"

# in_console ARGUMENT...: what the terminal shows of one run.
in_console() {
  local command
  command=$(printf '%q ' "${emulator[@]}" "$cli" "$@")
  (cd "$work" && LC_ALL=C.UTF-8 timeout 60 script -qec "$command" /dev/null) \
    | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r\n'
}

failed=0
expect() { # LABEL SHOWN EXPECTED
  if [[ "$2" != *"$3"* ]]; then
    echo "FAIL: $1: the console shows"
    printf '  %s\n' "$2"
    echo "which lacks"
    printf '  %s\n' "$3"
    failed=1
  else
    echo "ok: $1: $3"
  fi
}
expect "-v on the standard output" "$(in_console -v экспорт.txt)" \
  "renamed 'output2.txt' -> '2Приказ Источник публикации.txt'"
expect "a warning on the standard error" "$(in_console пусто.txt)" \
  "warning: no line of 'пусто.txt' holds the date marker \"Дата в Ми\""
exit "$failed"
