#pragma once

// The planner calendar's rules of one day column, without widgets: where the pointer points in time, what
// lies there (and whether a slot may be booked or moved there), who would treat, and the tinted
// backgrounds of each therapist's time with their rounded, square and concave corners where they join the
// neighbouring columns. The detector widget only asks these and paints the answers.

#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/entities/preview_calendar_event.h"
#include "app/data/entities/therapist.h"
#include "app/data/services/appointmentfinder/finder_priority_utils.h"
#include "app/data/services/calendar/timeline_event.h"
#include "platform/values/date_time_range.h"

namespace finder_calendar {

using PreviewEvent = TimelineEvent<PreviewCalendarEvent>;

inline constexpr double kCornerRadius = 8;
inline constexpr double kFilletWidth = 8;
inline constexpr double kFilletHeight = 6;

// 2.0 below 40 minutes, 1.5 below 60, else 1.0; the pixels per minute are 0.42 times that.
double minuteScale(int durationMinutes);
double heightPerMinute(int durationMinutes);
// One week's width: 476 with weekends, 340 without.
double weekWidth(bool showWeekends);
int weeksPerRow(double availableWidth, bool showWeekends);
double weekTileWidth(double availableWidth, bool showWeekends);
double weekTileHeight(int startHour, int endHour, double scale);

// One column of a day as the planner lays it out.
struct ColumnSpec {
    DateTime date; // the day (its time is ignored)
    double height = 0;
    double width = 0;
    double heightPerMinute = 0.42;
    int startHour = 7;
    int snapMinutes = 30;
    int durationMinutes = 60;
    Therapist therapist;
    std::vector<Therapist> otherTherapists;
    // A holiday that counts (never in roster mode).
    bool isHoliday = false;

    std::vector<Therapist> orderedTherapists() const;
    double calendarStartMinutes() const { return startHour * 60.0; }
    double calendarEndMinutes() const;
};

// The start under a point y of the column, snapped down to the grid; none outside 00:00–24:00.
std::optional<DateTime> computeTime(const ColumnSpec& spec, double y);
// The slot from t ends within the visible day.
bool fitsInVisibleDay(const ColumnSpec& spec, const DateTime& t);
// The ghost's top and height for a slot from t.
double slotTop(const ColumnSpec& spec, const DateTime& t);
double ghostHeight(const ColumnSpec& spec);
// The tooltip's offset below the ghost.
double bubbleOffsetY(const ColumnSpec& spec, const DateTime& t);

inline const QString kBusy = QStringLiteral("Belegt");
inline const QString kHoliday = QStringLiteral("Feiertag");
inline const QString kTherapistUnavailable = QStringLiteral("Therapeut nicht verfügbar");
inline const QString kPatientAvailable = QStringLiteral("Patient verfügbar");
inline const QString kPatientUnavailable = QStringLiteral("Patient nicht verfügbar");

// What a refused click tells for the label of its slot.
QString refusalMessage(const QString& hoverLabel);
// "HH:mm".
QString hhmm(const DateTime& t);

// A column's rules over the events of its day (already filtered to the column).
class FinderColumn {
public:
    FinderColumn(ColumnSpec spec, QList<PreviewEvent> events);

    const ColumnSpec& spec() const { return spec_; }
    const QList<PreviewEvent>& events() const { return events_; }

    // An existing or planned appointment overlaps the slot (the range being moved is skipped).
    bool overlapsBlocking(const DateTime& t, const std::optional<DateTimeRange>& dragIgnore = std::nullopt) const;
    // Every therapist of the column is blocked at the slot.
    bool overlapsTherapistBlocked(const DateTime& t) const;
    bool isHardBlocked(const DateTime& t, const std::optional<DateTimeRange>& dragIgnore = std::nullopt) const;
    // Free time or a suggestion holds the whole slot.
    bool isInsideAvailable(const DateTime& t) const;
    std::optional<Therapist> therapistForSlot(const DateTime& t) const;
    QString hoverLabel(const DateTime& t, const std::optional<DateTimeRange>& dragIgnore = std::nullopt) const;
    // Whether the tooltip bubble takes the therapist's colour.
    static bool isAvailableLabel(const QString& label) { return label.startsWith(kPatientAvailable); }
    // The labels of a hard-blocked slot (where a click is refused).
    static bool isBlockingLabel(const QString& label)
    {
        return label == kBusy || label == kHoliday || label == kTherapistUnavailable;
    }

private:
    DateTimeRange slotAt(const DateTime& t) const;
    qint64 keyOf(const PreviewEvent& event) const;

    ColumnSpec spec_;
    QList<PreviewEvent> events_;
    TherapistRanges blocked_;
};

// A therapist's tinted time of a day: what is not on offer ("rest") and the blocked time.
struct TherapistDayRanges {
    Therapist therapist;
    QList<DateTimeRange> rest;
    QList<DateTimeRange> blocked;
};
// Per therapist in order, each cut by what the earlier ones already cover. `day` is used without events.
std::vector<TherapistDayRanges> splitDayRangesPerTherapist(const QList<PreviewEvent>& events, const Therapist& columnTherapist,
                                                           const std::vector<Therapist>& ordered, const DateTime& day,
                                                           int startHour);

// A neighbouring column's tinted time as seconds of its day; empty when uncoloured.
class ColouredTime {
public:
    ColouredTime() = default;
    explicit ColouredTime(const std::vector<TherapistDayRanges>& ranges);
    // Some range holds the second of the day: start ≤ s < end.
    bool colouredAt(qint64 secondOfDay) const;
    bool operator==(const ColouredTime&) const = default;

private:
    std::vector<std::pair<qint64, qint64>> spans_;
};

struct BackgroundBlock {
    qint64 therapistId = 0;
    int colorIndex = 0;
    int alpha = 30; // 30 rest, 120 blocked
    DateTimeRange range;
    double top = 0;
    double height = 0;
    // A square corner where something continues.
    bool squareTopLeft = false;
    bool squareTopRight = false;
    bool squareBottomLeft = false;
    bool squareBottomRight = false;
    // Concave joins just outside the block.
    bool filletTopLeft = false;
    bool filletTopRight = false;
    bool filletBottomLeft = false;
    bool filletBottomRight = false;

    bool operator==(const BackgroundBlock&) const = default;
};

struct ColumnEdges {
    bool leftOuter = false;  // Monday's first column
    bool rightOuter = false; // the week's last day's last column
    ColouredTime left;
    ColouredTime right;
};
// Monday and column 0; Sunday (with weekends) or Friday, last column.
ColumnEdges weekEdges(const DateTime& date, int columnIndex, int columnCount, bool showWeekends);

// The column's blocks with their corners; none on a holiday.
std::vector<BackgroundBlock> backgroundBlocks(const ColumnSpec& spec, const std::vector<TherapistDayRanges>& ranges,
                                              const ColumnEdges& edges);

} // namespace finder_calendar
