#pragma once

#include <vector>

#include "app/data/database/skarn/migration.h"

// The schema steps from version 39 to 127, one per version (39->40 ... 126->127), in ascending order.
//
// Older releases left files in odd states, so the steps are forgiving where they can be: a single
// column addition ignores failure (the column may exist already), and from version 82 on most steps end
// by reconciling all 38 tables with their current definitions (which also creates the indexes; 126->127
// adds the first one). Table creations, the creation of all tables at 72->73, the onboarding fix at
// 80->81, the index creation and the reconciliation itself pass their failure on, which stops the chain
// and the opening.
const std::vector<Migration>& appMigrations();

