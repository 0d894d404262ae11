/*
 * Turns a day's appointments and therapists into the columns, meetings and time window of a
 * printed plan. buildDayPlanPdfData() is the entry point: it builds the columns, then the
 * meetings, and derives the window from both. Within a column, working time is split by absences,
 * and appointments become tiles that are spread over lanes where they overlap. Spans are half-open
 * in effect: two that merely touch do not overlap. No state is kept between calls.
 */
#include "app/data/documents/day_plan_pdf/day_plan_pdf_data.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

#include <QStringList>

#include "app/data/services/appointmentfinder/scheduling_utils.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kDayMinutes = 1440;
// Four hours, in minutes; the shortest window dayPlanTimeWindow() returns.
constexpr int kMinimumWindow = 240;

constexpr std::array<QRgb, 10> kDarkPalette{
    0xFF40845A, 0xFF005B69, 0xFF006283, 0xFF466495, 0xFF786398,
    0xFFB64C58, 0xFFB8822C, 0xFFBA5C43, 0xFF4A55A0, 0xFF7D4673,
};

// Maps any index into the palette, negative ones included. In C++ the remainder takes the sign of
// the dividend, so -1 gives -1, then 9 after adding the size; 13 gives 3. The size is converted to
// a signed type first, since an unsigned one would break this for negative indexes.
std::size_t paletteIndex(qint64 colorIndex)
{
    const qint64 size = qint64(kDarkPalette.size());
    return std::size_t(((colorIndex % size) + size) % size);
}

// The plan's creation time as the "now" of the appointments' status labels.
class FixedClock final : public Clock {
public:
    explicit FixedClock(const DateTime& at) : micros_(at.microsecondsSinceEpoch()) {}
    qint64 nowMicros() const override { return micros_; }

private:
    qint64 micros_;
};

QString timeText(const DateTime& value)
{
    const DateTime local = value.toLocal();
    return QString::asprintf("%02d:%02d", local.hour(), local.minute());
}

// Each cut is applied to what the previous cuts left over, so cuts may overlap and come in any
// order. A cut inside a span splits it: 480–1080 minus 720–780 leaves 480–720 and 780–1080. A cut
// that covers a span removes it.
QList<DayPlanSpan> subtractSpans(QList<DayPlanSpan> spans, const QList<DayPlanSpan>& cuts)
{
    for (const DayPlanSpan& cut : cuts) {
        QList<DayPlanSpan> next;
        for (const DayPlanSpan& span : spans) {
            if (cut.end <= span.start || cut.start >= span.end) {
                next << span;
                continue;
            }
            if (cut.start > span.start)
                next << DayPlanSpan{span.start, cut.start};
            if (cut.end < span.end)
                next << DayPlanSpan{cut.end, span.end};
        }
        spans = std::move(next);
    }
    return spans;
}

// Clips each span to the window and drops empty results: 480–720 with the window 700–800 gives
// 700–720, while a window starting at 720 gives nothing.
QList<DayPlanSpan> intersectSpans(const QList<DayPlanSpan>& spans, const DayPlanSpan& window)
{
    QList<DayPlanSpan> overlaps;
    for (const DayPlanSpan& span : spans) {
        const DayPlanSpan overlap{std::max(span.start, window.start), std::min(span.end, window.end)};
        if (overlap.end > overlap.start)
            overlaps << overlap;
    }
    return overlaps;
}

// "Anna Berg" becomes "A. Berg"; with only one of the two names present, that name is returned in
// full.
QString shortTherapistName(const Therapist& therapist)
{
    const QString first = therapist.firstName.trimmed();
    const QString last = therapist.lastName.trimmed();
    if (first.isEmpty())
        return last;
    if (last.isEmpty())
        return first;
    return first.left(1) + u". "_s + last;
}

