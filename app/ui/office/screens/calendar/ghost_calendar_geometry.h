#pragma once

// The arithmetic under a day's slot layer: a therapist's bookable minute windows (working hours minus
// absences), which corners of the tinted areas are flat because a neighbouring column continues them
// (across the day boundary too), where concave fillets join an area to its neighbour, which weekly meetings
// the day shows and the column labels. UI-free: the painter asks it and it is tested without a display.

#include <optional>

#include <QList>
#include <QString>

#include "app/data/entities/therapist_meeting.h"
#include "platform/values/date_time.h"

// Minutes since midnight, start < end.
struct MinuteWindow {
    int start = 0;
    int end = 0;

    friend bool operator==(const MinuteWindow&, const MinuteWindow&) = default;
};

struct SlotAbsenceBlock {
    int start = 0;
    int end = 0;
    QString reason;

    friend bool operator==(const SlotAbsenceBlock&, const SlotAbsenceBlock&) = default;
};

// One column's available windows, seen by its neighbours.
struct SlotDayColumns {
    QList<QList<MinuteWindow>> available; // per column, sorted by start
    // The last column of the previous day and the first column of the next one; nothing = not available.
    QList<MinuteWindow> previousDayLast;
    QList<MinuteWindow> nextDayFirst;
    bool outerLeft = false;  // Monday: the first column's left corners are the calendar's edge
    bool outerRight = false; // the week's last shown day: the last column's right corners are the edge
};

struct SlotArea {
    int column = 0;
    MinuteWindow window;
    bool flatTopLeft = false;
    bool flatTopRight = false;
    bool flatBottomLeft = false;
    bool flatBottomRight = false;
    bool widenLeft = false;  // touches the left neighbour: 1 px wider on that side
    bool widenRight = false;
};

// A 16 × 16 concave fillet just outside an area's top or bottom corner, turning into the neighbour's area.
struct SlotFillet {
    int column = 0;
    MinuteWindow window; // the area it belongs to
    bool above = true;   // above the top edge, else below the bottom edge
    bool leftSide = true;
    bool sameDay = true; // the neighbour is a column of the same day

    friend bool operator==(const SlotFillet&, const SlotFillet&) = default;
};

namespace slot_geometry {

// Each base window minus every cut (touching windows do not overlap); base unchanged without cuts.
QList<MinuteWindow> subtractWindows(const QList<MinuteWindow>& base, const QList<MinuteWindow>& cuts);
// Every non-empty pairwise intersection, by start.
QList<MinuteWindow> intersectWindows(const QList<MinuteWindow>& a, const QList<MinuteWindow>& b);
// 0 = Monday; a holiday counts as a Sunday (6).
int effectiveWeekday(const DateTime& date, bool isHoliday);
// One of the windows has start ≤ minute < end.
bool coloredAt(const QList<MinuteWindow>& windows, int minute);
// Each absence cut to the working windows, in the absences' order.
QList<SlotAbsenceBlock> absenceBlocks(const QList<MinuteWindow>& working, const QList<SlotAbsenceBlock>& absences);

QList<SlotArea> availableAreas(const SlotDayColumns& day);
QList<SlotFillet> fillets(const SlotDayColumns& day);

// The meetings the day shows: each id once, none without an id, not deleted, on the day's weekday and not
// before the day it was created.
QList<TherapistMeeting> meetingsForDay(const QList<TherapistMeeting>& meetings, const DateTime& day);

// How many minutes from the first hour the column labels occupy (16 px).
int labelBandMinutes(double minuteHeight);
// First letters of the trimmed first and last name, upper-cased; `fallback` when both are empty.
QString initials(const QString& firstName, const QString& lastName, const QString& fallback);

} // namespace slot_geometry
