#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own (the rules beside this script).
#   check.sh [ROOT]   ROOT: the tree to check (default: the repository)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="${1:-$(cd "$HERE/../.." && pwd)}"
RULES="$HERE/rules.txt"

violations=0
while read -r folder forbidden _; do
  [[ -z "$folder" || "$folder" == \#* ]] && continue
  [[ -d "$ROOT/$folder" ]] || continue
  while IFS= read -r hit; do
    echo "${hit#"$ROOT"/}  <- $folder must not include $forbidden"
    violations=$((violations + 1))
  done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.hpp' \
             "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$forbidden" "$ROOT/$folder" || true)
done < "$RULES"

if ((violations)); then
  echo "include rules: $violations include(s) run up a layer"
  exit 1
fi
echo "include rules: ok"