DayPlanEntry entryFor(const AppointmentWithDetails& details, const DateTime& now)
{
    const Appointment& appointment = details.appointment;
    DayPlanEntry entry;
    entry.kind = appointment.blocker ? DayPlanEntryKind::blocker : DayPlanEntryKind::appointment;
    const int start = minuteOfDay(appointment.start);
    // A tile cannot reach beyond the day's grid, so an appointment ending on another date is cut
    // at midnight: 23:30 to 00:30 gives the span 1410–1440. The time label below still shows the
    // real end.
    const int end = localDateOf(appointment.end) != localDateOf(appointment.start) ? kDayMinutes
                                                                                    : minuteOfDay(appointment.end);
    entry.span = {start, end};
    // A blocker has no patient to name, so its titles come from the note, with a fixed text when
    // the note is blank.
    if (appointment.blocker) {
        const QString note = appointment.note.value_or(QString()).trimmed();
        entry.title = note.isEmpty() ? u"Freier Termin"_s : u"Freier Termin · "_s + note;
        entry.shortTitle = note.isEmpty() ? u"Frei"_s : note;
    } else {
        const QString first = details.patient.firstName.trimmed();
        const QString last = details.patient.lastName.trimmed();
        entry.title = details.patient.formattedName();
        entry.shortTitle = first.isEmpty() ? last : first.left(1) + u". "_s + last;
        QStringList names;
        for (const Treatment& treatment : details.treatments) {
            const QString name = treatment.name.trimmed();
            if (!name.isEmpty())
                names << name;
        }
        entry.treatments = names.join(u", "_s);
        // The status is computed against the plan's creation time, not the system clock, so the
        // same input yields the same labels whenever the plan is built.
        entry.statusLabel = appointment.displayStatusLabel(FixedClock(now));
    }
    entry.timeLabel = timeText(appointment.start) + u" – "_s + timeText(appointment.end);
    entry.room = details.room ? details.room->name.trimmed() : QString();
    entry.isPast = appointment.end.isBefore(now);
    entry.isHomeVisit = appointment.homeVisit;
    return entry;
}

// Overlapping entries share their cluster's width, one lane each in start order; lanes are not reused.
QList<DayPlanEntry> withLanes(QList<DayPlanEntry> entries)
{
    if (entries.size() < 2)
        return entries;
    auto close = [&entries](qsizetype from, qsizetype to) {
        const int count = int(to - from);
        // A lone entry keeps the defaults, lane 0 of 1, which means full width.
        if (count < 2)
            return;
        for (qsizetype i = from; i < to; ++i) {
            entries[i].lane = int(i - from);
            entries[i].laneCount = count;
        }
    };
    qsizetype clusterStart = 0;
    int runningEnd = entries[0].span.end;
    for (qsizetype i = 1; i < entries.size(); ++i) {
        if (entries[i].span.start < runningEnd) {
            // The maximum matters when a long entry encloses a shorter one: the short one must not
            // pull the cluster's end forward in time.
            runningEnd = std::max(runningEnd, entries[i].span.end);
            continue;
        }
        close(clusterStart, i);
        clusterStart = i;
        runningEnd = entries[i].span.end;
    }
    // The loop closes a cluster only when the next one begins, so the last one is closed here.
    close(clusterStart, entries.size());
    return entries;
}

