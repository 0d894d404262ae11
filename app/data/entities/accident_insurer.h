#pragma once

#include <optional>

#include <QString>

#include "platform/values/row.h"

// An accident insurer the practice bills (backend table "accident_insurer"). No encrypted columns.
struct AccidentInsurer {
    std::optional<qint64> id;
    qint64 officeId = 0;
    QString name;
    std::optional<QString> ik; // institution code
    std::optional<QString> street;
    std::optional<QString> houseNumber;
    std::optional<QString> zip;
    std::optional<QString> city;
    std::optional<QString> email;
    bool deleted = false;

    // In field order; all keep on null.
    struct Changes {
        std::optional<qint64> officeId;
        std::optional<QString> name;
        std::optional<QString> ik;
        std::optional<QString> street;
        std::optional<QString> houseNumber;
        std::optional<QString> zip;
        std::optional<QString> city;
        std::optional<QString> email;
    };

    // Throws RowReadError without "office_id" or "name", or on a value of the wrong kind.
    static AccidentInsurer fromJson(const Row& row);
    Row toJson() const;
    AccidentInsurer copyWith(const Changes& changes) const;

    // "street houseNumber" and "zip city" from the trimmed, non-empty parts; empty when there are none.
    QString streetLine() const;
    QString cityLine() const;
};
