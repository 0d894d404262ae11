/*
 * Converts invoices to and from encrypted backend rows, with rules of its own for money and
 * service dates. Amounts end up as whole cents whichever form they arrive in, and service dates
 * are held as JSON text that is decoded only on request. fromJson runs the column list, which
 * calls totalCentsOf and serviceDatesOf for those two columns; serviceDateList and
 * encodeServiceDates then translate between the text and a list of days.
 */
#include "app/data/entities/invoice.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <QRegularExpression>

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

namespace {


// Euros to cents, rounded half away from zero; none when not finite or beyond the 64-bit range.
std::optional<qint64> eurosToCents(double euros)
{
    const double cents = std::round(euros * 100.0);
    constexpr double limit = 9223372036854775808.0; // 2^63
    // 2^63 is exact as a double but one more than the largest qint64, hence >= above; -2^63 itself
    // still fits, hence < below. Without this check the cast would be undefined for such values.
    if (!std::isfinite(cents) || cents >= limit || cents < -limit)
        return std::nullopt;
    return qint64(cents);
}

// The notation decides the unit: digits alone are cents, anything with a decimal point, comma or
// exponent is euros. So "1250" and "12,50" both give 1250, while "12" gives 12.
std::optional<qint64> centsFromText(const QString& raw)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString text = QString(raw).replace(u',', u'.').trimmed();
    // Must be tried before the decimal pattern, which matches plain digits as well and would read
    // them as euros. Digits too long for 64 bits do fall through to it, but eurosToCents then
    // rejects them as out of range.
    if (whole.match(text).hasMatch()) {
        bool ok = false;
        const qint64 cents = text.toLongLong(&ok);
        if (ok)
            return cents;
    }
    // Only plain decimal notation: "NaN" or "Infinity" are no amount.
    if (decimal.match(text).hasMatch()) {
        // from_chars ignores the process locale and takes no "+"; out-of-range values are no amount.
        const std::string ascii = text.startsWith(u'+') ? text.mid(1).toStdString() : text.toStdString();
        double euros = 0;
        const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), euros);
        // Catches amounts that fit the pattern but not a double, such as "1e999".
        if (error == std::errc() && end == ascii.data() + ascii.size())
            return eurosToCents(euros);
    }
    return std::nullopt;
}

// Rules of this table's own. The money rule on "total_cents"; the legacy euro key "total" also when
// "total_cents" gives 0.
qint64 totalCentsOf(const Row& row, const char* key)
{
    // A missing key becomes null, which parseMoneyToCents counts as 0, so absent and zero totals
    // are treated alike.
    const auto valueOf = [&row](const char* key) {
        const auto it = row.find(key);
        return it == row.end() ? Row(nullptr) : *it;
    };
    const qint64 cents = Invoice::parseMoneyToCents(valueOf(key));
    // With "total_cents" absent and "total" 49.9 the result is 4990.
    return cents != 0 ? cents : Invoice::parseMoneyToCents(valueOf("total"));
}

