/*
 * Decides from two row values how a heartbeat treats the sign-out times.
 */
#include "app/data/entities/heartbeat_sign_out_decision.h"

namespace {

bool hasValue(const Row& row, const char* key)
{
    if (!row.is_object())
        return false;
    const auto it = row.find(key);
    return it != row.end() && !it->is_null();
}

} // namespace

HeartbeatSignOutDecision heartbeatSignOutDecision(const std::optional<Row>& row)
{
    // Must come first: it guards the dereferences below, and a completed sign-out wins over a
    // request that is still set.
    if (!row || hasValue(*row, "sign_out_at"))
        return HeartbeatSignOutDecision::clearSignOutFields;
    if (hasValue(*row, "sign_out_requested_at"))
        return HeartbeatSignOutDecision::signOut;
    return HeartbeatSignOutDecision::keepSignOutFields;
}
