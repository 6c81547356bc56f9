#!/usr/bin/env bash
# Sets up, builds and runs every test: a build with warnings as errors, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh test

jobs=$(nproc)

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DDOCSPLITTER_WERROR=ON -DDOCSPLITTER_WINDOW=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

build_and_test build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build/sanitize -DCMAKE_BUILD_TYPE=Debug -DDOCSPLITTER_SANITIZE=ON
scripts/test-windows.sh build/test
scripts/test-fuzz.sh
