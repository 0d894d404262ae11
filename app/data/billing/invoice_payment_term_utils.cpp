/*
 * Words the payment deadline, converting to local time before adding the days so that the local
 * calendar decides the date.
 */
#include "app/data/billing/invoice_payment_term_utils.h"

#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

QString formatInvoicePaymentTerm(const DateTime& issuedAt, std::optional<int> paymentDays)
{
    const int days = paymentDays.value_or(7);
    if (days <= 0)
        return u"sofort"_s;
    return u"zahlbar bis "_s + DateTimeFormatting::formattedDate(issuedAt.toLocal().addCalendarDays(days));
}
