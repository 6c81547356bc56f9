#!/usr/bin/env bash
# docsplitter-cli.exe cuts a generated export into the same fragments, byte for byte and under
# the same names, as the Linux build's docsplitter-cli; both must end alike too.
#   cli_matches_native.sh NATIVE_CLI WINDOWS_CLI EMULATOR...
set -euo pipefail
native_cli=$1
windows_cli=$2
shift 2
emulator=("$@")

# A Cyrillic name, which the ANSI code page of a Windows in most languages cannot hold.
export_name=экспорт.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/native" "$work/windows"
# The emulator may run the program as another user.
chmod 0755 "$work"
chmod 0777 "$work/windows"

# Windows-1251: "Дата в Ми", "Название документа", "Источник публикации".
date=$'01.02.2003 \xC4\xE0\xF2\xE0 \xE2 \xCC\xE8\xED\xE8\xF1\xF2\xE5\xF0\xF1\xF2\xE2\xE0'
title=$'\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0:'
source=$'\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA \xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8'
# "О связи" in guillemets, "№ 126-ФЗ", "(ред.)", "Приказ" and "Письмо".
law=$'\xAB\xCE \xF1\xE2\xFF\xE7\xE8\xBB \xB9 126-\xD4\xC7 (\xF0\xE5\xE4.),'
order=$'\xCF\xF0\xE8\xEA\xE0\xE7'
letter=$'\xCF\xE8\xF1\xFC\xEC\xEE'
{
    printf '%s\r\n' "preamble" "" "$date" "$title" "$law" "\"quoted\"__and_under $source" "body of the law"
    # Lone CR line ends, and an LF inside a line.
    printf '%s\r' "$date" "$title" "$order $source" $'line with\nan LF'
    # A title over several lines, then a document without a title of its own.
    printf '%s\r\n' "$date" "$title" "$letter" "1/2" "$source" "text" "$date" "untitled body"
    # A document whose final name is taken.
    printf '%s\r\n' "$date" "$title" "$order $source" "kept under its working name"
    printf 'last\x1Aignored after the end of text\r\n'
} >"$work/$export_name"
for dir in "$work/native" "$work/windows"; do
    cp "$work/$export_name" "$dir/"
    printf 'older file\r\n' >"$dir/6Приказ Источник публикации.txt"
    chmod a+rw "$dir"/*
done

status=0
(cd "$work/native" && "$native_cli" "$export_name") 2>"$work/native.err" || status=$?
native_status=$status
status=0
(cd "$work/windows" && "${emulator[@]}" "$windows_cli" "$export_name") 2>"$work/windows.err" || status=$?
windows_status=$status

failed=0
if [ "$native_status" -ne "$windows_status" ]; then
    echo "exit status: Linux $native_status, Windows $windows_status" >&2
    failed=1
fi
# The Windows C library ends the lines it prints with CR LF.
if ! diff <(tr -d '\r' <"$work/windows.err") "$work/native.err" >&2; then
    failed=1
fi
if ! diff -r "$work/native" "$work/windows" >&2; then
    failed=1
fi
count=$(find "$work/native" -type f | wc -l)
if [ "$count" -lt 6 ]; then
    echo "only $count files after the Linux run; the export did not split as meant" >&2
    failed=1
fi
[ "$failed" -ne 0 ] || echo "same $count files, exit status $native_status"
exit "$failed"
