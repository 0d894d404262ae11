/*
 * Stores the reminder settings and the DATEV numbers through the functions handed in and tells the
 * user the outcome in a toast. Both coroutines collect the outcome in a local failure text, where
 * empty means stored, so nothing is thrown on to the caller.
 */
#include "app/ui/office/screens/invoice/invoice_view_model.h"

#include "app/data/services/office/office_service.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

QCoro::Task<void> InvoiceViewModel::saveAutoReminderSettings(AutoReminderSettingsUpdate settings)
{
    const LifeGuard::Token alive = lifeToken();
    QString failure;
    try {
        bool stored = false;
        if (dependencies_.updateAutoReminderSettings) {
            QCoro::Task<bool> writing = dependencies_.updateAutoReminderSettings(std::move(settings));
            stored = co_await writing;
        }
        // A missing update function ends here as well: stored then keeps its false and the user
        // sees the error toast.
        if (!stored)
            failure = u"nothing was stored"_s;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!failure.isEmpty())
        devLog(u"❌ Failed to save auto-reminder settings: "_s + failure);
    // The view model may be gone after the wait. Up to here just locals are read; the toast
    // service and the dialog parent are members, so they come after this check.
    if (!alive)
        co_return;
    if (failure.isEmpty())
        toastService().logInfo(dialogParent(), u"Einstellungen gespeichert."_s);
    else
        toastService().logError(dialogParent(), u"Einstellungen konnten nicht gespeichert werden."_s);
}

QCoro::Task<void> InvoiceViewModel::saveDatevNumbers(DatevNumbersUpdate numbers)
{
    const LifeGuard::Token alive = lifeToken();
    QString failure;
    try {
        bool stored = false;
        if (dependencies_.updateDatevNumbers) {
            QCoro::Task<bool> writing = dependencies_.updateDatevNumbers(numbers);
            stored = co_await writing;
        }
        // False without an exception counts as a failure too.
        if (!stored)
            failure = u"nothing was stored"_s;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!failure.isEmpty())
        devLog(u"❌ Failed to save DATEV numbers: "_s + failure);
    if (!alive)
        co_return;
    if (failure.isEmpty())
        toastService().logInfo(dialogParent(), u"DATEV-Nummern gespeichert."_s);
    else
        toastService().logError(dialogParent(), u"DATEV-Nummern konnten nicht gespeichert werden."_s);
}
