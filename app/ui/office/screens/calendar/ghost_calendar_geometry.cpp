/*
 * Works out, in whole minutes, what the slot layer of a day shows. subtractWindows and
 * intersectWindows do the interval arithmetic on windows whose end is exclusive, and absenceBlocks
 * builds on the second. availableAreas and fillets both walk a SlotDayColumns through
 * forEachWindow, which hands each window over with the columns beside it, so corners and fillets
 * are judged from the same neighbours. The functions share no state and return new values.
 */
#include "app/ui/office/screens/calendar/ghost_calendar_geometry.h"

#include <algorithm>
#include <cmath>

#include <QSet>

namespace slot_geometry {

namespace {

// Packs a date into one integer that sorts in calendar order, so days compare without their time:
// 5 March 2024 gives 20240305.
int dayKeyOf(const DateTime& value)
{
    return value.year() * 10000 + value.month() * 100 + value.day();
}

} // namespace

QList<MinuteWindow> subtractWindows(const QList<MinuteWindow>& base, const QList<MinuteWindow>& cuts)
{
    if (cuts.isEmpty())
        return base;
    QList<MinuteWindow> result;
    for (const MinuteWindow& window : base) {
        // Each cut works on what the earlier cuts left: 480–720 with cuts 540–570 and 600–630 ends
        // as 480–540, 570–600 and 630–720.
        QList<MinuteWindow> pieces{window};
        for (const MinuteWindow& cut : cuts) {
            QList<MinuteWindow> next;
            for (const MinuteWindow& piece : pieces) {
                // Must come before the two trims below: a cut lying wholly after the piece would
                // otherwise stretch it, turning 480–540 with cut 600–630 into 480–600.
                if (cut.start >= piece.end || cut.end <= piece.start) {
                    next.append(piece);
                    continue;
                }
                // Both trims apply when the cut lies inside the piece, which splits it in two;
                // neither applies when the cut covers it, and the piece vanishes.
                if (cut.start > piece.start)
                    next.append({piece.start, cut.start});
                if (cut.end < piece.end)
                    next.append({cut.end, piece.end});
            }
            pieces = next;
        }
        result.append(pieces);
    }
    // Orders the pieces even if the base was unsorted. Overlapping base windows stay separate
    // entries.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return result;
}

QList<MinuteWindow> intersectWindows(const QList<MinuteWindow>& a, const QList<MinuteWindow>& b)
{
    QList<MinuteWindow> result;
    for (const MinuteWindow& x : a) {
        for (const MinuteWindow& y : b) {
            const int start = std::max(x.start, y.start);
            const int end = std::min(x.end, y.end);
            // The strict test drops windows that merely touch: 480–540 and 540–600 give 540 for
            // both start and end.
            if (start < end)
                result.append({start, end});
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& l, const auto& r) { return l.start < r.start; });
    return result;
}

int effectiveWeekday(const DateTime& date, bool isHoliday)
{
    return isHoliday ? 6 : date.weekday() - 1;
}

bool coloredAt(const QList<MinuteWindow>& windows, int minute)
{
    return std::any_of(windows.begin(), windows.end(), [minute](const MinuteWindow& w) { return w.start <= minute && minute < w.end; });
}

QList<SlotAbsenceBlock> absenceBlocks(const QList<MinuteWindow>& working, const QList<SlotAbsenceBlock>& absences)
{
    QList<SlotAbsenceBlock> blocks;
    for (const SlotAbsenceBlock& absence : absences) {
        // An absence across a break yields several blocks with the same reason: 600–840 against
        // working 480–720 and 780–1020 gives 600–720 and 780–840.
        for (const MinuteWindow& cut : intersectWindows(working, {{absence.start, absence.end}}))
            blocks.append({cut.start, cut.end, absence.reason});
    }
    return blocks;
}

namespace {

// The pointers refer into the SlotDayColumns passed in and are valid only while it lives. Null
// means the calendar's edge, whereas a pointer to an empty list means a neighbour with nothing
// available.
struct Neighbours {
    const QList<MinuteWindow>* left = nullptr;
    const QList<MinuteWindow>* right = nullptr;
    bool leftSameDay = true;
    bool rightSameDay = true;
};

Neighbours neighboursOf(const SlotDayColumns& day, int column)
{
    Neighbours n;
    // A single column is both first and last, so it can take its neighbours from the previous and
    // the next day at once.
    const int count = int(day.available.size());
    if (column > 0) {
        n.left = &day.available[column - 1];
    } else if (!day.outerLeft) {
        n.left = &day.previousDayLast;
        n.leftSameDay = false;
    }
    if (column < count - 1) {
        n.right = &day.available[column + 1];
    } else if (!day.outerRight) {
        n.right = &day.nextDayFirst;
        n.rightSameDay = false;
    }
    return n;
}

bool at(const QList<MinuteWindow>* windows, int minute)
{
    return windows && coloredAt(*windows, minute);
}

bool endsAt(const QList<MinuteWindow>& windows, int minute)
{
    return std::any_of(windows.begin(), windows.end(), [minute](const MinuteWindow& w) { return w.end == minute; });
}

bool startsAt(const QList<MinuteWindow>& windows, int minute)
{
    return std::any_of(windows.begin(), windows.end(), [minute](const MinuteWindow& w) { return w.start == minute; });
}

// Every non-empty window of every column, with its column's windows and neighbours.
template<class Visit>
void forEachWindow(const SlotDayColumns& day, Visit visit)
{
    for (int column = 0; column < day.available.size(); ++column) {
        const QList<MinuteWindow>& own = day.available[column];
        const Neighbours n = neighboursOf(day, column);
        for (const MinuteWindow& w : own) {
            // The visitors look at w.end - 1 as the last covered minute, which would lie before
            // the start of an empty window.
            if (w.end > w.start)
                visit(column, own, n, w);
        }
    }
}

} // namespace

QList<SlotArea> availableAreas(const SlotDayColumns& day)
{
    QList<SlotArea> areas;
    forEachWindow(day, [&](int column, const QList<MinuteWindow>& own, const Neighbours& n, const MinuteWindow& w) {
        SlotArea area{column, w};
        // Windows that touch within one column join without rounding: with 480–540 and 540–600,
        // the corners at 540 are flat on both.
        const bool above = endsAt(own, w.start);
        const bool below = startsAt(own, w.end);
        // Outer edges have no neighbour and stay flat.
        area.flatTopLeft = above || !n.left || at(n.left, w.start);
        // The end is exclusive, so the last covered minute is tested: a neighbour 540–600 covers
        // 599 but not 600.
        area.flatBottomLeft = below || !n.left || at(n.left, w.end - 1);
        area.flatTopRight = above || !n.right || at(n.right, w.start);
        area.flatBottomRight = below || !n.right || at(n.right, w.end - 1);
        // Only the two corner minutes count, so a neighbour 520–560 beside 480–600 does not widen
        // the area. An outer edge is flat but never widened.
        area.widenLeft = at(n.left, w.start) || at(n.left, w.end - 1);
        area.widenRight = at(n.right, w.start) || at(n.right, w.end - 1);
        areas.append(area);
    });
    return areas;
}

QList<SlotFillet> fillets(const SlotDayColumns& day)
{
    QList<SlotFillet> result;
    forEachWindow(day, [&](int column, const QList<MinuteWindow>& own, const Neighbours& n, const MinuteWindow& w) {
        // Above the top edge: the neighbour runs through the start; below the bottom edge: through the end.
        if (!endsAt(own, w.start)) {
            // The neighbour must cover the minutes on both sides of the edge. For a start at 540
            // it needs 539 and 540; one that also starts at 540 only flattens the corner and gets
            // no fillet.
            if (at(n.left, w.start) && at(n.left, w.start - 1))
                result.append({column, w, true, true, n.leftSameDay});
            if (at(n.right, w.start) && at(n.right, w.start - 1))
                result.append({column, w, true, false, n.rightSameDay});
        }
        if (!startsAt(own, w.end)) {
            if (at(n.left, w.end - 1) && at(n.left, w.end))
                result.append({column, w, false, true, n.leftSameDay});
            if (at(n.right, w.end - 1) && at(n.right, w.end))
                result.append({column, w, false, false, n.rightSameDay});
        }
    });
    return result;
}

QList<TherapistMeeting> meetingsForDay(const QList<TherapistMeeting>& meetings, const DateTime& day)
{
    QList<TherapistMeeting> shown;
    QSet<qint64> seen;
    const int dayKeyOfDay = dayKeyOf(day);
    for (const TherapistMeeting& meeting : meetings) {
        if (!meeting.id || seen.contains(*meeting.id))
            continue;
        // Recorded before the filters below, so the first entry with an id decides: if it is
        // deleted, a later copy is not shown either.
        seen.insert(*meeting.id);
        if (meeting.deleted || meeting.weekday != day.weekday() - 1)
            continue;
        // Converted to local time first, because near midnight the UTC date can differ. Comparing
        // days rather than moments keeps a meeting visible on the very day it was created.
        if (dayKeyOf(meeting.createdAt.toLocal()) > dayKeyOfDay)
            continue;
        shown.append(meeting);
    }
    return shown;
}

int labelBandMinutes(double minuteHeight)
{
    // Rounds up so that a partly covered minute counts: at 1.5 px per minute, 10.67 becomes 11. A
    // height of zero or less gives 0 instead of a division.
    return minuteHeight > 0 ? int(std::ceil(16.0 / minuteHeight)) : 0;
}

QString initials(const QString& firstName, const QString& lastName, const QString& fallback)
{
    const QString first = firstName.trimmed().left(1).toUpper();
    const QString last = lastName.trimmed().left(1).toUpper();
    if (first.isEmpty() && last.isEmpty())
        return fallback;
    return first + last;
}

} // namespace slot_geometry
