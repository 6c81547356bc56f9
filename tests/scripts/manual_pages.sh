#!/usr/bin/env bash
# The manual pages read with man -l without a warning, carry the project's version, and the
# command line's page holds every option and exit status that docsplitter-cli --help names.
#   manual_pages.sh SOURCE_DIR DOCSPLITTER_CLI VERSION
set -uo pipefail
root=$1
cli=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for page in docsplitter-cli.1 docsplitter.1; do
  # A wide page, so that no option is hyphenated across lines.
  if ! MANWIDTH=1000 MANPAGER=cat LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$root/man/$page" \
      >"$work/$page.txt" 2>"$work/$page.err"; then
    echo "man -l $page failed" >&2
    failed=1
  fi
  if [ -s "$work/$page.err" ]; then
    echo "man -l $page warns:" >&2
    cat "$work/$page.err" >&2
    failed=1
  fi
  if ! grep -q "^\.TH .* \"docsplitter $version\"" "$root/man/$page"; then
    echo "$page does not name docsplitter $version in its .TH line" >&2
    failed=1
  fi
done

"$cli" --help >"$work/help" || { echo "docsplitter-cli --help failed" >&2; failed=1; }
options=$(grep -oE '(^|[ ,])--?[A-Za-z][-A-Za-z]*' "$work/help" | tr -d ' ,' | sort -u)
[ -n "$options" ] || { echo "no option found in docsplitter-cli --help" >&2; failed=1; }
for option in $options; do
  if ! grep -qE -- "(^|[^-A-Za-z])$option([^-A-Za-z]|$)" "$work/docsplitter-cli.1.txt"; then
    echo "docsplitter-cli.1 does not document $option" >&2
    failed=1
  fi
done
statuses=$(sed -n 's/^ \([0-9]\)  .*/\1/p' "$work/help")
[ -n "$statuses" ] || { echo "no exit status found in docsplitter-cli --help" >&2; failed=1; }
exit_section=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$work/docsplitter-cli.1.txt")
for status in $statuses; do
  if ! grep -qE "^ +$status\b" <<<"$exit_section"; then
    echo "docsplitter-cli.1 does not document exit status $status" >&2
    failed=1
  fi
done
exit "$failed"
