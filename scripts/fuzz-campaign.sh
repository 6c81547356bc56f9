#!/usr/bin/env bash
# A long fuzz campaign: the three targets side by side, one process each, for SECONDS seconds
# (default 600). Each target grows its corpus in build/fuzz-campaign/<target>/, starting from
# fuzz/corpus/<target>/; logs and any crashing input go to build/fuzz-campaign/.
#   scripts/fuzz-campaign.sh [SECONDS] [TARGET...]
# To keep a new input for good, copy it from build/fuzz-campaign/<target>/ into fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(line_reader fragment_name split_run)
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
status=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then result=clean; else result="FAILED, see $out/$target.log"; status=1; fi
  executed=$(grep -E '^stat::number_of_executed_units' "$out/$target.log" | awk '{print $2}')
  echo "$target: ${executed:-?} inputs in $seconds s, $result"
done
rm -rf "$out/tmp"
exit $status
