#pragma once

// What every calendar view renders: layout, selected day, therapist columns, hours, slot length, search
// and the texts of the visible day heads.

#include <optional>

#include <QDebug>
#include <QList>
#include <QMap>
#include <QString>

#include "app/data/entities/therapist.h"
#include "app/data/services/calendar/calendar_view_mode.h"
#include "platform/values/date_time.h"

struct CalendarState {
    CalendarViewMode selectedViewMode = CalendarViewMode::week;
    DateTime selectedDate;
    std::optional<DateTime> selectedDateInPicker;
    // Every active therapist, in the therapist service's order.
    QList<Therapist> therapists;
    // The columns shown.
    QList<Therapist> selectedTherapists;
    // Date key ("2025-03-07") → holiday and note of each visible day that has text.
    QMap<QString, QString> dayNotesByDate;
    int openingHour = 7;
    int closingHour = 18;
    int slotLength = 60;
    int appointmentDurationMinutes = 60;
    QString filterText;
    bool topBarExpanded = false;

    // Therapists compare by their stored fields, so that an updated name or colour re-renders the columns.
    bool operator==(const CalendarState& other) const;
};

QDebug operator<<(QDebug debug, const CalendarState& state);
