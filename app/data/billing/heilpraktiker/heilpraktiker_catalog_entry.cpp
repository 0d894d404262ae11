/*
 * Builds a catalogue position from one JSON row; a missing or null field becomes empty text or 0,
 * while a price that is no number throws FormatError.
 */
#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_entry.h"

#include <cmath>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

QString textOf(const Row& row, const char* key)
{
    // A row that is no object reads like one lacking the key, which gives an entry with empty type
    // and code that mergeWithDefaults drops.
    const Row value = row.is_object() ? row.value(key, Row()) : Row();
    if (value.is_null())
        return {};
    if (value.is_string())
        return rowString(value);
    // Codes such as 39.13 may arrive as numbers.
    return textForm(value);
}

qint64 centsOf(const Row& row, const char* key)
{
    const Row value = row.is_object() ? row.value(key, Row()) : Row();
    if (value.is_null())
        return 0;
    if (value.is_number_integer())
        return value.get<qint64>();
    // Cuts toward zero instead of rounding: 1999.9 becomes 1999.
    if (value.is_number())
        return qint64(std::trunc(value.get<double>()));
    throw FormatError(u"Preis ist keine Zahl: "_s + QString::fromLatin1(key));
}

} // namespace

HeilpraktikerCatalogEntry HeilpraktikerCatalogEntry::fromJson(const Row& row)
{
    HeilpraktikerCatalogEntry entry;
    entry.type = textOf(row, "type");
    entry.code = textOf(row, "code");
    entry.name = textOf(row, "name");
    // Null leaves shortName unset, while an empty string still sets it.
    if (row.is_object() && row.contains("short_name") && !row["short_name"].is_null())
        entry.shortName = textOf(row, "short_name");
    entry.priceMinCents = centsOf(row, "price_min_cents");
    entry.priceMaxCents = centsOf(row, "price_max_cents");
    return entry;
}
