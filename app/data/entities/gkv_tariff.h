#pragma once

#include <optional>

#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One price position of the statutory remedies tariff (backend table "gkv_tariff"; not encrypted),
// imported from the billing centre's master data. Region codes are kept as the data carries them.
struct GkvTariff {
    std::optional<qint64> id;
    qint64 officeId = 0;
    QString positionNumber;
    std::optional<QString> insurerIk; // null for a price not tied to one insurer
    std::optional<QString> region;
    std::optional<QString> description;
    qint64 priceCents = 0;
    bool coPaymentApplicable = true;
    std::optional<DateTime> validFrom;
    bool deleted = false;

    // Throws RowReadError for values of the wrong kind (price_cents must be a JSON integer).
    static GkvTariff fromJson(const Row& row);
    // Keys in field order, "id" included.
    Row toJson() const;
};
