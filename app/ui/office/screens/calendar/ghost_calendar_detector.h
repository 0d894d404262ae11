#pragma once

// The painted slot layer under a day's tiles: where each therapist column can be booked (tinted areas that
// join their neighbours, across the day boundary too), absences as striped blocks with their reason,
// weekly meetings as bands over all columns, the therapists' names at the top of the columns, and the
// hover, create and move ghosts from descriptions the slot rules fill. The arithmetic lives in
// ghost_calendar_geometry; the paint half only gathers the day's windows and paints.
//
// An instance is the layer's pointer and keyboard side for one view: the day columns hand it their
// background input (no widget per slot), it keeps the hover, drag-create and move-target state, asks the
// slot rules and opens the slot dialogs. It is a drop target of the in-window drag controller.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/screens/calendar/calendar_slot_rules.h"
#include "app/ui/office/screens/calendar/ghost_calendar_geometry.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"

class CalendarDialogs;
class HolidayService;
class QMouseEvent;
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

// What the layer knows of one day column: the rules' view of the day and its time grid.
struct SlotLayerDay {
    slot_rules::SlotDay rules;
    slot_rules::SlotGrid grid;
    double width = 0;
};

// A day column under a global position.
struct SlotLayerHit {
    DateTime day;
    QPointF position; // in the column
    QSizeF size;
};

class GhostCalendarDetector final : public QObject, public AppointmentDropTarget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const DateTime& start, const Therapist&, int minutes)> onCreateAppointment;
        std::function<void(const DateTime& start, const Therapist&, int minutes)> onCreateBlocker;
        std::function<void(const DateTime& start, const DateTime& end, const Therapist&)> onCreateAbsence;
        std::function<void(const AppointmentWithDetails&, const DateTime& start, const Therapist&)> onReschedule;
        // "Noch keine Arbeitszeiten" → "OK": the therapist's hours.
        std::function<void(const Therapist&)> onOpenWorkingHours;
        std::function<void()> onManageMeetings;
        // A refusal as a toast.
        std::function<void(const QString&)> onBlocked;
    };
    struct Hooks {
        // The day as a column of `size` shows it; none when the day has no columns.
        std::function<std::optional<SlotLayerDay>(const DateTime& day, const QSizeF& size)> dayFor;
        // The day column under a global position (drop target).
        std::function<std::optional<SlotLayerHit>(const QPointF& globalPos)> dayAt;
        std::function<void()> repaint;
        // Control or Meta held; the keyboard's state when not given.
        std::function<bool()> modifierPressed;
        // Where the dialogs open.
        std::function<QWidget*()> context;
    };

    struct State {
        std::optional<DateTime> hoverTime;
        std::optional<int> hoverColumn;
        std::optional<QString> hoverReason;
        bool hoverParallel = false;
        int hoverDurationMinutes = 30;
        QSizeF hoverSize;
        std::optional<DateTime> dragTime;
        std::optional<int> dragColumn;
        std::optional<Therapist> dragTherapist;
        std::optional<int> dragDurationMinutes;
        bool dragHasConflict = false;
        // Why the slot under the dragged tile refuses it.
        std::optional<QString> dragRefusal;
        std::optional<AppointmentWithDetails> draggedItem;
        std::optional<DateTime> createStart;
        std::optional<int> createColumn;
        std::optional<Therapist> createTherapist;
        std::optional<int> createDurationMinutes;
        QSizeF createSize;
        bool createMoved = false;
        bool createParallel = false;
        bool modifierHeld = false;
    };

    GhostCalendarDetector(CalendarGlobals& globals, std::shared_ptr<CalendarDialogs> dialogs, Callbacks callbacks,
                          Hooks hooks, QObject* parent = nullptr);
    ~GhostCalendarDetector() override;

    // Press, move and release over a day column's background; true when taken.
    bool pointerEvent(QMouseEvent* event, const DateTime& day, const QSizeF& size);
    // The pointer left the background (out of the column or onto a tile).
    void pointerLeft();
    std::optional<Qt::CursorShape> cursor() const;
    // The hover, create and move ghosts of a day.
    QList<SlotGhost> ghostsFor(const DateTime& day) const;
    const State& state() const { return state_; }
    // Reads the modifier again (the key filter calls it on every key event).
    void modifierChanged();

    bool containsGlobal(const QPointF& globalPos) const override;
    void dragMoved(const AppointmentWithDetails& details, const QPointF& globalPos) override;
    void dragLeft() override;
    bool dropped(const AppointmentWithDetails& details, const QPointF& globalPos) override;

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
    // The ghosts alone; the move ghost is painted over the tiles, so that a conflict stays visible where it
    // lies on another appointment.
    static void paintGhosts(QPainter& painter, const QRectF& area, const GhostDayInput& input, const QList<SlotGhost>& ghosts);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool modifierPressed() const;
    void hover(const SlotLayerDay& day, const QPointF& at, const QSizeF& size);
    void clearHover();
    void resetCreate();
    void publishParallelHover();
    void activateSlot(const SlotLayerDay& day, const DateTime& start, const Therapist& therapist, int minutes,
                      bool withModifier);
    QCoro::Task<void> runActivation(slot_rules::SlotOutcome outcome, std::optional<QString> reason, DateTime start,
                                    Therapist therapist, int minutes);
    QCoro::Task<void> confirmOutsideWorkingHours(QString reason, DateTime start, Therapist therapist, int minutes);
    void repaint();
    void updateDrag(const AppointmentWithDetails& details, const QPointF& globalPos);

    CalendarGlobals& globals_;
    std::shared_ptr<CalendarDialogs> dialogs_;
    Callbacks callbacks_;
    Hooks hooks_;
    State state_;
    // Where the tile was grabbed during the last move: the drop comes after the drag ended.
    QPointF grabOffset_;
};
