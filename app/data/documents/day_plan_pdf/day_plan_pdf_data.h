#pragma once

// What a printed day plan shows, built from the calendar's day: one column per selected therapist with the
// tiles of that therapist's appointments and blocked slots, the working time without the absences, the
// absences inside the working time and the practice's meetings of the day, and the time window the grid
// spans. Pure functions of their arguments; every time is whole minutes after the day's local midnight
// (0 to 1440).

#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/office.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "platform/values/date_time.h"

enum class DayPlanEntryKind { appointment, blocker };

struct DayPlanSpan {
    int start = 0;
    int end = 0;

    bool operator==(const DayPlanSpan&) const = default;
};

struct DayPlanLabeledSpan {
    DayPlanSpan span;
    QString label;

    bool operator==(const DayPlanLabeledSpan&) const = default;
};

// One tile.
struct DayPlanEntry {
    DayPlanEntryKind kind = DayPlanEntryKind::appointment;
    DayPlanSpan span;
    // "09:00 – 09:30"
    QString timeLabel;
    QString title;
    // For narrow or low tiles.
    QString shortTitle;
    // Empty for blockers.
    QString treatments;
    QString room;
    // Empty for blockers.
    QString statusLabel;
    // Ended before the plan was made.
    bool isPast = false;
    bool isHomeVisit = false;
    // Inside its overlap cluster.
    int lane = 0;
    int laneCount = 1;

    bool operator==(const DayPlanEntry&) const = default;
};

// One therapist.
struct DayPlanColumn {
    QString name;
    QString shortName;
    // Tile colour and its darker partner (ARGB).
    QRgb color = 0;
    QRgb darkColor = 0;
    // The day's working time without the absences, by start.
    QList<DayPlanSpan> workingSpans;
    // Absence time inside the working time, with its reason.
    QList<DayPlanLabeledSpan> absences;
    // By start, with their lanes.
    QList<DayPlanEntry> entries;

    bool operator==(const DayPlanColumn&) const = default;
};

struct DayPlanPdfData {
    Office office;
    // Already embeddable.
    std::optional<QByteArray> logoBytes;
    DateTime date;
    // Printed as the plan's "Stand:".
    DateTime createdAt;
    // In the given therapist order.
    QList<DayPlanColumn> columns;
    // The whole practice's, by start.
    QList<DayPlanLabeledSpan> meetings;
    int windowStart = 480;
    int windowEnd = 1080;
    // The calendar's note of the day, trimmed; printed above the grid when not empty.
    QString dayNote;

    int windowMinutes() const { return windowEnd - windowStart; }
    // Appointments over all columns; blockers do not count.
    int appointmentCount() const;
};

// The tile colour of a therapist colour index and its darker partner; the index wraps modulo 10.
QRgb dayPlanColor(qint64 colorIndex);
QRgb dayPlanDarkColor(qint64 colorIndex);

// One column per therapist, in their order, with the therapist's appointments that are neither deleted nor
// cancelled; appointments of other therapists are left out. `now` decides which tiles lie in the past.
QList<DayPlanColumn> buildDayPlanColumns(const std::vector<AppointmentWithDetails>& appointments, const DateTime& date,
                                         const DateTime& now, SchedulingMode schedulingMode,
                                         const std::vector<TherapistWithDetails>& therapists);

// The meetings on the date's weekday that exist by that day, each once however many therapists share it.
QList<DayPlanLabeledSpan> buildDayPlanMeetings(const DateTime& date, const std::vector<TherapistWithDetails>& therapists);

// Whole hours around everything shown, at least four of them; 08:00 to 18:00 for an empty plan.
std::pair<int, int> dayPlanTimeWindow(const QList<DayPlanColumn>& columns, const QList<DayPlanLabeledSpan>& meetings);

struct DayPlanPdfInput {
    std::vector<AppointmentWithDetails> appointments;
    DateTime createdAt;
    DateTime date;
    std::optional<QByteArray> logoBytes;
    Office office;
    SchedulingMode schedulingMode = SchedulingMode::fixed;
    std::vector<TherapistWithDetails> therapists;
    QString dayNote;
};

DayPlanPdfData buildDayPlanPdfData(const DayPlanPdfInput& input);
