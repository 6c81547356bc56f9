#!/usr/bin/env bash
# docsplitter-cli.exe cuts a generated export into the same fragments, byte for byte and under
# the same names, as the Linux build's docsplitter-cli, with the same messages, output and exit
# status: from a file and from standard input, with -v, and for an error and a usage error.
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
# The emulator may run the program as another user.
chmod 0755 "$work"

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
chmod a+r "$work/$export_name"

failed=0
# run_both LABEL INPUT ARGUMENT...: runs both programs in fresh directories that hold the
# export and a file under one of its final names, with INPUT as standard input, and requires
# the same exit status, output, messages and files.
run_both() {
    local label=$1 input=$2 side status
    shift 2
    for side in native windows; do
        mkdir "$work/$label-$side"
        chmod 0777 "$work/$label-$side"
        cp "$work/$export_name" "$work/$label-$side/"
        printf 'older file\r\n' >"$work/$label-$side/6Приказ Источник публикации.txt"
        chmod a+rw "$work/$label-$side"/*
    done
    status=0
    (cd "$work/$label-native" && "$native_cli" "$@") <"$input" >"$work/$label-native.out" 2>"$work/$label-native.err" \
        || status=$?
    local native_status=$status
    status=0
    (cd "$work/$label-windows" && "${emulator[@]}" "$windows_cli" "$@") <"$input" >"$work/$label-windows.out" \
        2>"$work/$label-windows.err" || status=$?
    if [ "$native_status" -ne "$status" ]; then
        echo "$label: exit status Linux $native_status, Windows $status" >&2
        failed=1
    fi
    # The Windows C library ends the lines it prints with CR LF.
    # An error ends in the system's own words, which are each system's: what precedes them matches.
    if [ "$label" = missing-source ]; then
        for side in windows native; do
            sed 's/: [^:]*$/: SYSTEM WORDS/' "$work/$label-$side.err" >"$work/$label-$side.err.cut"
            mv "$work/$label-$side.err.cut" "$work/$label-$side.err"
        done
    fi
    for stream in out err; do
        if ! diff <(tr -d '\r' <"$work/$label-windows.$stream") "$work/$label-native.$stream" >&2; then
            echo "$label: standard $stream differs (Windows <, Linux >)" >&2
            failed=1
        fi
    done
    if ! diff -r "$work/$label-native" "$work/$label-windows" >&2; then
        failed=1
    fi
}

run_both split /dev/null "$export_name"
run_both verbose-from-standard-input "$work/$export_name" -v -
run_both missing-source /dev/null missing.txt
run_both usage /dev/null --bogus "$export_name"

count=$(find "$work/split-native" -type f | wc -l)
if [ "$count" -lt 6 ]; then
    echo "only $count files after the Linux run; the export did not split as meant" >&2
    failed=1
fi
if [ "$(wc -l <"$work/verbose-from-standard-input-native.out")" -lt 6 ]; then
    echo "the Linux run with -v printed less than a line per fragment" >&2
    failed=1
fi
[ "$failed" -ne 0 ] || echo "same $count files, messages and exit statuses"
exit "$failed"
