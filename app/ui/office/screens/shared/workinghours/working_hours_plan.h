#pragma once

// The weekly working-hours plan as the editor and the therapist page hold it: three week plans of seven
// days each, whatever the rotation, so that shortening the rotation and lengthening it again before saving
// brings the dropped weeks back. Everything the editor shows or decides that needs no window lives here:
// the hours texts, the change fingerprint, the visible days, overlaps, free text over one week and the plan
// handed to the save.

#include <array>
#include <map>
#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/time_range.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"

namespace therapist_detail {

class WorkingHoursPlan {
public:
    static constexpr int kWeeks = 3;
    static constexpr int kDays = 7;
    using Week = std::array<QList<TimeRange>, kDays>;
    using Weeks = std::array<Week, kWeeks>;

    WorkingHoursPlan() = default;
    // The plan as the page hands it over; missing weeks and days start empty, weeks past 2 are dropped.
    WorkingHoursPlan(int rotationWeeks, const WeeklyPlan& hoursByWeek);

    // The stored rows of weeks 0 … 2 and weekdays 0 … 6, each day sorted by start; other rows are ignored.
    static WorkingHoursPlan fromRows(int rotationWeeks, const std::vector<TherapistWorkingHour>& rows);

    // "8 Std" for whole hours, else one decimal with a comma: "7,5 Std", "7,4 Std" for 445 minutes.
    static QString hoursText(int minutes);
    // "frei" for no ranges, else the hours text of their total.
    static QString hoursLabel(const QList<TimeRange>& ranges);
    static int minutes(const TimeRange& range);
    // Each starts before the other ends; touching ranges do not overlap.
    static bool overlaps(const TimeRange& a, const TimeRange& b);
    static void sortByStart(QList<TimeRange>& ranges);
    // A new start (or end) for a range being picked; the other end follows so that the end never lies
    // before the start.
    static TimeRange withStart(TimeRange range, TimeOfDay start);
    static TimeRange withEnd(TimeRange range, TimeOfDay end);
    // Whether the normalised text holds a time range that ends before it starts (the parser cuts those at
    // 23:59).
    static bool hasClampedNightRange(const QString& text);
    // "Wochenplan", or "Wochenplan · 2-Wochen-Rotation".
    static QString rotationLabel(int rotationWeeks);
    // "1 Tag", "3 Tage".
    static QString dayCount(int days);

    int rotationWeeks() const { return rotation_; }
    // 1 … 3; the free-text week follows into the new range, and a gained week without ranges starts as a
    // copy of week 1.
    void setRotationWeeks(int weeks);
    int targetWeek() const { return targetWeek_; }
    void setTargetWeek(int week);

    const Weeks& weeks() const { return weeks_; }
    const QList<TimeRange>& ranges(int week, int day) const;
    // Appends and sorts; false (nothing added) when it overlaps a range of the day.
    bool addRange(int week, int day, const TimeRange& range);
    void removeRange(int week, int day, int index);

    // The rotation and every range of all three weeks in order.
    QString encode() const;

    int weekMinutes(int week) const;
    // The weekdays of the week with at least one range.
    int workingDays(int week) const;
    // 7 when weekends show or any of the three weeks has a Saturday or Sunday range; else 5.
    int visibleDayCount(bool showWeekends) const;
    // Of one week only (the therapist page's week blocks).
    int visibleDayCount(int week, bool showWeekends) const;
    // "Woche 1 38,5 Std · Woche 2 30 Std".
    QString summary() const;
    // "Ø 25 Std / Woche · 2-Wochen-Rotation"; none for a rotation of 1.
    std::optional<QString> average() const;

    // The weekdays that have ranges in the free-text week and none in the parsed text, Monday first.
    QList<int> lostDays(const std::map<int, QList<TimeRange>>& parsed) const;
    // Replaces all seven days of the free-text week with the parsed ones.
    void applyToTargetWeek(const std::map<int, QList<TimeRange>>& parsed);

    // Whether a week the rotation drops still holds ranges (saving deletes them).
    bool hasRangesBeyondRotation() const;
    // Weeks 0 … rotation - 1, all seven days each.
    WeeklyPlan planToSave() const;
    // All three weeks, all seven days each (what the editor starts from).
    WeeklyPlan allWeeks() const;

private:
    int rotation_ = 1;
    int targetWeek_ = 0;
    Weeks weeks_{};
};

} // namespace therapist_detail
