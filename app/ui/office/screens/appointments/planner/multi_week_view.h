#pragma once

// The planner's calendar: several weeks as fixed-size tiles that flow in rows inside a scroll area, each a
// timeline of one week over the planner's event store, with one FinderCalendarDetector per day and plan
// column under the painted tiles, a bubble for what lies under the pointer and, when more weeks can be
// searched, "Weitere Wochen laden" below.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/data/entities/preview_calendar_event.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/services/calendar/timeline_event_store.h"
#include "app/ui/office/screens/appointments/planner/finder_calendar_detector.h"
#include "app/ui/office/screens/appointments/planner/planner_rules.h"
#include "app/ui/shared/views/event/event_preview_appointment.h"
#include "platform/time/clock.h"

class ButtonOutlined;
class HolidayService;
class QScrollArea;
class TimelineCalendarViewBase;
class TimelineDayColumnBase;

struct MultiWeekViewInputs {
    int weekCount = 20;
    TimelineEventStore<PreviewCalendarEvent>* store = nullptr;
    int startHour = 7;
    int endHour = 18;
    std::optional<Therapist> selectedTherapist;
    std::vector<Therapist> selectedTherapists;
    std::vector<Therapist> allTherapists;
    int durationMinutes = 60;
    int slotLength = 30;
    bool showWeekends = false;
    std::function<void()> onLoadMore;
    std::function<void(const DateTimeRange&, std::optional<qint64> prescriptionId)> onSlotTap;
    std::vector<FinderColumnPlan> columnPlans;
    std::function<void(const DateTimeRange&)> onRemoveConfirmed;
    std::function<void(const DateTimeRange& from, const DateTimeRange& to)> onRescheduleConfirmed;
    std::optional<QString> officeZip;
    SchedulingMode schedulingMode = SchedulingMode::fixed;
    HolidayService* holidays = nullptr;
    // A refused click's message (the toast).
    std::function<void(const QString&)> onRefused;
    FinderSlotDrag* drag = nullptr;
    const Clock* clock = nullptr;
};

class MultiWeekView final : public QWidget {
    Q_OBJECT
public:
    using Inputs = MultiWeekViewInputs;

    explicit MultiWeekView(Inputs inputs, QWidget* parent = nullptr);
    ~MultiWeekView() override;

    // New inputs: the weeks are built anew only when their size or span changed; the columns always.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    double scale() const;
    double heightPerMinute() const;
    QScrollArea* scrollArea() const { return scroll_; }
    const QList<TimelineCalendarViewBase*>& weeks() const { return weeks_; }
    const QList<QWidget*>& weekTiles() const { return tiles_; }
    ButtonOutlined* loadMoreButton() const { return loadMore_; }
    // The day columns of every week, in order.
    QList<TimelineDayColumnBase*> dayColumns() const;
    // The detectors of a day, one per plan column (none without a therapist).
    std::vector<FinderCalendarDetector*> detectorsOn(const QDate& day) const;
    // The bubble's text, empty while hidden.
    QString bubbleText() const;
    QWidget* bubble() const;

    // The first Monday shown.
    static DateTime firstWeekStart(const DateTime& today, int weekIndex);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWeeks();
    QWidget* buildWeekView(int index, double scale);
    void placeWeeks();
    void rebuildDetectors();
    bool needsNewWeeks(const Inputs& next) const;
    FinderCalendarDetector* detectorAt(const QDate& day, double x) const;
    qint64 therapistColorIndexOf(const PreviewCalendarEvent& payload) const;
    QColor therapistColorOf(const PreviewCalendarEvent& payload) const;
    // A planned slot's edge stays within the visible day, on the planner's grid.
    tile_rules::ResizeLimits resizeLimitsFor(const DateTimeRange& range) const;
    void repaintDay(const DateTime& day) const;
    bool isHolidayOn(const DateTime& day) const;
    void showBubble(const QString& label, const QColor& fill, const QPointF& globalTopCentre);

    Inputs inputs_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QList<QWidget*> tiles_;
    QList<TimelineCalendarViewBase*> weeks_;
    ButtonOutlined* loadMore_ = nullptr;
    std::map<QDate, std::vector<std::unique_ptr<FinderCalendarDetector>>> detectors_;
    mutable std::map<QDate, bool> holidays_;
    QPointer<QWidget> bubble_;
    EventPreviewAppointment::Resize resize_;
};
