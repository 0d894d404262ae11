/*
 * Reads and writes the JSON object that ties an invoice to its appointments and to the other
 * invoice of a cancellation. Decoding is lenient: it parses without exceptions, sends each value
 * through one shared id conversion and leaves out what does not convert. Encoding writes sorted,
 * unique integers, so the same ids and links give the same text whatever order they came in.
 */
#include "app/data/billing/invoice_metadata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/values/row.h"

namespace {

// A number truncated, or a text (or other value's text form) holding a decimal integer.
std::optional<qint64> idOf(const Row& value)
{
    if (value.is_number_integer()) {
        // An unsigned value above 2^63 - 1 would turn negative in the conversion below, so it is
        // no id.
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The largest qint64, 2^63 - 1, has no exact double. The bound is therefore 2^63 itself,
        // excluded at the top, while -2^63 fits and is allowed; casting a double outside this
        // range is undefined.
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (!std::isfinite(number) || number >= limit || number < -limit)
            return std::nullopt;
        return qint64(std::trunc(number));
    }
    bool ok = false;
    const QString text = value.is_string() ? rowString(value) : textForm(value);
    // The whole text must be an integer: " 42 " gives 42, but the text "12.9" gives none although
    // the number 12.9 gives 12.
    const qint64 id = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<qint64> linkOf(const Row& object, const char* key)
{
    const auto it = object.find(key);
    // A missing key, a null and a value that is no id all end as no link.
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return idOf(*it);
}

} // namespace

const InvoiceMetadata& InvoiceMetadata::empty()
{
    static const InvoiceMetadata none;
    return none;
}

InvoiceMetadata decodeInvoiceMetadata(const std::optional<QString>& notes)
{
    if (!notes || notes->trimmed().isEmpty())
        return InvoiceMetadata::empty();
    // Without exceptions, broken JSON comes back as a discarded value, which the next test
    // catches.
    const Row decoded = Row::parse(notes->toStdString(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_discarded() || !decoded.is_object())
        return InvoiceMetadata::empty();

    InvoiceMetadata metadata;
    const auto ids = decoded.find("appointment_ids");
    // Missing or null ids do not end the decoding; the two invoice links are still read.
    if (ids != decoded.end() && !ids->is_null()) {
        // A text such as "1,2" is no list of ids: nothing of the notes is trusted then.
        if (!ids->is_array())
            return InvoiceMetadata::empty();
        for (const Row& element : *ids) {
            if (const std::optional<qint64> id = idOf(element))
                metadata.appointmentIds.append(*id);
        }
    }
    metadata.cancelsInvoiceId = linkOf(decoded, "cancels_invoice_id");
    metadata.cancelledByInvoiceId = linkOf(decoded, "cancelled_by_invoice_id");
    return metadata;
}

InvoiceMetadata decodeInvoiceMetadata(const Invoice& invoice)
{
    return decodeInvoiceMetadata(invoice.notes);
}

QString encodeInvoiceMetadata(const QList<qint64>& appointmentIds, const InvoiceLinks& links)
{
    QList<qint64> ids = appointmentIds;
    std::sort(ids.begin(), ids.end());
    // unique drops only neighbouring duplicates, so the sort has to come first: 15, 11, 15 becomes
    // 11, 15.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // An ordered row keeps the key order the stored form has.
    Row object = Row::object();
    Row list = Row::array();
    for (const qint64 id : ids)
        list.push_back(id);
    object["appointment_ids"] = std::move(list);
    if (links.cancelsInvoiceId)
        object["cancels_invoice_id"] = *links.cancelsInvoiceId;
    if (links.cancelledByInvoiceId)
        object["cancelled_by_invoice_id"] = *links.cancelledByInvoiceId;
    return compactJson(object);
}
