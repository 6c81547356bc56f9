#!/usr/bin/env bash
# Configures and builds the libFuzzer targets with clang++ into build/fuzz; prints that directory.
set -euo pipefail
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  cat <<'USAGE'
Usage: scripts/fuzz-build.sh
Configure and build the libFuzzer targets with clang++ into build/fuzz (JOBS
parallel jobs, default: all processors) and print that directory.
USAGE
  exit 0
fi
cd "$(dirname "$0")/.."
dir=build/fuzz
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOCSPLITTER_FUZZ=ON -DDOCSPLITTER_WERROR=ON -DDOCSPLITTER_WINDOW=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" >&2
echo "$dir"
