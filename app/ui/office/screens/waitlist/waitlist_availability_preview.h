#pragma once

// The editor's live preview of an availability text: one week grid from this week's Monday, or two side by
// side when the previewed days run past this Sunday, with a painted "Verfügbar" box for each window the
// text stands for. The grids are the shared timeline over the widget's own event store, so the boxes are
// painted by the day columns, never widgets of their own.

#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/data/services/calendar/timeline_event_store.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class TimelineCalendarViewBase;
class QHBoxLayout;

struct WaitlistAvailabilityPreviewValues {
    QString availabilityText;
    int days = 7;
    int startHour = 8;
    int endHour = 20;
    bool showWeekends = false;
    // The preferred therapist's colour; the theme's primary without one.
    std::optional<QColor> color;

    friend bool operator==(const WaitlistAvailabilityPreviewValues&, const WaitlistAvailabilityPreviewValues&) = default;
};

class WaitlistAvailabilityPreview final : public QWidget {
    Q_OBJECT
public:
    using Values = WaitlistAvailabilityPreviewValues;
    // Minutes to pixels, as in the planner's preview.
    static constexpr double kHeightPerMinute = 0.42;
    static constexpr int kWeekGap = 16;

    explicit WaitlistAvailabilityPreview(Values values, const Clock& clock = Clock::system(),
                                         Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~WaitlistAvailabilityPreview() override;

    // New values: the events are rebuilt when the text, the days or the hours changed, the grids when their
    // window, the weekends or the number of weeks changed; a new colour only repaints.
    void setValues(Values values);
    const Values& values() const { return values_; }

    // The window in force: the start hour clamped to 0…22, the end hour to start + 2…24.
    int startHour() const { return startHour_; }
    int endHour() const { return endHour_; }
    // The shown week grids, this week's first.
    const QList<TimelineCalendarViewBase*>& weeks() const { return weeks_; }
    // What the grids draw.
    const TimelineEventStore<int>& store() const { return store_; }
    // The colour the boxes are painted in.
    QColor boxColor() const;

private:
    void rebuildEvents();
    void rebuildWeeks();
    TimelineCalendarViewBase* buildWeek(const DateTime& monday);
    bool needsTwoWeeks() const;

    Values values_;
    const Clock& clock_;
    Scheduler& scheduler_;
    TimelineEventStore<int> store_;
    int startHour_ = 8;
    int endHour_ = 20;
    QHBoxLayout* row_ = nullptr;
    QList<TimelineCalendarViewBase*> weeks_;
};
