/*
 * Removes a waitlist entry in two steps, where only the first decides the result.
 */
#include "app/data/services/waitlist/waitlist_entry_removal.h"

#include "app/data/services/universal/base_universal_service.h"
#include "platform/log/dev_log.h"

QCoro::Task<bool> removeWaitlistEntry(BaseUniversalService& entities, BaseDao<WaitlistEntry>& dao, qint64 id)
{
    const bool ok = co_await entities.remove<WaitlistEntry>(id);
    // Without the backend's consent the local row stays, so both sides still agree.
    if (!ok)
        co_return false;
    try {
        co_await dao.deleteById(id);
    } catch (...) {
        devLog(QStringLiteral("⚠️ Warteeintrag %1 lokal nicht entfernt").arg(id));
    }
    co_return true;
}
