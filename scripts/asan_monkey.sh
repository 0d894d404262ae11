#!/usr/bin/env bash
# Runs the monkey program test once per seed on the sanitizer build (./test.sh --asan builds it), four at a
# time, and prints one line per seed: exit code, steps walked and the number of sanitizer reports.
#   scripts/asan_monkey.sh 1 2 3 …        (logs in /tmp/asan_monkey_<seed>.log)
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ASAN_BUILD="$ROOT/build-asan"
[[ -x "$ASAN_BUILD/tests/app_tests" ]] || { echo "no sanitizer build: run ./test.sh --asan first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp"
run() {
  local log="/tmp/asan_monkey_$1.log"
  (cd "$ASAN_BUILD" && LUMRIK_MONKEY_SEED=$1 timeout 900 tests/app_tests --gtest_filter='Monkey*' >"$log" 2>&1)
  local rc=$?
  echo "seed $1: exit $rc, $(grep -o '\[monkey\] seed [0-9]*: [0-9]* steps in [0-9]*s' "$log" | sed 's/.*: //'), $(grep -c 'ERROR: AddressSanitizer\|runtime error' "$log") sanitizer reports"
}
export -f run
printf '%s\n' "$@" | xargs -P 4 -I{} bash -c 'run {}'
