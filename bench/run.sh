#!/usr/bin/env bash
# Times docsplitter-cli against GNU csplit doing the same cut and against cat copying the
# bytes, on four generated exports, and prints a table of medians, ratios and peak memory.
#   bench/run.sh [--runs N] [--shrink K] [--compare NAME=CLI]... [--only LETTERS]
#     --runs N            timed runs per tool and export (default 7)
#     --shrink K          divide every export's size and document count by K, for a quick look
#     --compare NAME=CLI  also time another docsplitter-cli (say, a build of an older commit) in
#                         turn with the others; the table then has a row per build
#     --only LETTERS      only the exports named, e.g. "ac"
# Needs hyperfine, GNU csplit and GNU time; installs what is missing from Debian's packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

runs=7
shrink=1
compared=()
declare -A compare_cli=()
only=abcd
usage_error() {
  echo "bench/run.sh: $1" >&2
  echo "Try 'bench/run.sh --help' for more information." >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help)
      cat <<'USAGE'
Usage: bench/run.sh [--runs N] [--shrink K] [--compare NAME=CLI]... [--only LETTERS]
Time docsplitter-cli against GNU csplit doing the same cut and against cat
copying the bytes, on four generated exports, and print a table of medians,
ratios and peak memory. Needs hyperfine, GNU csplit and GNU time, and installs
what is missing from Debian's packages.

  --runs N            timed runs per tool and export (default 7)
  --shrink K          divide every export's size and document count by K, for a quick look
  --compare NAME=CLI  also time another docsplitter-cli (say, a build of an older
                      commit) in turn with the others; the table then has a row per command
  --only LETTERS      only the exports named, e.g. "ac"