// The service dates as JSON text from a list or a text; an empty list or blank text is none.
std::optional<QString> serviceDatesOf(const Row& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    // An array is stored as its compact JSON text, so the field has one form whether the row held
    // a list or a text.
    if (it->is_array())
        return it->empty() ? std::nullopt : std::optional<QString>(compactJson(*it));
    const QString text = it->is_string() ? rowString(*it) : textForm(*it);
    return text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// The JSON kind sets the unit: the integer 12 is 12 cents, the float 12.5 is 1250 cents. Null,
// unreadable and out-of-range values all give 0, so a caller cannot tell them from a real zero.
qint64 Invoice::parseMoneyToCents(const Row& value)
{
    if (value.is_null())
        return 0;
    if (isJsonInteger(value)) {
        // An unsigned value above the signed maximum would turn negative in the conversion below.
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return 0;
        return value.get<qint64>();
    }
    if (value.is_number_float())
        return eurosToCents(value.get<double>()).value_or(0);
    return centsFromText(value.is_string() ? rowString(value) : textForm(value)).value_or(0);
}

template<>
const TableSpec<Invoice>& tableOf<Invoice>()
{
    // The texts have fallbacks, such as "open" for status, but office_id and patient_id are
    // required. created_at takes the clock's time when it is absent or unreadable, whereas
    // issued_at and datev_exported_at have no fallback, so an invoice not yet issued or exported
    // is not given a date.
    static const TableSpec<Invoice> description{QStringLiteral("invoice"), {
        col(&Invoice::id, "id", u"id", ReadAs::lenientInt),
        col(&Invoice::officeId, "office_id", u"office_id", ReadAs::lenientInt.required()),
        col(&Invoice::patientId, "patient_id", u"patient_id", ReadAs::lenientInt.required()),
        col(&Invoice::prescriptionId, "prescription_id", u"prescription_id", ReadAs::lenientInt),
        col(&Invoice::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&Invoice::publicInvoiceNumber, "public_invoice_number", u"public_invoice_number", ReadAs::anyText),
        col(&Invoice::payerType, "payer_type", u"payer_type", ReadAs::anyText.orText(u"self_pay")),
        col(&Invoice::type, "type", u"type", ReadAs::anyText.orText(u"prescription")),
        col(&Invoice::status, "status", u"status", ReadAs::anyText.orText(u"open")),
        col(&Invoice::currency, "currency", u"currency", ReadAs::anyText.orText(u"EUR")),
        col(&Invoice::totalCents, "total_cents", u"total_cents", ReadAs::own(totalCentsOf)),
        col(&Invoice::notes, "notes", u"notes", ReadAs::anyText),
        col(&Invoice::datevExportedAt, "datev_exported_at", u"datev_exported_at", ReadAs::lenientTimestamp, WriteAs::utcTimestamp),
        col(&Invoice::issuedAt, "issued_at", u"issued_at", ReadAs::lenientTimestamp, WriteAs::utcTimestamp),
        col(&Invoice::serviceDates, "service_dates", u"service_dates", ReadAs::own(serviceDatesOf), WriteAs::jsonValue),
        col(&Invoice::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

Invoice Invoice::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<Invoice>().fromJson(row, clock);
}

Row Invoice::toJson() const
{
    return tableOf<Invoice>().toJson(*this);
}

// Gives none for absent, blank or malformed text and for anything but a JSON array. Single
// unreadable entries are skipped, so the result may be shorter than the stored list.
std::optional<QList<DateTime>> Invoice::serviceDateList() const
{
    if (!serviceDates || serviceDates->trimmed().isEmpty())
        return std::nullopt;
    // With exceptions off, malformed JSON comes back as a discarded value, which the next check
    // turns into none.
    const Row decoded = Row::parse(serviceDates->toStdString(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_discarded() || !decoded.is_array())
        return std::nullopt;
    QList<DateTime> days;
    for (const Row& element : decoded) {
        const std::optional<DateTime> parsed = DateTime::tryParse(textForm(element));
        if (!parsed)
            continue;
        // The day as written: "2024-03-05T23:30:00Z" is 5 March in every zone.
        days.append(DateTime::local(parsed->year(), parsed->month(), parsed->day()));
    }
    // A returned list therefore holds at least one day, even if every stored entry was unreadable.
    if (days.isEmpty())
        return std::nullopt;
    return days;
}

// Counterpart of serviceDateList: writes calendar days only, dropping the time, and gives none for
// an empty list, just as reading does.
std::optional<QString> Invoice::encodeServiceDates(const QList<DateTime>& dates)
{
    if (dates.isEmpty())
        return std::nullopt;
    Row list = Row::array();
    for (const DateTime& date : dates) {
        // Zero padding keeps the ISO form: 5 March 2024 becomes "2024-03-05", not "2024-3-5".
        list.push_back(rowValue(QStringLiteral("%1-%2-%3")
                                    .arg(date.year(), 4, 10, QLatin1Char('0'))
                                    .arg(date.month(), 2, 10, QLatin1Char('0'))
                                    .arg(date.day(), 2, 10, QLatin1Char('0'))));
    }
    return compactJson(list);
}
