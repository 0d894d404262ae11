/*
 * Decides what an appointment tile shows at its size and what dragging its edges does, in free
 * functions that keep no state. The width picks a view size, which in turn picks the form of the
 * name and of the time, while the height decides how much text fits. For a resize,
 * resizeDeltaMinutes turns pixels into snapped, limited minutes and resizedRange applies them to
 * the range; the overloads for Appointment forward to those for DateTimeRange.
 */
#include "app/ui/shared/views/event/appointment_tile_rules.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace tile_rules {

namespace {

QString initialOf(const QString& name)
{
    return name.isEmpty() ? QString() : name.left(1);
}

int minutesBetween(const DateTime& from, const DateTime& to)
{
    // Cuts towards zero, so 29 min 40 s counts as 29. The result is negative when `to` lies before
    // `from`, which the limit for the top edge relies on.
    return int(std::chrono::duration_cast<std::chrono::minutes>(to.difference(from)).count());
}

QString fullRange(const Appointment& appointment)
{
    return DateTimeFormatting::formattedTime(appointment.start) + u" – "_s + DateTimeFormatting::formattedTime(appointment.end);
}

} // namespace

// Each bound belongs to the larger size: 30 is already s, 50 is m and 70 is l.
AppointmentViewSize viewSizeFor(double width)
{
    if (width < 30)
        return AppointmentViewSize::xs;
    if (width < 50)
        return AppointmentViewSize::s;
    if (width < 70)
        return AppointmentViewSize::m;
    return AppointmentViewSize::l;
}

int nameLinesFor(double height)
{
    return height < 52 ? 1 : 2;
}

AppointmentNameVariant nameVariantFor(AppointmentViewSize size)
{
    switch (size) {
    case AppointmentViewSize::xs:
        return AppointmentNameVariant::initialsStacked;
    case AppointmentViewSize::s:
        return AppointmentNameVariant::initials;
    case AppointmentViewSize::m:
        return AppointmentNameVariant::shortName;
    case AppointmentViewSize::l:
        break;
    }
    // Reached by size l, which leaves the switch through its break.
    return AppointmentNameVariant::full;
}

QString nameText(const Patient& patient, AppointmentNameVariant variant)
{
    const QString first = initialOf(patient.firstName);
    const QString last = initialOf(patient.lastName);
    switch (variant) {
    case AppointmentNameVariant::full:
        return patient.firstName + u' ' + patient.lastName + (patient.deleted ? u" (gelöscht)"_s : QString());
    case AppointmentNameVariant::shortName:
        // "Anna" "Berg" becomes "A. Berg"; without a first name the last name stands alone, with
        // no stray dot. Only the full form marks a deleted patient.
        return first.isEmpty() ? patient.lastName : first + u". "_s + patient.lastName;
    case AppointmentNameVariant::initials:
        return first + last;
    case AppointmentNameVariant::initialsStacked:
        return first + u'\n' + last;
    }
    return {};
}

// Too little height rules out the time at each size. Size l needs more than 60 of content width
// for the full range and does not fall back to the compact one, which belongs to size m; xs and s
// show no time.
QString timeRangeText(AppointmentViewSize size, const Appointment& appointment, double contentWidth,
                      double contentHeight)
{
    if (contentHeight < 46)
        return {};
    if (size == AppointmentViewSize::l)
        return contentWidth > 60 ? fullRange(appointment) : QString();
    if (size == AppointmentViewSize::m)
        return DateTimeFormatting::formattedTimeCompact(appointment.start) + u'–'
            + DateTimeFormatting::formattedTimeCompact(appointment.end);
    return {};
}

QString blockerLabel(const Appointment& appointment)
{
    // A missing note and one of blanks only are treated alike, and both get the default label.
    const QString note = appointment.note.value_or(QString()).trimmed();
    return note.isEmpty() ? u"Freier Termin"_s : note;
}

QString blockerTimeRangeText(const Appointment& appointment, double contentWidth, double contentHeight)
{
    return contentHeight >= 48 && contentWidth > 60 ? fullRange(appointment) : QString();
}

int blockerLabelLines(double contentHeight)
{
    // A height of 17 gives no line, 18 to below 64 gives one, and 64 gives two.
    if (contentHeight < 18)
        return 0;
    return contentHeight >= 64 ? 2 : 1;
}

bool showsStatusCircle(const AppointmentWithDetails& details, bool hasStatusTap)
{
    // A blocker has no circle even when a tap handler exists. Other appointments without a handler
    // show it only for a deleted patient or a recorded outcome.
    if (details.appointment.blocker)
        return false;
    return hasStatusTap || details.patient.deleted || details.appointment.hasRecordedOutcome();
}

