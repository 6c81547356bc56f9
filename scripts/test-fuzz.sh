#!/usr/bin/env bash
# Builds the fuzz targets and runs each one briefly from its starting corpus in fuzz/corpus/,
# so that every test run replays the corpus and tries a few thousand new inputs. New inputs
# go to a temporary directory; the corpus in the repository is not changed.
#   RUNS=N   inputs per target (default 3000)
set -euo pipefail
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  cat <<'USAGE'
Usage: scripts/test-fuzz.sh   (RUNS=N in the environment)
Build the fuzz targets and run each one for N inputs (default 3000) from its
starting corpus in fuzz/corpus/, with a fixed random seed. Prints one line
"fuzz: TARGET, N runs" per target; on a failure, the target's log and where the
input that broke it is kept. The corpus in the repository is not changed.
USAGE
  exit 0
fi
cd "$(dirname "$0")/.."
dir=$(scripts/fuzz-build.sh)
runs=${RUNS:-3000}
fixed_random=(-seed=1) # the same random choices on every run, so a failure can be repeated
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in line_reader fragment_name split_run document_cutter; do
  mkdir -p "$scratch/$target" "$scratch/tmp"
  echo "fuzz: $target, $runs runs"
  # The targets make their scratch directories under TMPDIR, which goes with $scratch.
  if ! TMPDIR="$scratch/tmp" "$dir/bin/${target}_fuzz" -runs="$runs" "${fixed_random[@]}" -timeout=10 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch/$target" "$PWD/fuzz/corpus/$target" \
        >"$scratch/$target.log" 2>&1; then
    cat "$scratch/$target.log" >&2
    echo "fuzz: $target failed; its log is above, the input that broke it is kept in $scratch" >&2
    trap - EXIT
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$scratch/$target.log" || true
done