// Expects the appointments of this therapist only, sorted by start, as withLanes() relies on that
// order.
DayPlanColumn columnFor(const TherapistWithDetails& therapist, const std::vector<const AppointmentWithDetails*>& appointments,
                        const DateTime& date, const DateTime& now, SchedulingMode mode)
{
    DayPlanColumn column;
    QList<DayPlanSpan> working;
    for (const TimeRange& period : availabilityPeriodsForDate(therapist, date, mode))
        working << DayPlanSpan{period.start.minutesSinceMidnight(), period.end.minutesSinceMidnight()};
    const QList<AbsenceWindow> windows = absenceWindowsWithReasonOnDate(therapist, date);
    QList<DayPlanSpan> cuts;
    for (const AbsenceWindow& window : windows)
        cuts << DayPlanSpan{window.startMinute, window.endMinute};
    // The uncut working time stays in its own list, because the absences below are measured
    // against it; against the cut spans they would find no overlap.
    column.workingSpans = subtractSpans(working, cuts);
    std::stable_sort(column.workingSpans.begin(), column.workingSpans.end(),
                     [](const DayPlanSpan& a, const DayPlanSpan& b) { return a.start < b.start; });
    for (const AbsenceWindow& window : windows) {
        const QString reason = window.reason.trimmed();
        const QString label = reason.isEmpty() ? u"Abwesend"_s : reason;
        // An absence across a break yields one labelled span per working period. With work at
        // 480–720 and 780–1080, an absence of 660–840 is shown as 660–720 and 780–840, and the
        // break stays unlabelled.
        for (const DayPlanSpan& overlap : intersectSpans(working, DayPlanSpan{window.startMinute, window.endMinute}))
            column.absences << DayPlanLabeledSpan{overlap, label};
    }
    column.color = dayPlanColor(therapist.therapist.color);
    column.darkColor = dayPlanDarkColor(therapist.therapist.color);
    column.name = therapist.therapist.formattedName();
    column.shortName = shortTherapistName(therapist.therapist);
    QList<DayPlanEntry> entries;
    for (const AppointmentWithDetails* appointment : appointments)
        entries << entryFor(*appointment, now);
    column.entries = withLanes(std::move(entries));
    return column;
}

} // namespace

int DayPlanPdfData::appointmentCount() const
{
    int count = 0;
    for (const DayPlanColumn& column : columns) {
        count += int(std::count_if(column.entries.begin(), column.entries.end(),
                                   [](const DayPlanEntry& entry) { return entry.kind == DayPlanEntryKind::appointment; }));
    }
    return count;
}

// Uses a temporary Therapist so that the tile colour comes from the same getColor() mapping as the
// entity itself.
QRgb dayPlanColor(qint64 colorIndex)
{
    Therapist therapist;
    therapist.color = colorIndex;
    return therapist.getColor().rgba();
}

QRgb dayPlanDarkColor(qint64 colorIndex)
{
    return kDarkPalette[paletteIndex(colorIndex)];
}

// The date decides working time and absences only. Appointments are not filtered by it, so the
// caller has to pass those of that day.
QList<DayPlanColumn> buildDayPlanColumns(const std::vector<AppointmentWithDetails>& appointments, const DateTime& date,
                                         const DateTime& now, SchedulingMode schedulingMode,
                                         const std::vector<TherapistWithDetails>& therapists)
{
    // Pointers avoid copying the detailed records; they stay valid because the caller's vector
    // outlives this call.
    std::vector<const AppointmentWithDetails*> kept;
    for (const AppointmentWithDetails& details : appointments) {
        if (!details.appointment.deleted && !details.appointment.wasCanceled())
            kept.push_back(&details);
    }
    // Sorting once here gives each therapist's list the start order that the lanes need. The
    // stable sort keeps the input order for equal starts, so lanes do not change between runs.
    std::stable_sort(kept.begin(), kept.end(), [](const AppointmentWithDetails* a, const AppointmentWithDetails* b) {
        return a->appointment.start.isBefore(b->appointment.start);
    });
    QList<DayPlanColumn> columns;
    for (const TherapistWithDetails& therapist : therapists) {
        std::vector<const AppointmentWithDetails*> own;
        for (const AppointmentWithDetails* details : kept) {
            // A therapist without an id matches no appointment but still gets a column.
            if (therapist.therapist.id && details->appointment.therapistId == *therapist.therapist.id)
                own.push_back(details);
        }
        columns << columnFor(therapist, own, date, now, schedulingMode);
    }
    return columns;
}