// The first matching case wins: deleted patient, billed prescription, then the appointment's own
// status. A completed appointment on a billed prescription therefore shows the billing text,
// without a hint to click.
StatusLook statusLook(const AppointmentWithDetails& details, const QSet<qint64>& billedPrescriptionIds,
                      bool hasStatusTap, const Clock& clock)
{
    const Appointment& appointment = details.appointment;
    if (details.patient.deleted)
        return {StatusTone::white, u"Patient gelöscht"_s};
    if (appointment.prescriptionId && billedPrescriptionIds.contains(*appointment.prescriptionId))
        return {StatusTone::onPrimary, u"Abgerechnet — das Rezept dieses Termins ist abgerechnet"_s};
    const AppointmentStatus status = appointment.appointmentStatus();
    if (status == AppointmentStatus::completed)
        return {StatusTone::onPrimary, hasStatusTap ? u"Stattgefunden · Klicken für nicht stattgefunden"_s : u"Stattgefunden"_s};
    // Both statuses share the tone and the hint; label(status) tells them apart.
    if (status == AppointmentStatus::didNotShowUp || status == AppointmentStatus::canceledLate)
        return {StatusTone::white, label(status) + (hasStatusTap ? u" · Klicken für geplant"_s : QString())};
    // A planned appointment that is already past according to `clock` is shown as lacking its
    // status.
    const QString base = appointment.isPastPlanned(clock) ? u"Status fehlt"_s : u"Geplant"_s;
    return {StatusTone::transparent, base + (hasStatusTap ? u" · Klicken für stattgefunden"_s : QString())};
}

int resizeDeltaMinutes(ResizeEdge edge, double movement, const DateTimeRange& range, const ResizeLimits& limits)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // heights, before the divisions below.
    if (!(limits.heightPerMinute > 0) || limits.snapMinutes <= 0)
        return 0;
    const int snap = limits.snapMinutes;
    // At 2 px per minute and a snap of 15, a movement of 40 px is 1.33 steps and gives 15 minutes;
    // 50 px is 1.67 steps and gives 30.
    const int steps = int(std::lround(movement / limits.heightPerMinute / snap));
    const int delta = steps * snap;
    const int duration = minutesBetween(range.start, range.end);
    int lower = 0;
    int upper = 0;
    if (edge == ResizeEdge::bottom) {
        // At least one snap step must remain: 60 minutes with a snap of 15 can lose up to 45.
        // Without a latest end, the edge may move out by 1440 minutes, a full day.
        lower = snap - duration;
        upper = limits.latestEnd ? minutesBetween(range.end, *limits.latestEnd) : 1440;
    } else {
        // Upwards is negative here: a start at 9:00 with an earliest start of 8:00 gives -60.
        lower = limits.earliestStart ? minutesBetween(range.start, *limits.earliestStart) : -1440;
        upper = duration - snap;
    }
    // std::clamp needs ordered bounds. A 10 minute range with a snap of 15 that already ends at
    // the latest end gives 5 and 0, so it stays as it is.
    if (lower > upper)
        return 0;
    // The limits win over the snap grid: a delta of 30 with only 20 minutes left gives 20.
    return std::clamp(delta, lower, upper);
}

int resizeDeltaMinutes(ResizeEdge edge, double movement, const Appointment& appointment, const ResizeLimits& limits)
{
    return resizeDeltaMinutes(edge, movement, DateTimeRange{appointment.start, appointment.end}, limits);
}

std::optional<DateTimeRange> resizedRange(ResizeEdge edge, int deltaMinutes, const DateTimeRange& range)
{
    // No value means that there is nothing to change, either because the delta is zero or because
    // the moved edge would reach or pass the other one.
    if (deltaMinutes == 0)
        return std::nullopt;
    DateTimeRange resized = range;
    if (edge == ResizeEdge::top)
        resized.start = resized.start.add(std::chrono::minutes(deltaMinutes));
    else
        resized.end = resized.end.add(std::chrono::minutes(deltaMinutes));
    // Checked here as well, because a delta passed in need not come from resizeDeltaMinutes.
    if (!resized.end.isAfter(resized.start))
        return std::nullopt;
    return resized;
}

std::optional<std::pair<DateTime, DateTime>> resizedRange(ResizeEdge edge, int deltaMinutes, const Appointment& appointment)
{
    const std::optional<DateTimeRange> range = resizedRange(edge, deltaMinutes, DateTimeRange{appointment.start, appointment.end});
    if (!range)
        return std::nullopt;
    return std::pair{range->start, range->end};
}

} // namespace tile_rules
