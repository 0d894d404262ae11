#pragma once

#include <optional>

#include <QString>

#include "platform/values/row.h"

// One fee position of a non-medical practitioner's service booked on an appointment (backend table
// "appointment_heilpraktiker_item", child rows by appointment_id), with its own copy of code, name and
// price. No encrypted columns, no copyWith.
struct AppointmentHeilpraktikerItem {
    std::optional<qint64> id;
    qint64 appointmentId = 0;
    qint64 officeId = 0;
    QString type;
    QString code;
    QString name;
    qint64 priceCents = 0;
    bool isAnalog = false;
    qint64 sortOrder = 0;
    bool deleted = false;

    // Ids, price and order read as integers or integer texts; a price or order that is neither reads as 0.
    // Throws RowReadError when appointment_id or office_id is missing or no integer, or a flag is no
    // boolean.
    static AppointmentHeilpraktikerItem fromJson(const Row& row);
    Row toJson() const;
};
