#pragma once

#include <optional>

#include <QString>

#include "platform/values/row.h"

// A named block of fee positions a non-medical practitioner bills together (backend table
// "heilpraktiker_service_block"; not encrypted); its positions are HeilpraktikerServiceBlockItem rows.
struct HeilpraktikerServiceBlock {
    std::optional<qint64> id;
    QString name;
    qint64 officeId = 0;
    bool deleted = false;

    // Throws RowReadError without name or office_id, or on a value of the wrong kind.
    static HeilpraktikerServiceBlock fromJson(const Row& row);
    // Keys in field order, "id" included.
    Row toJson() const;
    // The block renamed; everything else unchanged.
    HeilpraktikerServiceBlock copyWith(const QString& newName) const;
};
