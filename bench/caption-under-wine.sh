#!/usr/bin/env bash
# Watches the caption of the cross-built docsplitter.exe under Wine while it splits a generated
# export (by default 25 MB in 100,000 documents, where Windows spends its time creating and
# renaming files), and prints every caption with the time it appeared, then the longest time
# the caption stood still while the run worked (up to the end of the run, or of the watch).
#   bench/caption-under-wine.sh [--documents N] [--bytes N] [--seconds N] [--exe PROGRAM]
#     --seconds N    stop watching after N seconds (default 600); the run is then ended
#     --exe PROGRAM  another docsplitter.exe, say a build of an older commit
# Needs the cross build in build/windows (scripts/test-windows.sh makes it) and the native
# build/test for the generator; runs in an X server of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
documents=100000
bytes=25000000
seconds=600
exe=$here/build/windows/bin/docsplitter.exe
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help)
      cat <<'USAGE'
Usage: bench/caption-under-wine.sh [--documents N] [--bytes N] [--seconds N] [--exe PROGRAM]
Split a generated export (default 25000000 bytes in 100000 documents) with the
cross-built docsplitter.exe (or PROGRAM) under Wine in an X server of its own,
print each caption of the window with the seconds since Enter, and the longest
time the caption stood still, until the run ends or N seconds (default 600)
have passed. Needs build/windows and build/test.
USAGE
      exit 0 ;;
    --documents) documents=$2; shift 2 ;;
    --bytes) bytes=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --exe) exe=$(realpath "$2"); shift 2 ;;
    *) echo "caption-under-wine.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

generator=$here/build/test/bin/generate-export
[ -x "$generator" ] || { echo "caption-under-wine.sh: no $generator; build build/test first" >&2; exit 1; }
[ -f "$exe" ] || { echo "caption-under-wine.sh: no $exe; run scripts/test-windows.sh first" >&2; exit 1; }

. "$here/tests/window/xvfb_support.sh"
make_work_dir
chmod 0755 "$work"
mkdir "$work/exports"
"$generator" --documents "$documents" --bytes "$bytes" "$work/exports/export.txt" >/dev/null
[ "$(id -u)" -ne 0 ] || chown -R nobody: "$work/exports"
prefix=${TMPDIR:-/tmp}/docsplitter-caption-prefix

start_own_x_server 800x600x24 10
export WINE_RUN_GRAPHICS=x11
"$here/scripts/wine-run.sh" "$prefix"
ready='Разбить текстовый файл на фрагменты'
(cd "$work/exports" && exec "$here/scripts/wine-run.sh" "$prefix" "$exe") &
pid=$!
wait_within 30 has_window_named "$ready" || fail "the window did not appear"
window=$(window_named "$ready")
sleep 1
press "$window" Return
start=$(date +%s.%N)
previous=$ready
last_change=$start
longest=0
# The run is over when the caption is the window's own again after it showed the progress.
seen_progress=
while :; do
  caption=$(LANG=C.UTF-8 xdotool getwindowname "$window" 2>/dev/null || true)
  now=$(date +%s.%N)
  if [ "$caption" != "$previous" ]; then
    still=$(echo "$now - $last_change" | bc)
    if [ -n "$seen_progress" ] && [ "$(echo "$still > $longest" | bc)" = 1 ]; then
      longest=$still
    fi
    printf '%6.2f s  %s\n' "$(echo "$now - $start" | bc)" "$caption"
    previous=$caption
    last_change=$now
    [ "$caption" = "$ready" ] && [ -n "$seen_progress" ] && break
    [ "$caption" != "$ready" ] && seen_progress=1
  fi
  if [ "$(echo "$now - $start > $seconds" | bc)" = 1 ]; then
    still=$(echo "$now - $last_change" | bc)
    [ "$(echo "$still > $longest" | bc)" = 1 ] && longest=$still
    echo "stopped watching after $seconds s; the run still works"
    break
  fi
  sleep 0.02
done
echo "files in the directory: $(find "$work/exports" -maxdepth 1 -type f | wc -l)"
echo "longest time the caption stood still during the run: $(printf '%.2f' "$longest") s"
stop_program
