#!/usr/bin/env bash
# A long fuzz campaign: the targets side by side, one process each, for SECONDS seconds
# (default 600). Each target grows its corpus in build/fuzz-campaign/<target>/, starting from
# fuzz/corpus/<target>/; logs and any crashing input go to build/fuzz-campaign/.
# To keep a new input for good, copy it from build/fuzz-campaign/<target>/ into fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
known=(line_reader fragment_name split_run document_cutter)
try="Try 'scripts/fuzz-campaign.sh --help' for more information."

if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  cat <<USAGE
Usage: scripts/fuzz-campaign.sh [SECONDS] [TARGET]...
Run the fuzz targets (default: all of them, ${known[*]}) side by side for
SECONDS seconds (default 600), one process each, and print every 30 seconds how
many inputs each has tried, then each target's result.

The corpora grow in build/fuzz-campaign/<target>/, starting from
fuzz/corpus/<target>/; logs and any crashing input go to build/fuzz-campaign/.
Exit status 0 when no target failed, 1 when one did, 2 for a wrong command line.
USAGE
  exit 0
fi
seconds=${1:-600}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz-campaign.sh: invalid number of seconds '$seconds'" >&2
  echo "$try" >&2
  exit 2
fi
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")
for target in "${targets[@]}"; do
  if [[ " ${known[*]} " != *" $target "* ]]; then
    echo "fuzz-campaign.sh: unknown target '$target'; the targets are: ${known[*]}" >&2
    echo "$try" >&2
    exit 2
  fi
done

echo "fuzz-campaign: building the targets"
dir=$(scripts/fuzz-build.sh)
out=$PWD/build/fuzz-campaign
mkdir -p "$out/tmp"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$out/$target"
  # The targets make their scratch directories under TMPDIR.
  TMPDIR="$out/tmp" "$dir/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$out/$target-" "$out/$target" "$PWD/fuzz/corpus/$target" \
    >"$out/$target.log" 2>&1 &
  pids+=($!)
done
stop() { kill "${pids[@]}" 2>/dev/null || true; }
trap stop INT TERM
echo "fuzz-campaign: ${targets[*]} for $seconds s; logs in $out"

# libFuzzer's status lines begin with "#N", the number of inputs tried so far.
tried() { grep -ao '^#[0-9]*' "$out/$1.log" 2>/dev/null | tail -n 1 | tr -d '#'; }
running() {
  local pid
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null && return 0
  done
  return 1
}
started=$SECONDS
next=30
while running; do
  sleep 1
  if [ $((SECONDS - started)) -ge "$next" ] && running; then
    line="fuzz-campaign: $((SECONDS - started)) s of $seconds:"
    for target in "${targets[@]}"; do
      line+=" $target $(tried "$target" || true) inputs,"
    done
    echo "${line%,}"
    next=$((next + 30))
  fi
done

status=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then result=clean; else result="FAILED, see $out/$target.log"; status=1; fi
  executed=$(grep -E '^stat::number_of_executed_units' "$out/$target.log" | awk '{print $2}')
  echo "$target: ${executed:-?} inputs in $seconds s, $result"
done
rm -rf "$out/tmp"
exit $status
