/*
 * Converts between a series' appointment count and its enumerator, which sits one below the count.
 */
#include "app/data/entities/appointments_amount.h"

int count(AppointmentsAmount amount)
{
    return int(amount) + 1;
}

std::optional<AppointmentsAmount> appointmentsAmountFromCount(qint64 count)
{
    if (count <= 0)
        return std::nullopt;
    if (count >= 20)
        return AppointmentsAmount::twentyTimes;
    // Only 1 to 19 arrive here; 12 becomes 11, twelveTimes.
    return AppointmentsAmount(count - 1);
}

QString label(AppointmentsAmount amount)
{
    const int n = count(amount);
    return n == 1 ? QStringLiteral("1 Termin") : QStringLiteral("%1 Termine").arg(n);
}
