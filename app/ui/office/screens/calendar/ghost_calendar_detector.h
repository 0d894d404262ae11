#pragma once

// The painted slot layer under a day's tiles: where each therapist column can be booked (tinted areas that
// join their neighbours, across the day boundary too), absences as striped blocks with their reason,
// weekly meetings as bands over all columns, the therapists' names at the top of the columns, and the
// hover, create and move ghosts from descriptions the slot rules fill. The arithmetic lives in
// ghost_calendar_geometry; this file only gathers the day's windows and paints.

#include <optional>
#include <vector>

#include <QList>
#include <QRectF>
#include <QString>

#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/screens/calendar/ghost_calendar_geometry.h"

class HolidayService;
class QPainter;

// A ghost to draw: the hover ghost, the create ghost or the move ghost.
struct SlotGhost {
    enum class Kind { hover, create, move };
    Kind kind = Kind::hover;
    int column = 0;
    DateTime start;
    int durationMinutes = 30;
    std::optional<QString> reason; // why the slot cannot be booked; none = free
    bool parallelHalf = false;     // a parallel booking next to an appointment: the right half only
    bool conflict = false;         // move ghost: the target is taken
};

struct GhostDayInput {
    DateTime date;
    bool isHoliday = false;
    SchedulingMode mode = SchedulingMode::fixed;
    std::vector<const TherapistWithDetails*> columns;
    // The neighbours across the day boundary: the previous day's last and the next day's first column.
    const TherapistWithDetails* previousDayLast = nullptr;
    bool previousDayHoliday = false;
    const TherapistWithDetails* nextDayFirst = nullptr;
    bool nextDayHoliday = false;
    bool showWeekend = false;
    std::vector<AppointmentPayload> appointments;
    QList<TherapistMeeting> meetings;
    int startHour = 7;
    double minuteHeight = 1.5;
};

class GhostCalendarDetector {
public:
    // Working windows of a therapist on the date (shifts in roster mode, weekly hours otherwise; a holiday
    // reads the Sunday plan), minus its absences.
    static QList<MinuteWindow> availableWindows(const TherapistWithDetails& therapist, const DateTime& date, bool isHoliday,
                                                SchedulingMode mode);
    static QList<SlotAbsenceBlock> absenceBlocksOf(const TherapistWithDetails& therapist, const DateTime& date,
                                                   bool isHoliday, SchedulingMode mode);
    static SlotDayColumns dayColumns(const GhostDayInput& input);
    // Marks the day and both neighbours as holidays by the practice's postal code (none: no holidays).
    static void markHolidays(GhostDayInput& input, HolidayService& holidays, const std::optional<QString>& officeZip);
    // Which columns get a name label (none with fewer than two columns, none where an appointment covers
    // the label band), and its text.
    static QList<std::optional<QString>> therapistLabels(const GhostDayInput& input);

    static void paint(QPainter& painter, const QRectF& area, const GhostDayInput& input, const QList<SlotGhost>& ghosts = {});
};