USAGE
      exit 0 ;;
    --runs|--shrink)
      [ $# -ge 2 ] || usage_error "option '$1' requires an argument"
      [[ $2 =~ ^[1-9][0-9]*$ ]] || usage_error "invalid argument '$2' for '$1'"
      if [ "$1" = --runs ]; then runs=$2; else shrink=$2; fi
      shift 2 ;;
    --compare)
      [ $# -ge 2 ] || usage_error "option '$1' requires an argument"
      compare_name=${2%%=*}
      compare_path=${2#*=}
      if [ "$compare_name" = "$2" ] || [ -z "$compare_name" ] || [ ! -x "$compare_path" ] \
        || [ -n "${compare_cli[$compare_name]:-}" ]; then
        usage_error "invalid argument '$2' for '--compare': NAME=CLI, an executable under a new name"
      fi
      compared+=("$compare_name")
      compare_cli[$compare_name]=$(realpath "$compare_path")
      shift 2 ;;
    --only)
      [ $# -ge 2 ] || usage_error "option '$1' requires an argument"
      [[ $2 =~ ^[abcd]+$ ]] || usage_error "invalid argument '$2' for '--only'"
      only=$2
      shift 2 ;;
    *) usage_error "unrecognized argument '$1'" ;;
  esac
done

"$here/scripts/setup.sh" run
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[ -x /usr/bin/time ] || missing+=(time)
command -v csplit >/dev/null || missing+=(coreutils)
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

build="$here/build/bench"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDOCSPLITTER_WINDOW=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target docsplitter-cli generate-export >/dev/null
cli="$build/bin/docsplitter-cli"
generate="$build/bin/generate-export"

work=$(mktemp -d "${TMPDIR:-/tmp}/docsplitter-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# csplit gets the date marker ("Дата в Ми" in Windows-1251) as raw bytes; a script holds them
# so that no tool in between has to pass non-UTF-8 arguments.
{
  printf '#!/bin/sh\n'
  printf 'export LC_ALL=C\n'
  printf "exec csplit -s -f output -b '%%d.txt' \"\$1\" '/"
  printf '\304\340\362\340\040\342\040\314\350'
  printf "/' '{*}'\n"
} >"$work/csplit-at-date"
chmod +x "$work/csplit-at-date"

# name  bytes  documents  extra generator options
shapes=(
  "a 200000000 20000"
  "b 200000000 200"
  "c 20000000 100000"
  "d 200000000 20000 --no-source-marker"
)

median_min_max() { # one time a line
  sort -g "$1" | awk '{ t[NR] = $1 } END {
    m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f", m, t[1], t[NR]
  }'
}

peak_kib() { # peak resident memory of one run in a fresh directory
  rm -rf "$work/out" && mkdir "$work/out"
  (cd "$work/out" && /usr/bin/time -f %M -o "$work/rss" sh -c "$1" >/dev/null 2>&1)
  rm -rf "$work/out"
  cat "$work/rss"
}

tools=(docsplitter)
for name in "${compared[@]}"; do tools+=("build:$name"); done
tools+=(csplit cat)
loads=()
rows=()
for shape in "${shapes[@]}"; do
  read -r name bytes documents extra <<<"$shape"
  case "$only" in *"$name"*) ;; *) continue ;; esac
  bytes=$((bytes / shrink))
  documents=$((documents / shrink))
  source="$work/export-$name.bin"
  "$generate" --seed 1 --bytes "$bytes" --documents "$documents" ${extra:-} "$source"
  size=$(stat -c %s "$source")
  cat "$source" >/dev/null # every tool then reads from the page cache

  declare -A cmd=(
    [docsplitter]="\"$cli\" \"$source\""
    [csplit]="\"$work/csplit-at-date\" \"$source\""
    [cat]="cat \"$source\" > copy"
  )
  for other in "${compared[@]}"; do cmd[build:$other]="\"${compare_cli[$other]}\" \"$source\""; done
  declare -A result=() rss=()
  loads+=("($name) $(cut -d' ' -f1-3 /proc/loadavg)")
  for tool in "${tools[@]}"; do : >"$work/$tool.times"; done
  # The tools take turns, run by run, so that a change in the machine's load meets all of them
  # alike, and each round starts with the next tool: the run right after cat's 200 MB copy is
  # slower (by up to 2.5 times, seen on (d)) whatever runs in it, so no tool may always get it.
  # A fresh directory for every run, and the data written before synced out of the way, both
  # untimed.
  for ((round = 1; round <= runs; round++)); do
    for ((turn = 0; turn < ${#tools[@]}; turn++)); do
      tool=${tools[(round - 1 + turn) % ${#tools[@]}]}
      echo "== export ($name), run $round of $runs, $tool" >&2
      hyperfine --style none --runs 1 \
        --prepare "rm -rf '$work/out' && mkdir '$work/out' && sync" \
        --export-csv "$work/run.csv" \
        "cd '$work/out' && ${cmd[$tool]}" >&2
      awk -F, 'NR == 2 { print $2 }' "$work/run.csv" >>"$work/$tool.times"
    done
  done
  for tool in "${tools[@]}"; do
    result[$tool]=$(median_min_max "$work/$tool.times")
    rss[$tool]=$(peak_kib "${cmd[$tool]}")
  done
  rm -rf "$work/out" "$source"

  read -r ds_med ds_min ds_max <<<"${result[docsplitter]}"
  read -r cs_med cs_min cs_max <<<"${result[csplit]}"
  read -r cat_med cat_min cat_max <<<"${result[cat]}"
  if [ ${#compared[@]} -gt 0 ]; then
    for tool in "${tools[@]}"; do
      read -r med min max <<<"${result[$tool]}"
      label=${tool#build:}
      [ "$tool" != docsplitter ] || label="this build"
      rows+=("$(awk -v n="$name" -v size="$size" -v docs="$documents" -v tool="$label" \
        -v m="$med" -v l="$min" -v h="$max" -v dm="$ds_med" -v cm="$cs_med" -v km="$cat_med" -v r="${rss[$tool]}" 'BEGIN {
          printf "| (%s) %.1f MB, %s docs | %s | %.3f (%.3f-%.3f) | %.2fx | %.2fx | %.2fx | %.1f |",
            n, size / 1e6, docs, tool, m, l, h, m / dm, m / cm, m / km, r / 1024
        }')")
    done
    unset cmd result rss
    continue
  fi
  rows+=("$(awk -v n="$name" -v size="$size" -v docs="$documents" \
    -v dm="$ds_med" -v dl="$ds_min" -v dh="$ds_max" -v cm="$cs_med" -v cl="$cs_min" -v ch="$cs_max" \
    -v km="$cat_med" -v kl="$cat_min" -v kh="$cat_max" \
    -v dr="${rss[docsplitter]}" -v cr="${rss[csplit]}" -v kr="${rss[cat]}" 'BEGIN {
      printf "| (%s) %.1f MB, %s docs | %.3f (%.3f-%.3f) | %.3f (%.3f-%.3f) | %.3f (%.3f-%.3f) | %.2fx | %.2fx | %.1f / %.1f / %.1f |",
        n, size / 1e6, docs, dm, dl, dh, cm, cl, ch, km, kl, kh, dm / cm, dm / km, dr / 1024, cr / 1024, kr / 1024
    }')")
  unset cmd result rss
done

echo
echo "$(nproc) cores; $runs runs per cell; seconds as median (min-max); peak RSS in MiB."
echo "Load average (1, 5, 15 min) as each export started: ${loads[*]}."
echo
if [ ${#compared[@]} -gt 0 ]; then
  for name in "${compared[@]}"; do echo "$name: ${compare_cli[$name]}"; done
  echo
  echo "| export | command | seconds | /this build | /csplit | /cat | peak RSS (MiB) |"
else
  echo "| export | docsplitter-cli | csplit | cat | docsplitter/csplit | docsplitter/cat | peak RSS docsplitter / csplit / cat (MiB) |"
fi
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
