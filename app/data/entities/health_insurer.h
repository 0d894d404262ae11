#pragma once

#include <optional>

#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One statutory health insurer (backend table "health_insurer"; not encrypted) from the billing centre's
// master data. Payer-group codes are kept as the data carries them.
struct HealthInsurer {
    std::optional<qint64> id;
    qint64 officeId = 0;
    QString name;
    QString ik;
    std::optional<QString> dataAcceptancePointIk;
    std::optional<QString> vknr;
    std::optional<QString> payerGroup;
    std::optional<DateTime> validFrom;
    std::optional<DateTime> validTo;
    bool deleted = false;

    // Throws RowReadError for values of the wrong kind.
    static HealthInsurer fromJson(const Row& row);
    // Keys in field order, "id" included.
    Row toJson() const;
};
