#include "app/data/entities/invoice.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <QRegularExpression>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("invoice");

// Euros to cents, rounded half away from zero; none when not finite or beyond the 64-bit range.
std::optional<qint64> eurosToCents(double euros)
{
    const double cents = std::round(euros * 100.0);
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(cents) || cents >= limit || cents < -limit)
        return std::nullopt;
    return qint64(cents);
}

std::optional<qint64> centsFromText(const QString& raw)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString text = QString(raw).replace(u',', u'.').trimmed();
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
        if (error == std::errc() && end == ascii.data() + ascii.size())
            return eurosToCents(euros);
    }
    return std::nullopt;
}

// The money rule on "total_cents"; the legacy euro key "total" also when "total_cents" gives 0.
qint64 totalCentsOf(const Row& row)
{
    const auto valueOf = [&row](const char* key) {
        const auto it = row.find(key);
        return it == row.end() ? Row(nullptr) : *it;
    };
    const qint64 cents = Invoice::parseMoneyToCents(valueOf("total_cents"));
    return cents != 0 ? cents : Invoice::parseMoneyToCents(valueOf("total"));
}

std::optional<QString> serviceDatesOf(const Row& row)
{
    const auto it = row.find("service_dates");
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (it->is_array())
        return it->empty() ? std::nullopt : std::optional<QString>(compactJson(*it));
    const QString text = it->is_string() ? rowString(*it) : textForm(*it);
    return text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

qint64 Invoice::parseMoneyToCents(const Row& value)
{
    if (value.is_null())
        return 0;
    if (isJsonInteger(value)) {
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return 0;
        return value.get<qint64>();
    }
    if (value.is_number_float())
        return eurosToCents(value.get<double>()).value_or(0);
    return centsFromText(value.is_string() ? rowString(value) : textForm(value)).value_or(0);
}

Invoice Invoice::fromJson(const Row& encryptedRow, const Clock& clock)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    Invoice i;
    i.id = rd::lenientInt(row, "id").get();
    i.officeId = rd::lenientInt(row, "office_id").required();
    i.patientId = rd::lenientInt(row, "patient_id").required();
    i.prescriptionId = rd::lenientInt(row, "prescription_id").get();
    i.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(DateTime::now(clock));
    i.publicInvoiceNumber = rd::anyText(row, "public_invoice_number").get();
    i.payerType = rd::anyText(row, "payer_type").orDefault(QStringLiteral("self_pay"));
    i.type = rd::anyText(row, "type").orDefault(QStringLiteral("prescription"));
    i.status = rd::anyText(row, "status").orDefault(QStringLiteral("open"));
    i.currency = rd::anyText(row, "currency").orDefault(QStringLiteral("EUR"));
    i.totalCents = totalCentsOf(row);
    i.notes = rd::anyText(row, "notes").get();
    i.datevExportedAt = rd::lenientTimestamp(row, "datev_exported_at").get();
    i.issuedAt = rd::lenientTimestamp(row, "issued_at").get();
    i.serviceDates = serviceDatesOf(row);
    i.deleted = rd::flagWithDefault(row, "deleted", false);
    return i;
}

Row Invoice::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["patient_id"] = wr::asIs(patientId);
    row["prescription_id"] = wr::asIs(prescriptionId);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["public_invoice_number"] = wr::asIs(publicInvoiceNumber);
    row["payer_type"] = wr::asIs(payerType);
    row["type"] = wr::asIs(type);
    row["status"] = wr::asIs(status);
    row["currency"] = wr::asIs(currency);
    row["total_cents"] = wr::asIs(totalCents);
    row["notes"] = wr::asIs(notes);
    row["datev_exported_at"] = wr::utcTimestamp(datevExportedAt);
    row["issued_at"] = wr::utcTimestamp(issuedAt);
    // A stored text that is no JSON goes back as that text rather than being lost.
    row["service_dates"] = wr::jsonValue(serviceDates);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}

std::optional<QList<DateTime>> Invoice::serviceDateList() const
{
    if (!serviceDates || serviceDates->trimmed().isEmpty())
        return std::nullopt;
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
    if (days.isEmpty())
        return std::nullopt;
    return days;
}

std::optional<QString> Invoice::encodeServiceDates(const QList<DateTime>& dates)
{
    if (dates.isEmpty())
        return std::nullopt;
    Row list = Row::array();
    for (const DateTime& date : dates) {
        list.push_back(rowValue(QStringLiteral("%1-%2-%3")
                                    .arg(date.year(), 4, 10, QLatin1Char('0'))
                                    .arg(date.month(), 2, 10, QLatin1Char('0'))
                                    .arg(date.day(), 2, 10, QLatin1Char('0'))));
    }
    return compactJson(list);
}
