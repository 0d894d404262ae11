#pragma once

// What an appointment tile shows for the room it gets, its names, its status part and its edge resize.
// UI-free: the painted tile asks these rules, and they are tested without a display.

#include <optional>

#include <QSet>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "platform/time/clock.h"
#include "platform/values/date_time_range.h"

enum class AppointmentViewSize { xs, s, m, l };

// `short` is a C++ keyword, so that variant is `shortName`.
enum class AppointmentNameVariant { full, shortName, initials, initialsStacked };

namespace tile_rules {

// From the width the column gives the tile.
AppointmentViewSize viewSizeFor(double width);
// 1 below 52 px, else 2.
int nameLinesFor(double height);
AppointmentNameVariant nameVariantFor(AppointmentViewSize size);

QString nameText(const Patient& patient, AppointmentNameVariant variant);

// The time line of an `l` or `m` tile for its content area, or empty when it does not fit.
QString timeRangeText(AppointmentViewSize size, const Appointment& appointment, double contentWidth,
                      double contentHeight);
// The blocker's label: its trimmed note, or "Freier Termin".
QString blockerLabel(const Appointment& appointment);
// The blocker's time line for its content area, or empty.
QString blockerTimeRangeText(const Appointment& appointment, double contentWidth, double contentHeight);
// Lines of the blocker's label (0 = hidden, below 18 px).
int blockerLabelLines(double contentHeight);

bool showsStatusCircle(const AppointmentWithDetails& details, bool hasStatusTap);

enum class StatusTone { white, onPrimary, transparent };
struct StatusLook {
    StatusTone tone = StatusTone::transparent;
    QString tooltip;
};
StatusLook statusLook(const AppointmentWithDetails& details, const QSet<qint64>& billedPrescriptionIds,
                      bool hasStatusTap, const Clock& clock = Clock::system());

// Edge resize: which edge, the summed pointer movement, and the snapped delta it gives.
enum class ResizeEdge { top, bottom };
struct ResizeLimits {
    double heightPerMinute = 1;
    int snapMinutes = 15;
    std::optional<DateTime> earliestStart;
    std::optional<DateTime> latestEnd;
};
// The snapped delta in minutes, inside the bounds (0 when the bounds cross, or the scale is not above 0).
int resizeDeltaMinutes(ResizeEdge edge, double movement, const Appointment& appointment, const ResizeLimits& limits);
// The new range of a finished resize, or nothing when no callback is due (delta 0, empty range).
std::optional<std::pair<DateTime, DateTime>> resizedRange(ResizeEdge edge, int deltaMinutes, const Appointment& appointment);
// The same for a bare range (the planner's planned slots).
int resizeDeltaMinutes(ResizeEdge edge, double movement, const DateTimeRange& range, const ResizeLimits& limits);
std::optional<DateTimeRange> resizedRange(ResizeEdge edge, int deltaMinutes, const DateTimeRange& range);

} // namespace tile_rules
