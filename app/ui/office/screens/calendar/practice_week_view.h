#pragma once

// The office calendar's week view: one timeline of seven days per page over the main event store, a
// column per therapist inside every day, the painted appointment tiles and the "KW" corner. Everything it
// does to appointments goes through the callbacks of the calendar's view model; tests pass fakes.

#include <functional>
#include <memory>
#include <optional>

#include <QSet>
#include <QWidget>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view.h"
#include "app/ui/shared/views/event/event_appointment.h"
#include "app/ui/shared/views/event/event_appointment_input.h"

class AppointmentDragController;

struct PracticeWeekViewSettings {
    DateTime focusedDate;
    // 1: the calendar's day view, one day per page with the same columns and tiles.
    int daysPerPage = 7;
    int firstHour = 7;
    int lastHour = 19;
    int snapMinutes = 15;
    bool showWeekends = false;
    double headerRadius = 0;
    QList<qint64> selectedTherapistIds;
    std::optional<qint64> selectedAppointmentId;
    DateTime minDate;
    std::optional<DateTime> maxDate;
    bool compact = false;
    double screenWidth = 1400; // the window's width: narrow screens drop the tiles' outer inset
    std::function<void(const DateTime&)> onPageChanged;
    std::function<void(const AppointmentWithDetails&)> openAppointment;
    std::function<void(const AppointmentWithDetails&)> cycleAppointmentStatus;
    std::function<void(const AppointmentWithDetails&, const DateTime&, const DateTime&)> resizeAppointment;
    std::function<void(const AppointmentWithDetails&)> onShiftTap;
    // The slot layer under a day's tiles (backgrounds, bands, ghosts).
    std::function<void(QPainter&, const QRectF&, const DateTime& day, const QList<qint64>& columns, double heightPerMinute)>
        paintDayBackground;
    // Over a day's tiles.
    std::function<void(QPainter&, const QRectF&, const DateTime& day, const QList<qint64>& columns, double heightPerMinute)>
        paintDayForeground;
    // Pointer input on a day's background (the slot layer): press, move and release in the column's
    // coordinates, its cursor there, and leaving it.
    std::function<bool(QMouseEvent*, const DateTime& day, const QSizeF& column)> backgroundInput;
    std::function<std::optional<Qt::CursorShape>(const QPointF& at, const DateTime& day)> backgroundCursor;
    std::function<void(const DateTime& day)> backgroundLeft;
    std::function<QWidget*(const DateTime& day)> dayHeaderBuilder;
    std::function<void(QPainter&, const QRectF&, const DateTime& hour)> paintHourLabel;
    IndicatorViewer viewer;
    const Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
};

class PracticeWeekView : public QWidget {
    Q_OBJECT
public:
    PracticeWeekView(PracticeWeekViewSettings settings, CalendarGlobals& globals, AppointmentDragController* drag,
                     QWidget* parent = nullptr);
    ~PracticeWeekView() override;

    TimelineCalendarViewBase* timeline() const { return timeline_; }
    double heightPerMinute() const { return heightPerMinute_; }
    // The therapist columns of a day.
    QList<qint64> columnIdsFor(const DateTime& day) const;
    // What the tile of an appointment is allowed (status action, resize edges and limits).
    bool hasStatusAction(const AppointmentWithDetails& details) const;
    EventAppointmentAllows allowsFor(const AppointmentWithDetails& details) const;
    EventAppointmentInput& input() { return *input_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TimelineCalendarViewConfig timelineConfig() const;
    TimelineEventHooks<AppointmentPayload> hooks();
    EventAppointmentLook lookFor(const AppointmentWithDetails& details) const;
    DateTime now() const;
    double scaleFor(double availableHeight) const;

    PracticeWeekViewSettings settings_;
    CalendarGlobals& globals_;
    AppointmentDragController* drag_;
    std::unique_ptr<EventAppointmentInput> input_;
    TimelineCalendarView<AppointmentPayload>* timeline_ = nullptr;
    double heightPerMinute_ = 1.5;
    std::vector<Subscription> subscriptions_;
};