QList<DayPlanLabeledSpan> buildDayPlanMeetings(const DateTime& date, const std::vector<TherapistWithDetails>& therapists)
{
    const QDate day = localDateOf(date);
    // Qt counts Monday as 1, while the meetings' weekday is compared as Monday 0 to Sunday 6.
    const int weekday = day.dayOfWeek() - 1;
    std::set<qint64> taken;
    QList<DayPlanLabeledSpan> meetings;
    for (const TherapistWithDetails& therapist : therapists) {
        for (const TherapistMeeting& meeting : therapist.meetings) {
            // The order of the tests matters: a deleted copy is rejected before its id is
            // recorded, so it cannot hide a live copy listed under another therapist. A meeting
            // without an id cannot be matched and is skipped.
            if (meeting.deleted || !meeting.id || !taken.insert(*meeting.id).second)
                continue;
            // A meeting created on the plan's own day already counts.
            if (meeting.weekday != weekday || day < localDateOf(meeting.createdAt))
                continue;
            const DayPlanSpan span{meeting.startTime.minutesSinceMidnight(), meeting.endTime.minutesSinceMidnight()};
            if (span.end <= span.start)
                continue;
            const QString title = meeting.title.trimmed();
            meetings << DayPlanLabeledSpan{span, title.isEmpty() ? u"Meeting"_s : title};
        }
    }
    std::stable_sort(meetings.begin(), meetings.end(), [](const DayPlanLabeledSpan& a, const DayPlanLabeledSpan& b) {
        return a.span.start < b.span.start;
    });
    return meetings;
}

std::pair<int, int> dayPlanTimeWindow(const QList<DayPlanColumn>& columns, const QList<DayPlanLabeledSpan>& meetings)
{
    // The bounds start inverted so that the first span taken replaces both; if none is taken they
    // stay inverted, which the check below recognises as an empty plan.
    int first = kDayMinutes;
    int last = 0;
    auto take = [&](const DayPlanSpan& span) {
        if (span.end <= span.start)
            return;
        first = std::min(first, span.start);
        last = std::max(last, span.end);
    };
    for (const DayPlanColumn& column : columns) {
        for (const DayPlanEntry& entry : column.entries)
            take(entry.span);
        for (const DayPlanSpan& span : column.workingSpans)
            take(span);
        for (const DayPlanLabeledSpan& absence : column.absences)
            take(absence.span);
    }
    for (const DayPlanLabeledSpan& meeting : meetings)
        take(meeting.span);
    if (last <= first)
        return {480, 1080};
    // Rounds outwards to full hours: 545 to 1010 becomes 540 to 1020, and a bound already on the
    // hour stays put.
    int start = first / 60 * 60;
    int end = (last + 59) / 60 * 60;
    if (end - start < kMinimumWindow) {
        // Pads a short window on both sides, with the odd hour going to the end. For 600–660,
        // three hours are missing, so the start moves back one hour and the result is 540–780.
        const int missingHours = (kMinimumWindow - (end - start) + 59) / 60;
        start = std::max(0, start - missingHours / 2 * 60);
        end = std::min(kDayMinutes, start + kMinimumWindow);
        // Near midnight the end is capped, so the start moves back again: 1380–1440 first gets the
        // start 1320, then becomes 1200–1440.
        start = std::max(0, end - kMinimumWindow);
    }
    return {start, end};
}

DayPlanPdfData buildDayPlanPdfData(const DayPlanPdfInput& input)
{
    DayPlanPdfData data;
    data.office = input.office;
    data.logoBytes = input.logoBytes;
    data.date = input.date;
    data.createdAt = input.createdAt;
    // The creation time also serves as "now" for past tiles and status labels.
    data.columns = buildDayPlanColumns(input.appointments, input.date, input.createdAt, input.schedulingMode,
                                       input.therapists);
    data.meetings = buildDayPlanMeetings(input.date, input.therapists);
    // Must follow the columns and meetings, since the window is measured from their spans.
    std::tie(data.windowStart, data.windowEnd) = dayPlanTimeWindow(data.columns, data.meetings);
    data.dayNote = input.dayNote.trimmed();
    return data;
}
