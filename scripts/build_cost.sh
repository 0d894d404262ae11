#!/usr/bin/env bash
# Where a build's time went, read from its .ninja_log: the total job time, the job time per area
# (application and libraries, tests, benchmarks) and per target, and the slowest translation units.
#   scripts/build_cost.sh [BUILD_DIR] [N]     defaults: build/ and the 20 slowest units
# Job time is the sum of the commands' wall times; on a machine with nothing else running that is close to
# the CPU time the build used. Only the last run of each output counts, so the figures after a rebuild
# describe what the tree costs now, not everything ninja ever did in that folder. For a cold figure, build
# in a fresh folder with an empty compiler cache (scripts/cold_build.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
TOP="${2:-20}"
LOG="$BUILD_DIR/.ninja_log"
if [[ ! -f "$LOG" ]]; then
  echo "build_cost: no .ninja_log in $BUILD_DIR (build there first)" >&2
  exit 1
fi

awk -v top="$TOP" '
  function target_of(path,   m, base) {
    if (match(path, /CMakeFiles\/[^\/]+\.dir\//)) {
      m = substr(path, RSTART + 11, RLENGTH - 11)
      return substr(m, 1, length(m) - 5)
    }
    if (match(path, /[^\/]+_autogen\//)) return substr(path, RSTART, RLENGTH - 9)
    base = path
    sub(/.*\//, "", base)
    sub(/^lib/, "", base)
    sub(/\.(a|so)$/, "", base)
    return base
  }
  function area_of(path) {
    sub(/^.*\/build[^\/]*\//, "", path)
    if (path ~ /^tests\//) return "tests"
    if (path ~ /^bench\//) return "benchmarks"
    return "application and libraries"
  }
  /^#/ { next }
  NF >= 5 {
    # One command may write several outputs (same start, end and hash): count it once, by its last run.
    last[$4] = $1 " " $2 " " $5
  }
  END {
    for (path in last) {
      split(last[path], f, " ")
      key = f[1] " " f[2] " " f[3]
      if (key in seen) continue
      seen[key] = 1
      secs = (f[2] - f[1]) / 1000.0
      total += secs
      area[area_of(path)] += secs
      t = target_of(path)
      target[t] += secs
      target_area[t] = area_of(path)
      if (path ~ /\.(o|gch)$/) units[path] = secs
    }
    printf "total job time: %.1f min\n\n", total / 60
    print "per area (min):"
    for (a in area) printf "  %8.1f  %s\n", area[a] / 60, a | "sort -rn"
    close("sort -rn")
    print "\nper target (min):"
    for (t in target) {
      if (target[t] < 3) { small += target[t]; continue }
      printf "  %8.1f  %-32s %s\n", target[t] / 60, t, target_area[t] | "sort -rn"
    }
    close("sort -rn")
    printf "  %8.1f  (generated sources and other steps under 3 s each)\n", small / 60
    printf "\n%d slowest translation units (s):\n", top
    for (u in units) printf "  %8.1f  %s\n", units[u], u | "sort -rn | head -n " top
    close("sort -rn | head -n " top)
  }
' "$LOG"
