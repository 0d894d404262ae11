#!/usr/bin/env bash
# Installs what is missing, checks that the widget kit takes its colours from the theme, builds everything
# (benchmarks too, not run) and runs all tests through ctest.
#   ./test.sh           regular build in build/
#   ./test.sh --asan    AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ROOT/scripts/setup.sh"

BUILD_DIR="$ROOT/build"
EXTRA=()
if [[ "${1:-}" == "--asan" ]]; then
  BUILD_DIR="$ROOT/build-asan"
  EXTRA=(-DLUMRIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp"
fi

"$ROOT/scripts/check_kit_colours.sh"
configure "$BUILD_DIR" "${EXTRA[@]}"
cmake --build "$BUILD_DIR" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure --repeat after-timeout:2 -j"$(nproc)"
