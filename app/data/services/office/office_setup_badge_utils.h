#pragma once

// The practice set-up steps still open, as the office tab's badge and the practice settings count them.

#include <optional>

#include "app/data/entities/office.h"
#include "platform/values/date_time.h"

// The bank account is not connected; false without a practice row.
bool officeBankNeedsConnection(const std::optional<Office>& office);
// The sending e-mail domain is not connected; false without a practice row.
bool officeEmailDomainNeedsConnection(const std::optional<Office>& office);
// How many of the two above are open (0, 1 or 2).
int officeSetupIssueCount(const std::optional<Office>& office);
// A bank connection was started ("pending") less than 48 hours before `now`.
bool isBankConnectionPending(const std::optional<Office>& office, const DateTime& now);
