#pragma once

// The payment-term line of an invoice.

#include <optional>

#include <QString>

#include "platform/values/date_time.h"

// "sofort" for 0 or fewer days, else "zahlbar bis " + the local calendar date `paymentDays` days after the
// issue (7 when none), "dd.MM.yyyy". Calendar days, not 24-hour steps, which would end a day early across
// the autumn clock change.
QString formatInvoicePaymentTerm(const DateTime& issuedAt, std::optional<int> paymentDays);
