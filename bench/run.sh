#!/usr/bin/env bash
# Times docsplitter-cli, threaded and kept to one thread, against GNU csplit doing the same cut
# and against cat copying the bytes, on generated exports; checks, untimed, that both ways make
# the same fragments and say the same; prints a table of medians, ratios and peak memory.
#   bench/run.sh [--runs N] [--shrink K] [--compare NAME=CLI]... [--only LETTERS]
# Needs hyperfine, GNU csplit and GNU time; installs what is missing from Debian's packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
script=bench/run.sh
# shellcheck source=bench/common.sh
. "$here/bench/common.sh"

runs=7
shrink=1
compared=()
declare -A compare_cli=()
only=abcd
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help)
      cat <<'USAGE'
Usage: bench/run.sh [--runs N] [--shrink K] [--compare NAME=CLI]... [--only LETTERS]
Time docsplitter-cli, threaded and kept to one thread (DOCSPLITTER_SINGLE_THREADED=1),
against GNU csplit doing the same cut and against cat copying the bytes, on
generated exports, and print a table of medians, ratios and peak memory. After
the timed runs of each export, untimed, the two ways run once more each, plain
and with -v, and must make the same files and print the same (the script stops
with status 1 if they do not). Needs hyperfine, GNU csplit and GNU time, and
installs what is missing from Debian's packages.

  --runs N            timed runs per command and export (default 7)
  --shrink K          divide every export's size and document count by K, for a quick look
  --compare NAME=CLI  also time another docsplitter-cli (say, a build of an older
                      commit) in turn with the others; the table has a row per command
  --only LETTERS      only the exports named, e.g. "ac" (default "abcd"):
                        a  200 MB in 20,000 documents
                        b  200 MB in 200 documents
                        c  100,000 small documents (24 MB)
                        d  200 MB in 20,000 documents, no source-marker line
                        e  5 GB in 5,000 documents, against cat only; never run
                           unless named: some minutes, and three times its size
                           free on the disk while the output is checked
USAGE
      exit 0 ;;
    --runs|--shrink)
      [ $# -ge 2 ] || usage_error "option '$1' requires an argument"
      check_count "$1" "$2"
      if [ "$1" = --runs ]; then runs=$2; else shrink=$2; fi
      shift 2 ;;
    --compare)
      [ $# -ge 2 ] || usage_error "option '$1' requires an argument"
      add_compared "$2"
      shift 2 ;;
    --only)
      [ $# -ge 2 ] || usage_error "option '$1' requires an argument"
      [[ $2 =~ ^[abcde]+$ ]] || usage_error "invalid argument '$2' for '--only'"
      only=$2
      shift 2 ;;
    *) usage_error "unrecognized argument '$1'" ;;
  esac
done

install_missing_tools
build_release
# The threaded rows must be threaded whatever the caller's environment asks.
unset DOCSPLITTER_SINGLE_THREADED

