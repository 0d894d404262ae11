#pragma once

#include <optional>

#include <QString>

#include "platform/values/row.h"

// One fee position of the fee schedules for non-medical practitioners ("GebüH") and physicians ("GOÄ"),
// with the allowed fee range in cents (a minimum of 0 allows any fee up to the maximum).
struct HeilpraktikerCatalogEntry {
    QString type;
    QString code;
    QString name;
    std::optional<QString> shortName;
    qint64 priceMinCents = 0;
    qint64 priceMaxCents = 0;

    // type + "|" + code: the identity of a position in every list of positions.
    QString key() const { return type + QLatin1Char('|') + code; }

    // "type", "code" and "name" as text (numbers as their text, empty when missing), "short_name" as text
    // or none, both prices as numbers cut to whole cents (0 when missing). Throws FormatError for a price
    // that is not a number.
    static HeilpraktikerCatalogEntry fromJson(const Row& row);

    friend bool operator==(const HeilpraktikerCatalogEntry&, const HeilpraktikerCatalogEntry&) = default;
};

// The key of a position given by its parts.
inline QString heilpraktikerItemKey(const QString& type, const QString& code)
{
    return type + QLatin1Char('|') + code;
}
