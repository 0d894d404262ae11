/*
 * Works out the cancellation fee in cents from the practice's settings and builds the matching
 * invoice line text. The percentage mode takes its base from estimatedAppointmentRevenueCents, so
 * the same price choice applies as in the small-business estimate.
 */
#include "app/data/billing/no_show_fee_utils.h"

#include <limits>

#include "app/data/billing/small_business.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

QString noShowInvoiceItemDescription(const DateTime& appointmentStart)
{
    return u"Ausfallhonorar für den Termin am "_s + DateTimeFormatting::formattedDate(appointmentStart);
}

std::optional<qint64> noShowFeeCentsForAppointment(const AppointmentWithDetails& appointment,
                                                   const std::optional<QString>& insuranceType, const Office* office)
{
    // A practice without a mode set charges nothing.
    if (!office || !office->noShowFeeMode)
        return std::nullopt;
    const QString& mode = *office->noShowFeeMode;
    if (mode == u"fixed") {
        // An unset amount counts as 0, and a fee of 0 or less becomes none, so callers get either
        // nothing or a positive amount.
        const qint64 fee = office->noShowFeeCents.value_or(0);
        return fee > 0 ? std::optional<qint64>(fee) : std::nullopt;
    }
    if (mode == u"percent") {
        const qint64 percent = office->noShowFeePercent.value_or(0);
        if (percent <= 0)
            return std::nullopt;
        const qint64 revenue = estimatedAppointmentRevenueCents(appointment, insuranceType);
        if (revenue <= 0)
            return std::nullopt;
        // Both are positive: adding half the divisor rounds halves up, in 128 bits against overflow.
        const __int128 fee = (__int128(revenue) * percent + 50) / 100;
        // A small base can round to 0: 1 cent at 10 percent gives (10 + 50) / 100 = 0, hence none.
        // The upper check must come before the narrowing to qint64 below.
        if (fee <= 0 || fee > std::numeric_limits<qint64>::max())
            return std::nullopt;
        return qint64(fee);
    }
    return std::nullopt;
}
