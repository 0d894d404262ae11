/*
 * Awaits the injected removal of a booked waitlist entry and reports only success; a missing id, a
 * missing callback or a false result ends it silently.
 */
#include "app/ui/office/screens/shared/waitlist_entry_deletion.h"

#include "app/data/services/notify/toast_service.h"

QCoro::Task<void> deleteWaitlistEntryAfterBooking(std::optional<qint64> entryId, WaitlistEntryDeletion deletion)
{
    if (!entryId || !deletion.remove)
        co_return;
    const bool ok = co_await deletion.remove(*entryId);
    if (ok && deletion.toasts)
        deletion.toasts->logInfo(deletion.context ? deletion.context() : nullptr, QStringLiteral("Warteeintrag gelöscht."));
}
