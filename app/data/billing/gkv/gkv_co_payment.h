#pragma once

// The statutory co-payment: what a patient pays of a prescription, the failed collection attempts the
// practice records (column `co_payment_attempts`), and the receipt number of a collected co-payment.

#include <optional>
#include <vector>

#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

class GkvCoPayment {
public:
    // A tenth of the total (to the cent, halves away from zero) plus 10.00 €, never more than the total
    // itself; 0 for an exempt or under-age patient and for a total of 0 or less.
    static qint64 forPrescription(bool exempt, bool minor, qint64 totalCents);
    // Under 18 on the reference day; the fields of both values are read as they stand. Someone born on 29
    // February turns 18 on 1 March of a year without one. False without a birth date.
    static bool isMinorAt(const std::optional<DateTime>& birthDate, const DateTime& referenceDate);
    // The end of the payment period a written co-payment request grants: the same local wall-clock time 14
    // calendar days after the request, so a clock change in between does not move it to the day before.
    // Once it has passed, the prescription is billed with co-payment mark 2.
    static DateTime paymentDeadline(const DateTime& requestSentAt);
};

// One failed collection attempt: its day (local midnight) and a note, possibly empty.
struct GkvCoPaymentAttempt {
    DateTime date;
    QString note;

    // {"date":"2025-03-07T00:00:00.000","note":"..."}: the day's local midnight, keys in this order.
    Row toJson() const;
    // None for a value that is no map or whose "date" is missing or no ISO-8601 date or date-time. The day
    // is the parsed value's year, month and day as they stand (the UTC ones for a text ending in "Z"); a
    // note that is no text keeps its text form.
    static std::optional<GkvCoPaymentAttempt> fromJson(const Row& value);
    bool operator==(const GkvCoPaymentAttempt&) const = default;
};

// The attempts of the column, oldest first; none for a missing, blank or unreadable text or one that is no
// JSON list, and malformed elements are dropped.
std::vector<GkvCoPaymentAttempt> parseCoPaymentAttempts(const std::optional<QString>& text);
// The column's text: a compact JSON list of the attempts ("[]" for none).
QString encodeCoPaymentAttempts(const std::vector<GkvCoPaymentAttempt>& attempts);

// "Z" + the prescription id + "-" + the running number after the current one's last hyphen, plus one:
// (1234, none) "Z1234-1", (1234, "Z1234-1") "Z1234-2", (7, "Z3-4") "Z7-5", (7, "ABC") "Z7-1".
QString nextCoPaymentReceiptNumber(qint64 prescriptionId, const std::optional<QString>& currentReceiptNumber);
