#pragma once

#include <optional>

#include <QHashFunctions>
#include <QtGlobal>

#include "app/data/entities/calendar_entry_type.h"

// The payload the appointment planner attaches to each entry of its calendar preview, taken unchanged from
// the entry it stands for. Unlike the entities it compares by value.
struct PreviewCalendarEvent {
    std::optional<qint64> therapist;
    CalendarEntryType type = CalendarEntryType::therapistBlocked;
    std::optional<qint64> prescriptionId;

    friend bool operator==(const PreviewCalendarEvent&, const PreviewCalendarEvent&) = default;
};

// Combines therapist, type and prescription id, in this order.
size_t qHash(const PreviewCalendarEvent& event, size_t seed = 0);
