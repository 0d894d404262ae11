#!/usr/bin/env bash
# The include-rule check passes a tree that keeps the rules and names each include that breaks one.
set -uo pipefail
CHECK="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/include_rules" && pwd)/check.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failed=0
expect() { # name, condition result
  if [[ "$2" == 0 ]]; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}

mkdir -p "$tree/platform/values" "$tree/app/data/entities" "$tree/app/data/services/x" "$tree/app/ui/y"
printf '#include <QString>\n#include "platform/values/row.h"\n' > "$tree/platform/values/ok.h"
printf '#include "app/data/crypto/field_crypto.h"\n' > "$tree/app/data/entities/patient.cpp"
printf '#include "app/data/entities/patient.h"\n#include "app/ui/y/widget.h"\n' > "$tree/app/ui/y/screen.cpp"
out="$("$CHECK" "$tree")"; code=$?
expect "a tree that keeps the rules passes" $((code != 0))

printf '#include "app/ui/y/widget.h"\n' > "$tree/app/data/services/x/service.cpp"
printf '  #  include "app/data/database/app_database.h"\n' > "$tree/app/data/entities/bad.h"
printf '#include "app/utils/date_helpers.h"\n' > "$tree/platform/values/bad.cpp"
out="$("$CHECK" "$tree")"; code=$?
echo "$out"
expect "a wrong include fails the check" $((code == 0))
grep -q '^app/data/services/x/service.cpp:1:.*app/ui/y/widget.h.*app/data/ must not include app/ui/' <<<"$out"
expect "names the data layer including the UI" $?
grep -q '^app/data/entities/bad.h:1:.*app/data/entities/ must not include app/data/database/' <<<"$out"
expect "names an entity including the database, also when indented" $?
grep -q '^platform/values/bad.cpp:1:.*platform/ must not include app/' <<<"$out"
expect "names the platform including the application" $?

if ((failed)); then echo "0 passed, 1 failed"; exit 1; fi
echo "1 passed, 0 failed"
