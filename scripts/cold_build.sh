#!/usr/bin/env bash
# Measures a cold build: configure and build of all targets (tests and benchmarks included) in a fresh
# build folder with an empty compiler cache, under /usr/bin/time -v (CPU time = user + system).
#   scripts/cold_build.sh [JOBS] [extra cmake arguments...]   e.g. scripts/cold_build.sh 4 -DLUMRIK_UNITY_BUILD=OFF
# Leaves <tmp>/time.txt and <tmp>/build.log and prints where they are.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"
JOBS="${1:-$(nproc)}"; shift || true
WORK="$(mktemp -d)"
export CCACHE_DIR="$WORK/ccache"
mkdir -p "$CCACHE_DIR"
/usr/bin/time -v -o "$WORK/time.txt" bash -c \
  "cmake -S '$ROOT' -B '$WORK/build' -G Ninja $* && cmake --build '$WORK/build' -j$JOBS" >"$WORK/build.log" 2>&1
grep -E 'User time|System time|Elapsed|Maximum resident' "$WORK/time.txt"
"$ROOT/scripts/build_cost.sh" "$WORK/build" 20
echo "details: $WORK/time.txt, $WORK/build.log"
