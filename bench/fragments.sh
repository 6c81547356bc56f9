#!/usr/bin/env bash
# Times docsplitter-cli, threaded and kept to one thread, against GNU csplit making the same cut,
# on exports of ever more small documents, and prints seconds, microseconds per fragment and the
# ratio to csplit per size: what one fragment costs, and whether that stays flat as the
# directory grows from ten thousand entries to a million.
#   bench/fragments.sh [--runs N] [--runs-1m N] [--sizes LIST] [--compare NAME=CLI]...
# Needs hyperfine and GNU csplit; installs what is missing from Debian's packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
script=bench/fragments.sh
# shellcheck source=bench/common.sh
. "$here/bench/common.sh"

runs=7
runs_large=
sizes=10000,100000,300000,1000000
compared=()
declare -A compare_cli=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help)
      cat <<'USAGE'
Usage: bench/fragments.sh [--runs N] [--runs-1m N] [--sizes LIST] [--compare NAME=CLI]...
Time docsplitter-cli, threaded and kept to one thread (DOCSPLITTER_SINGLE_THREADED=1),
against GNU csplit making the same cut, on exports of small documents (about
240 bytes each, the smallest the generator makes), and print per size the
median seconds, microseconds per fragment and the ratio to csplit. The
fragments of one run are removed before the next, untimed. Needs hyperfine
and GNU csplit, and installs what is missing from Debian's packages.

  --runs N            timed runs per command and size (default 7)
  --runs-1m N         timed runs at sizes of 1,000,000 documents and more
                      (default: as --runs); each takes about 25 s here
  --sizes LIST        document counts, separated by commas
                      (default 10000,100000,300000,1000000)
  --compare NAME=CLI  also time another docsplitter-cli (say, a build of an older
                      commit) in turn with the others
USAGE
      exit 0 ;;
    --runs|--runs-1m)
      [ $# -ge 2 ] || usage_error "option '$1' requires an argument"
      check_count "$1" "$2"
      if [ "$1" = --runs ]; then runs=$2; else runs_large=$2; fi
      shift 2 ;;
    --sizes)
      [ $# -ge 2 ] || usage_error "option '$1' requires an argument"
      [[ $2 =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || usage_error "invalid argument '$2' for '--sizes'"
      sizes=$2
      shift 2 ;;
    --compare)
      [ $# -ge 2 ] || usage_error "option '$1' requires an argument"
      add_compared "$2"
      shift 2 ;;
    *) usage_error "unrecognized argument '$1'" ;;
  esac
done
runs_large=${runs_large:-$runs}

install_missing_tools
build_release
# The threaded rows must be threaded whatever the caller's environment asks.
unset DOCSPLITTER_SINGLE_THREADED

work=$(mktemp -d "${TMPDIR:-/tmp}/docsplitter-fragments.XXXXXX")
trap 'rm -rf "$work"' EXIT
write_csplit_at_date "$work/csplit-at-date"

tools=(docsplitter single)
for name in "${compared[@]}"; do tools+=("build:$name"); done
tools+=(csplit)
declare -A label=([docsplitter]=docsplitter-cli [single]="docsplitter-cli, 1 thread" [csplit]=csplit)
for name in "${compared[@]}"; do label[build:$name]=$name; done
loads=()
rows=()
declare -A ratios=()
IFS=, read -r -a documents_asked <<<"$sizes"
for documents in "${documents_asked[@]}"; do
  count=$runs
  [ "$documents" -lt 1000000 ] || count=$runs_large
  source="$work/export-$documents.bin"
  # 200 bytes asked a document come out at about 240: the generator's smallest document, a
  # date, a title and one body line, which is what makes the directory, not the bytes, the cost.
  "$generate" --seed 1 --bytes $((documents * 200)) --documents "$documents" "$source"
  size=$(stat -c %s "$source")
  cat "$source" >/dev/null # every command then reads from the page cache

  declare -A cmd=(
    [docsplitter]="\"$cli\" \"$source\""
    [single]="DOCSPLITTER_SINGLE_THREADED=1 \"$cli\" \"$source\""
    [csplit]="\"$work/csplit-at-date\" \"$source\""
  )
  for other in "${compared[@]}"; do cmd[build:$other]="\"${compare_cli[$other]}\" \"$source\""; done
  loads+=("($documents) $(cut -d' ' -f1-3 /proc/loadavg)")
  for tool in "${tools[@]}"; do : >"$work/$tool.times"; done
  # Turns as in bench/run.sh: run by run, in an order that changes from round to round.
  for ((round = 1; round <= count; round++)); do
    for turn in $(turn_order "$round" ${#tools[@]}); do
      tool=${tools[turn]}
      echo "== $documents documents, run $round of $count, ${label[$tool]}" >&2
      time_one_run "$work/out" "${cmd[$tool]}" "$work/$tool.times"
    done
  done
  rm -rf "$work/out" "$source"

  # The preamble before the first document makes a fragment of its own, with both tools.
  fragments=$((documents + 1))
  cs_med=$(median_min_max "$work/csplit.times")
  cs_med=${cs_med%% *}
  for tool in "${tools[@]}"; do
    read -r med min max <<<"$(median_min_max "$work/$tool.times")"
    rows+=("$(awk -v docs="$documents" -v size="$size" -v runs="$count" -v tool="${label[$tool]}" \
      -v m="$med" -v l="$min" -v h="$max" -v f="$fragments" -v cm="$cs_med" 'BEGIN {
        printf "| %s | %.1f | %s | %s | %.3f (%.3f-%.3f) | %.1f | %.2fx |",
          docs, size / 1e6, runs, tool, m, l, h, m / f * 1e6, m / cm
      }')")
    ratios[$tool]+=" $(awk -v m="$med" -v cm="$cs_med" 'BEGIN { printf "%.2f", m / cm }')"
  done
  unset cmd
done

echo
echo "$(nproc) cores; seconds as median (min-max); microseconds per fragment of the median;"
echo "every export about 240 bytes a document."
echo "Load average (1, 5, 15 min) as each size started: ${loads[*]}."
for name in "${compared[@]}"; do echo "$name: ${compare_cli[$name]}"; done
echo
echo "| documents | export MB | runs | command | seconds | µs per fragment | /csplit |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Ratio to csplit by size (${documents_asked[*]} documents), and the largest over the smallest:"
for tool in "${tools[@]}"; do
  [ "$tool" != csplit ] || continue
  read -r -a ratio <<<"${ratios[$tool]}"
  awk -v tool="${label[$tool]}" -v list="${ratio[*]}" 'BEGIN {
    n = split(list, r, " "); low = r[1]; high = r[1]
    for (i = 2; i <= n; ++i) { if (r[i] < low) low = r[i]; if (r[i] > high) high = r[i] }
    printf "  %s: %s (spread %.2f)\n", tool, list, high / low
  }'
done
