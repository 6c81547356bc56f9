#!/usr/bin/env bash
# Sets up, builds and runs every test: a build with warnings as errors, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the tests of the run's threads
# under ThreadSanitizer, then the Windows build under Wine, then a short run of each fuzz
# target. Ends on one verdict line.
set -euo pipefail
cd "$(dirname "$0")"

case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
Usage: ./test.sh
Install what the tests need (Debian 12, with apt-get), then build and run every
test: the native build with warnings as errors (build/test), the same under
AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize), the tests
labelled threads under ThreadSanitizer (build/thread), the Windows cross build
under Wine (build/windows) and a short run of each fuzz target.

The last line is the verdict, with the counts taken from the runs, for example
  all tests passed: native 717, sanitizers 716, threads 173, Windows 442, fuzz 4 targets
or names the stage that failed. Exit status 0 when every stage passed, else not.
USAGE
    exit 0 ;;
  "") ;;
  *) echo "test.sh: extra operand '$1'" >&2; echo "Try './test.sh --help' for more information." >&2; exit 2 ;;
esac

jobs=$(nproc)
logs=$(mktemp -d)
current=
verdict=()
finish() {
  local status=$?
  rm -rf "$logs"
  if [ "$status" -ne 0 ]; then
    echo "tests FAILED${current:+ in the $current stage} (exit status $status); its output is above" >&2
  fi
}
trap finish EXIT

# stage LABEL COUNTS COMMAND...: runs COMMAND, showing its output and keeping it for the
# verdict, which gets "LABEL N": N is the number of tests that ctest passed in it (COUNTS is
# tests) or the number of fuzz targets that ran (COUNTS is targets). A stage that counts
# nothing has not tested anything, and fails.
stage() {
  local label=$1 counts=$2 log count suffix=
  shift 2
  current=$label
  log=$logs/stage.log
  "$@" 2>&1 | tee "$log"
  case $counts in
    tests) count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9][0-9]*\)$/\1/p' "$log" | awk '{n += $1} END {print n + 0}') ;;
    targets) count=$(grep -c '^fuzz: .*, [0-9]* runs$' "$log" || true); suffix=" targets" ;;
  esac
  if [ "$count" -eq 0 ]; then
    echo "test.sh: the $label stage ran no $counts" >&2
    exit 1
  fi
  verdict+=("$label $count$suffix")
  current=
}

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DDOCSPLITTER_WERROR=ON -DDOCSPLITTER_WINDOW=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

# The reader's and the run's threads under ThreadSanitizer: only the tests labelled threads,
# and only what they need built, so that the stage stays short. Optimised, since the sanitizer
# slows every access; a race it reports fails the test at once.
thread_tests() {
  local dir=build/thread
  cmake -S . -B "$dir" -DDOCSPLITTER_WERROR=ON -DDOCSPLITTER_WINDOW=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDOCSPLITTER_SANITIZE_THREAD=ON
  cmake --build "$dir" -j "$jobs" --target text_file_test split_run_test split_progress_test fault_injection_test
  TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --test-dir "$dir" -j "$jobs" -L threads --output-on-failure
}

current=setup
scripts/setup.sh test
current=

stage native tests build_and_test build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage sanitizers tests build_and_test build/sanitize -DCMAKE_BUILD_TYPE=Debug -DDOCSPLITTER_SANITIZE=ON
stage threads tests thread_tests
stage Windows tests scripts/test-windows.sh build/test
stage fuzz targets scripts/test-fuzz.sh

summary=${verdict[*]/%/,}
echo "all tests passed: ${summary%,}"
