/*
 * Derives the open set-up steps and the pending state of the bank connection from the practice row
 * alone, without reading or writing anything. A status that is missing counts as not connected.
 */
#include "app/data/services/office/office_setup_badge_utils.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

bool isConnected(const std::optional<QString>& status)
{
    return status && *status == u"connected"_s;
}

} // namespace

bool officeBankNeedsConnection(const std::optional<Office>& office)
{
    return office && !isConnected(office->bankConnectionStatus);
}

bool officeEmailDomainNeedsConnection(const std::optional<Office>& office)
{
    return office && !isConnected(office->emailDomainStatus);
}

int officeSetupIssueCount(const std::optional<Office>& office)
{
    return int(officeBankNeedsConnection(office)) + int(officeEmailDomainNeedsConnection(office));
}

bool isBankConnectionPending(const std::optional<Office>& office, const DateTime& now)
{
    // A missing status also differs from "pending", so it ends here. Exactly 48 hours after the
    // start is no longer pending; a start later than `now` still is.
    if (!office || office->bankConnectionStatus != u"pending"_s || !office->bankConnectionStartedAt)
        return false;
    return now.difference(*office->bankConnectionStartedAt) < std::chrono::hours(48);
}
