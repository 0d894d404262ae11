/*
 * Computes the patient's share of a prescription and converts the collection attempts between
 * their structure and the JSON text of the column. encodeCoPaymentAttempts() and
 * parseCoPaymentAttempts() go element by element through toJson() and fromJson(), which both cut a
 * date down to local midnight, so a stored day reads back as the same day. The functions keep no
 * state, and unreadable stored text leads to an empty or shorter list instead of an error.
 */
#include "app/data/billing/gkv/gkv_co_payment.h"

#include <algorithm>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

// A total of 8455 gives a tenth of 846 and a share of 1846 cents. A total of 1000 would give 1100
// and is capped at 1000.
qint64 GkvCoPayment::forPrescription(bool exempt, bool minor, qint64 totalCents)
{
    if (exempt || minor)
        return 0;
    const qint64 total = std::max<qint64>(totalCents, 0);
    // A tenth, to the cent, halves up (the total is never negative here).
    const qint64 tenth = total / 10 + (total % 10 >= 5 ? 1 : 0);
    return std::min(total, tenth + 1000);
}

bool GkvCoPayment::isMinorAt(const std::optional<DateTime>& birthDate, const DateTime& referenceDate)
{
    if (!birthDate)
        return false;
    // One calendar conversion per value: the billing asks this for every prescription.
    const QDate born = birthDate->toQDate();
    const QDate on = referenceDate.toQDate();
    int age = on.year() - born.year();
    // The birthday of the reference year is still to come: born 10 May 2007, 9 May 2025 counts 17
    // and 10 May 2025 counts 18.
    if (on.month() < born.month() || (on.month() == born.month() && on.day() < born.day()))
        --age;
    return age < 18;
}

DateTime GkvCoPayment::paymentDeadline(const DateTime& requestSentAt)
{
    return requestSentAt.toLocal().addCalendarDays(14);
}

Row GkvCoPaymentAttempt::toJson() const
{
    const DateTime midnight = DateTime::local(date.year(), date.month(), date.day());
    return Row{{"date", midnight.toIso8601String().toStdString()}, {"note", note.toStdString()}};
}

std::optional<GkvCoPaymentAttempt> GkvCoPaymentAttempt::fromJson(const Row& value)
{
    if (!value.is_object())
        return std::nullopt;
    const Row date = value.value("date", Row());
    // A missing key and an explicit null both become empty text; a value that is no string is
    // tried in its text form.
    const QString dateText = date.is_null() ? QString() : date.is_string() ? rowString(date) : textForm(date);
    const std::optional<DateTime> parsed = DateTime::tryParse(dateText);
    if (!parsed)
        return std::nullopt;
    const Row note = value.value("note", Row());
    GkvCoPaymentAttempt attempt;
    attempt.date = DateTime::local(parsed->year(), parsed->month(), parsed->day());
    attempt.note = note.is_null() ? QString() : note.is_string() ? rowString(note) : textForm(note);
    return attempt;
}

std::vector<GkvCoPaymentAttempt> parseCoPaymentAttempts(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return {};
    // With exceptions off, broken JSON comes back as a discarded value, which the next check turns
    // into an empty list.
    const Row decoded = Row::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_discarded() || !decoded.is_array())
        return {};
    std::vector<GkvCoPaymentAttempt> attempts;
    for (const Row& element : decoded) {
        if (std::optional<GkvCoPaymentAttempt> attempt = GkvCoPaymentAttempt::fromJson(element))
            attempts.push_back(std::move(*attempt));
    }
    return attempts;
}

QString encodeCoPaymentAttempts(const std::vector<GkvCoPaymentAttempt>& attempts)
{
    // Started as an array so that no attempts encode as "[]" and not as null.
    Row list = Row::array();
    for (const GkvCoPaymentAttempt& attempt : attempts)
        list.push_back(attempt.toJson());
    return compactJson(list);
}

QString nextCoPaymentReceiptNumber(qint64 prescriptionId, const std::optional<QString>& currentReceiptNumber)
{
    static const QRegularExpression runningNumber(u"-([0-9]+)$"_s);
    // Trimmed because the pattern is anchored at the end, where a trailing blank would hide the
    // number.
    const QString current = currentReceiptNumber.value_or(QString()).trimmed();
    quint64 number = 0;
    if (const QRegularExpressionMatch match = runningNumber.match(current); match.hasMatch()) {
        bool ok = false;
        const qint64 parsed = match.captured(1).toLongLong(&ok);
        // Digits too long for qint64 restart the count at 1. The unsigned type leaves room for the
        // plus one after the largest qint64.
        number = ok ? quint64(parsed) : 0;
    }
    return u"Z"_s + QString::number(prescriptionId) + u'-' + QString::number(number + 1);
}
