/*
 * Compares the status after trimming and lower-casing: " CONNECTED " passes, "not connected"
 * fails.
 */
#include "app/data/billing/auto_reminder_gate.h"

using namespace Qt::StringLiterals;

bool officeBankAccountConnected(const Office* office)
{
    return office && office->bankConnectionStatus
           && office->bankConnectionStatus->trimmed().toLower() == u"connected"_s;
}
