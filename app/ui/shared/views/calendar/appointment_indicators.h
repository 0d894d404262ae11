#pragma once

// The small indicators the calendar draws on an appointment's tile, the tile's corner badge and the
// calendar tab's red count. UI-free: the tiles, the navigation badge and the prescription's report lists
// ask the same rules. Who looks matters: signed in as a therapist, only the two hints a therapist acts on
// (missing status, missing report) count as urgent, and appointments of other therapists never do.

#include <optional>

#include <QDate>
#include <QList>
#include <QString>

#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_with_details.h"
#include "platform/time/clock.h"

enum class AppointmentIndicatorIcon {
    missingStatus,
    reportMissing,
    mailNotSent,
    request,
    homeVisit,
    note, // also a blocker's note
    birthday,
    anamnesis,
    documents,
    prescription,
    firstAppointment, // also the only appointment
    lastAppointment,
};

enum class AppointmentIndicatorPriority { critical, normal };

struct AppointmentIndicator {
    AppointmentIndicatorIcon icon = AppointmentIndicatorIcon::note;
    AppointmentIndicatorPriority priority = AppointmentIndicatorPriority::normal;
    QString tooltip;

    friend bool operator==(const AppointmentIndicator&, const AppointmentIndicator&) = default;
};

// How an indicator or a badge is coloured; the painter maps `urgent` to the theme's error colour.
enum class IndicatorTone { normal, urgent, pending };

// The person using the device: a therapist id only when a therapist has unlocked it.
struct IndicatorViewer {
    std::optional<qint64> activeTherapistId;
};

// "Now" for the rules below: a clock stopped at one instant, with the local day it falls on worked out
// once. Every rule of one tile, count or frame reads the same time and only compares instants with it,
// instead of converting "now" to a date per rule. Made on the spot from an instant or a clock.
class IndicatorMoment final : public Clock {
public:
    IndicatorMoment(const DateTime& now); // NOLINT(google-explicit-constructor): callers pass "now"
    IndicatorMoment(const Clock& clock);  // NOLINT(google-explicit-constructor)

    qint64 nowMicros() const override { return now_.microsecondsSinceEpoch(); }
    const DateTime& now() const { return now_; }
    // Before today's local midnight.
    bool isBeforeToday(const DateTime& instant) const { return instant.isBefore(todayStart_); }
    // On today's local date.
    bool isToday(const DateTime& instant) const;

private:
    DateTime now_;
    DateTime todayStart_;
    QDate today_;
};

class AppointmentIndicators {
public:
    // Not cancelled, not deleted, no report yet, and completed or still planned after its end. The rule
    // lives with the prescription's report lists (app/data may not look up into the UI).
    static bool appointmentNeedsReport(const Appointment& appointment, const Clock& clock = Clock::system());

    static QList<AppointmentIndicator> indicatorsFor(const AppointmentWithDetails& details, const IndicatorMoment& now);
    static QList<AppointmentIndicator> visibleIndicatorsFor(const AppointmentWithDetails& details, const IndicatorMoment& now);
    // Ended before today's local midnight.
    static bool isOlderPast(const AppointmentWithDetails& details, const IndicatorMoment& now);
    static bool isTherapistActionIcon(AppointmentIndicatorIcon icon);
    static bool isForeignForActiveTherapist(const AppointmentWithDetails& details, const IndicatorViewer& viewer);
    static bool showsRedBadge(const AppointmentWithDetails& details, const IndicatorMoment& now, const IndicatorViewer& viewer);
    static bool showsIndicatorRed(const AppointmentWithDetails& details, const AppointmentIndicator& indicator,
                                  const IndicatorMoment& now, const IndicatorViewer& viewer);
    static IndicatorTone indicatorToneFor(const AppointmentIndicator& indicator, const AppointmentWithDetails& details,
                                          const IndicatorMoment& now, const IndicatorViewer& viewer);
    static int redIndicatorCount(const AppointmentWithDetails& details, const IndicatorMoment& now,
                                 const IndicatorViewer& viewer);
    // This appointment's share of the calendar tab's badge.
    static int navBadgeRedIndicatorCount(const AppointmentWithDetails& details, const IndicatorMoment& now,
                                         const IndicatorViewer& viewer);
    static int badgeCountOf(const QList<AppointmentIndicator>& indicators, const AppointmentWithDetails& details,
                            const IndicatorMoment& now, const IndicatorViewer& viewer);
    static IndicatorTone badgeToneOf(const QList<AppointmentIndicator>& indicators, const AppointmentWithDetails& details,
                                     const IndicatorMoment& now, const IndicatorViewer& viewer);
};
