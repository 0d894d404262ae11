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

ui="$tree/app/ui"
mkdir -p "$tree/platform/values" "$tree/app/data/entities" "$tree/app/data/services/x" "$tree/app/ui/y" "$tree/app/utils" \
  "$ui/shared/main" "$ui/shared/theme" "$ui/shared/views/errors" "$ui/office/navigation" "$ui/office/screens/x" "$ui/office/main" \
  "$ui/office/session" "$tree/runner" "$tree/backend"
printf '#include <QString>\n#include "platform/values/row.h"\n' > "$tree/platform/values/ok.h"
printf '#include "app/data/crypto/field_crypto.h"\n' > "$tree/app/data/entities/patient.cpp"
printf '#include "app/data/entities/patient.h"\n#include "app/ui/y/widget.h"\n' > "$tree/app/ui/y/screen.cpp"
printf '#include "platform/values/date_time.h"\n' > "$tree/app/utils/date_helpers.cpp"
# Each UI floor includes the floors below it.
printf '#include "app/ui/shared/main/toast_service.h"\n' > "$ui/office/navigation/app_router.cpp"
printf '#include "app/ui/office/navigation/app_router.h"\n' > "$ui/shared/views/errors/view.cpp"
printf '#include "app/ui/shared/views/errors/view.h"\n#include "app/ui/office/navigation/routes.h"\n' \
  > "$ui/office/screens/x/x_screen.cpp"
printf '#include "app/ui/office/screens/x/x_screen.h"\n#include "app/ui/shared/views/errors/view.h"\n' \
  > "$ui/office/main/route_table.cpp"
# The composition includes the session, the runner the application's entry, a backend the contract.
printf '#include "app/ui/office/session/session_actions.h"\n' > "$ui/office/main/app_services.cpp"
printf '#include "app/app_entry.h"\n#include "platform/launch/command_line.h"\n' > "$tree/runner/main.cpp"
printf '#include "platform/backend/local_outbox.h"\n' > "$tree/backend/local_backend.h"
out="$("$CHECK" "$tree")"; code=$?
expect "a tree that keeps the rules passes" $((code != 0))

# One wrong include per rule: the file, its include line, the rule the check names, what the case shows.
wrong=(
  'app/data/services/x/service.cpp|#include "app/ui/y/widget.h"|app/data/ must not include app/ui/|the data layer including the UI'
  'app/data/entities/bad.h|  #  include "app/data/database/app_database.h"|app/data/entities/ must not include app/data/database/|an entity including the database, also when indented'
  'platform/values/bad.cpp|#include "app/utils/date_helpers.h"|platform/ must not include app/|the platform including the application'
  'app/utils/bad.h|#include "app/data/entities/office.h"|app/utils/ must not include app/data/|a helper including an entity'
  'app/ui/office/navigation/bad_screen.cpp|#include "app/ui/office/screens/x/x_screen.h"|app/ui/office/navigation/ must not include app/ui/office/screens/|the router including a screen'
  'app/ui/office/navigation/bad_main.cpp|#include "app/ui/office/main/error_surface.h"|app/ui/office/navigation/ must not include app/ui/office/main/|the router including the composition'
  'app/ui/office/navigation/bad_kit.h|#include "app/ui/shared/views/icons/symbol.h"|app/ui/office/navigation/ must not include app/ui/shared/views/|the router including the kit'
  'app/ui/shared/views/errors/bad_screen.cpp|#include "app/ui/office/screens/x/x_screen.h"|app/ui/shared/ must not include app/ui/office/screens/|the kit including a screen'
  'app/ui/shared/main/bad_main.cpp|#include "app/ui/office/main/app_rebirth.h"|app/ui/shared/ must not include app/ui/office/main/|the shared shell including the composition'
  'app/ui/office/screens/x/bad_main.cpp|#include "app/ui/office/main/onboarding_overlay.h"|app/ui/office/screens/ must not include app/ui/office/main/|a screen including the composition'
  'app/ui/shared/main/bad_kit.cpp|#include "app/ui/shared/views/errors/view.h"|app/ui/shared/main/ must not include app/ui/shared/views/|the shared shell including the kit'
  'app/ui/shared/main/bad_router.h|#include "app/ui/office/navigation/routes.h"|app/ui/shared/main/ must not include app/ui/office/navigation/|the shared shell including the router'
  'app/ui/shared/theme/bad_kit.cpp|#include "app/ui/shared/views/text/base_text.h"|app/ui/shared/theme/ must not include app/ui/shared/views/|the theme including the kit'
  'app/ui/shared/theme/bad_router.cpp|#include "app/ui/office/navigation/app_router.h"|app/ui/shared/theme/ must not include app/ui/office/navigation/|the theme including the router'
  'app/ui/shared/main/bad_session.cpp|#include "app/ui/office/session/session_actions.h"|app/ui/shared/main/ must not include app/ui/office/session/|the shared shell including the session'
  'app/ui/shared/theme/bad_session.h|#include "app/ui/office/session/session_listener.h"|app/ui/shared/theme/ must not include app/ui/office/session/|the theme including the session'
  'app/ui/office/session/bad_main.cpp|#include "app/ui/office/main/app_services.h"|app/ui/office/session/ must not include app/ui/office/main/|the session including the composition'
  'app/ui/office/screens/x/bad_backend.cpp|#include "backend/local_backend.h"|app/ui/office/screens/ must not include backend/|a screen including the embedded backend'
  'app/ui/shared/theme/bad_entity.cpp|#include "app/data/entities/gender_type.h"|app/ui/shared/theme/ must not include app/data/|the theme including an entity'
  'runner/bad_data.cpp|#include "app/data/di/app_environment.h"|runner/ must not include app/data/|the runner including the data layer'
  'runner/bad_backend.cpp|#include "backend/postgres/pg_setup_command.h"|runner/ must not include backend/|the runner including a backend'
)
for row in "${wrong[@]}"; do
  IFS='|' read -r file line _ _ <<<"$row"
  printf '%s\n' "$line" > "$tree/$file"
done
out="$("$CHECK" "$tree")"; code=$?
echo "$out"
expect "a wrong include fails the check" $((code == 0))
for row in "${wrong[@]}"; do
  IFS='|' read -r file line rule name <<<"$row"
  grep -qF "$file:1:$line  <- $rule" <<<"$out"
  expect "names $name" $?
done
[[ "$(grep -c 'must not include' <<<"$out")" == "${#wrong[@]}" ]]
expect "names each wrong include once and nothing else" $?

if ((failed)); then echo "0 passed, 1 failed"; exit 1; fi
echo "1 passed, 0 failed"
