#!/bin/sh
# docsplitter --help and --version answer on a terminal that has no display at all (an ssh
# session, a script), as a command-line program does: status 0, the text on standard output.
set -eu
program=$1
for option in --help --version; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" "$option" 2>/dev/null) || {
    echo "docsplitter $option without a display: exit status $?" >&2
    exit 1
  }
  case $option in
    --help) expected='Запуск: docsplitter' ;;
    --version) expected='docsplitter ' ;;
  esac
  case $out in
    "$expected"*) ;;
    *) echo "docsplitter $option without a display printed: $out" >&2; exit 1 ;;
  esac
done