work=$(mktemp -d "${TMPDIR:-/tmp}/docsplitter-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
write_csplit_at_date "$work/csplit-at-date"

# name  bytes  documents  extra generator options
shapes=(
  "a 200000000 20000"
  "b 200000000 200"
  "c 20000000 100000"
  "d 200000000 20000 --no-source-marker"
  "e 5000000000 5000"
)

peak_kib() { # peak resident memory of one run in a fresh directory
  rm -rf "$work/out" && mkdir "$work/out"
  (cd "$work/out" && /usr/bin/time -f %M -o "$work/rss" sh -c "$1" >/dev/null 2>&1)
  rm -rf "$work/out"
  cat "$work/rss"
}

# Runs docsplitter-cli on source $2 (of export $1) threaded, then kept to one thread, each in the
# same fresh directory (so that any name the run prints is the same), plain and with -v, and
# stops the benchmark unless the files, standard output, standard error and exit status agree.
# The threads may change when a fragment is made, never what the run makes or says.
check_same_output() {
  local name=$1 source=$2 flags way status files
  for flags in "" -v; do
    for way in threaded single; do
      rm -rf "$work/out" && mkdir "$work/out"
      local environment=()
      [ "$way" = threaded ] || environment=(DOCSPLITTER_SINGLE_THREADED=1)
      status=0
      (cd "$work/out" && env "${environment[@]}" "$cli" $flags "$source" \
        >"$work/$way.stdout" 2>"$work/$way.stderr") || status=$?
      echo "$status" >"$work/$way.status"
      mv "$work/out" "$work/check-$way"
    done
    local differs=()
    diff -r "$work/check-threaded" "$work/check-single" >"$work/check.diff" 2>&1 || differs+=(files)
    for stream in stdout stderr status; do
      cmp -s "$work/threaded.$stream" "$work/single.$stream" || differs+=("$stream")
    done
    if [ ${#differs[@]} -gt 0 ]; then
      {
        echo "$script: export ($name)${flags:+ with $flags}: the run kept to one thread differs" \
          "from the threaded run in: ${differs[*]}"
        head -n 20 "$work/check.diff"
        for stream in stdout stderr status; do
          diff "$work/threaded.$stream" "$work/single.$stream" | head -n 10 || true
        done
      } >&2
      exit 1
    fi
    files=$(find "$work/check-single" -mindepth 1 | wc -l)
    checks+=("($name)${flags:+ $flags}: $files files, exit status $(cat "$work/single.status")")
    rm -rf "$work/check-threaded" "$work/check-single"
  done
}

tools_all=(docsplitter single)
for name in "${compared[@]}"; do tools_all+=("build:$name"); done
tools_all+=(csplit cat)
declare -A label=([docsplitter]=docsplitter-cli [single]="docsplitter-cli, 1 thread" [csplit]=csplit [cat]=cat)
for name in "${compared[@]}"; do label[build:$name]=$name; done
loads=()
rows=()
readings=()
checks=()
for shape in "${shapes[@]}"; do
  read -r name bytes documents extra <<<"$shape"
  case "$only" in *"$name"*) ;; *) continue ;; esac
  bytes=$((bytes / shrink))
  documents=$((documents / shrink))
  # The source, and while the output is checked the fragments of both ways: three times its
  # size, with a tenth to spare.
  free=$(df --output=avail -B1 "$work" | tail -n 1)
  if [ "$free" -lt $((bytes * 33 / 10)) ]; then
    echo "$script: export ($name) needs about $((bytes * 33 / 10 / 1000000)) MB free in $work," \
      "$((free / 1000000)) MB are" >&2
    exit 1
  fi
  source="$work/export-$name.bin"
  "$generate" --seed 1 --bytes "$bytes" --documents "$documents" ${extra:-} "$source"
  size=$(stat -c %s "$source")
  cat "$source" >/dev/null # every tool then reads from the page cache

  # csplit would take most of the time of the large export and says nothing about it that (a)
  # does not: there the goal is cat's copy.
  tools=()
  for tool in "${tools_all[@]}"; do
    [ "$name" != e ] || [ "$tool" != csplit ] || continue
    tools+=("$tool")
  done
  declare -A cmd=(
    [docsplitter]="\"$cli\" \"$source\""
    [single]="DOCSPLITTER_SINGLE_THREADED=1 \"$cli\" \"$source\""
    [csplit]="\"$work/csplit-at-date\" \"$source\""
    [cat]="cat \"$source\" > copy"
  )
  for other in "${compared[@]}"; do cmd[build:$other]="\"${compare_cli[$other]}\" \"$source\""; done
  declare -A result=() rss=()
  loads+=("($name) $(cut -d' ' -f1-3 /proc/loadavg)")
  for tool in "${tools[@]}"; do : >"$work/$tool.times"; done
  # The commands take turns, run by run, so that a change in the machine's load meets all of
  # them alike, in an order that changes from round to round (turn_order): the run right after
  # cat's copy is slower whatever runs in it, so no command may always get it.
  for ((round = 1; round <= runs; round++)); do
    for turn in $(turn_order "$round" ${#tools[@]}); do
      tool=${tools[turn]}
      echo "== export ($name), run $round of $runs, ${label[$tool]}" >&2
      time_one_run "$work/out" "${cmd[$tool]}" "$work/$tool.times"
    done
  done
  rm -rf "$work/out"
  for tool in "${tools[@]}"; do
    result[$tool]=$(median_min_max "$work/$tool.times")
    rss[$tool]=$(peak_kib "${cmd[$tool]}")
  done
  echo "== export ($name), checking that one thread makes and says the same" >&2
  check_same_output "$name" "$source"
  rm -f "$source"

  ds_med=${result[docsplitter]%% *}
  single_med=${result[single]%% *}
  cs_med=${result[csplit]:-0}
  cs_med=${cs_med%% *}
  cat_med=${result[cat]%% *}
  for tool in "${tools[@]}"; do
    read -r med min max <<<"${result[$tool]}"
    rows+=("$(awk -v n="$name" -v size="$size" -v docs="$documents" -v tool="${label[$tool]}" \
      -v m="$med" -v l="$min" -v h="$max" -v dm="$ds_med" -v cm="$cs_med" -v km="$cat_med" -v r="${rss[$tool]}" 'BEGIN {
        printf "| (%s) %.1f MB, %s docs | %s | %.3f (%.3f-%.3f) | %.2fx | %s | %.2fx | %.1f |",
          n, size / 1e6, docs, tool, m, l, h, m / dm, (cm > 0 ? sprintf("%.2fx", m / cm) : "-"), m / km, r / 1024
      }')")
  done
  case "$name" in
    a|d) goal="goal <= 0.50x csplit" ;;
    e) goal="goal <= 1.10x cat" ;;
    *) goal="" ;;
  esac
  readings+=("$(awk -v n="$name" -v dm="$ds_med" -v sm="$single_med" -v cm="$cs_med" -v km="$cat_med" -v goal="$goal" 'BEGIN {
    against = cm > 0 ? sprintf("%.2fx csplit, ", dm / cm) : ""
    against_single = cm > 0 ? sprintf("%.2fx csplit, ", sm / cm) : ""
    printf "(%s) docsplitter-cli %s%.2fx cat; 1 thread %s%.2fx cat; threaded/1 thread %.2fx%s",
      n, against, dm / km, against_single, sm / km, dm / sm, (goal != "" ? " (" goal ")" : "")
  }')")
  unset cmd result rss
done

echo
echo "$(nproc) cores; $runs runs per cell; seconds as median (min-max); peak RSS in MiB."
echo "Load average (1, 5, 15 min) as each export started: ${loads[*]}."
echo "One thread and threaded made the same files and printed the same, plain and with -v:"
printf '  %s\n' "${checks[@]}"
for name in "${compared[@]}"; do echo "$name: ${compare_cli[$name]}"; done
echo
echo "| export | command | seconds | /docsplitter-cli | /csplit | /cat | peak RSS (MiB) |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
printf '%s\n' "${readings[@]}"
