#pragma once

// The "Termine" tab: the control bar above the day, week or nine-week view of the selected therapists,
// over the calendar's view model. The layout is narrow below 1250 px or in a window taller than wide;
// the nine-week view exists only in the wide layout.

#include <memory>
#include <optional>
#include <set>

#include <QPointer>
#include <QWidget>

#include "app/ui/office/screens/calendar/calendar_control_bar.h"
#include "app/ui/office/screens/calendar/calendar_view_model.h"
#include "app/ui/shared/views/hints/one_time_hint.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class AppointmentDragController;
class CalendarFloatingToolbar;
class CalendarMiniPanel;
class CalendarSideBar;
class CalendarTherapistChips;
class MiniCalendar;
class CalendarGlobals;
class GhostCalendarDetector;
class PracticeWeekView;
struct SlotLayerDay;
struct SlotLayerHit;
class QPainter;
class QRectF;
class QVBoxLayout;
struct CalendarKeys;

namespace calendar_layout {

// Narrow below 1250 logical pixels, and in a window taller than wide.
bool isNarrow(int width, int height);
// The today button: "Wochenstart" when hidden weekends move the target from a weekend day to Monday.
QString todayLabel(const DateTime& now, bool showWeekends);
// The control bar for the state: title, selected mode (no nine weeks when compact) and today button.
CalendarControlBar::Values controlBarValues(const CalendarState& state, bool showWeekends, bool quickViewOpen,
                                            int width, bool portrait, const Clock& clock);

} // namespace calendar_layout

class CalendarScreen final : public QWidget {
    Q_OBJECT
public:
    CalendarScreen(std::shared_ptr<CalendarViewModel> viewModel, CalendarGlobals& globals,
                   std::shared_ptr<CalendarKeys> keys, const Clock& clock = Clock::system(),
                   Scheduler& scheduler = Scheduler::system(), OneTimeHint::Services hints = {},
                   QWidget* parent = nullptr);
    ~CalendarScreen() override;

    CalendarViewModel& viewModel() const { return *viewModel_; }
    CalendarControlBar* controlBar() const { return controlBar_; }
    // The shown view: a PracticeWeekView (day and week) or a PracticeMultiWeekView (nine weeks).
    QWidget* currentView() const { return view_; }
    bool isNarrowLayout() const { return narrow_; }
    GhostCalendarDetector* slotLayer() const { return slotLayer_; }
    CalendarSideBar* sideBar() const { return sideBar_; }
    CalendarTherapistChips* therapistChips() const { return chips_; }
    CalendarFloatingToolbar* floatingToolbar() const { return floatingToolbar_; }
    CalendarMiniPanel* miniPanel() const { return miniPanel_; }
    // The introduction of the quick view over the calendar, wide layout only.
    OneTimeHint* quickViewHint() const { return quickViewHint_; }
    // The sidebar counts the requested appointments among these.
    void watchOpenRequests(Stream<std::vector<AppointmentWithDetails>> appointments);
    // The sidebar's "Warteliste" shows the number of matching waitlist entries.
    void watchWaitlistMatches(Stream<std::set<qint64>> matches);
    AppointmentDragController* dragController() const { return drag_.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ViewKey {
        CalendarViewMode mode = CalendarViewMode::week;
        QList<qint64> therapistIds;
        bool showWeekends = false;
        int openingHour = 0;
        int closingHour = 0;
        // The first Monday of the nine weeks; the day and week views page by themselves.
        std::optional<DateTime> firstMonday;
        bool narrow = false;

        bool operator==(const ViewKey&) const = default;
    };

    void render();
    // The quick view panel over the calendar area and the cancel drop zone at the bottom edge.
    void installQuickViewAndDropZone();
    void pickLayout();
    ViewKey viewKeyFor(const CalendarState& state) const;
    void rebuildView(const ViewKey& key);
    // `dayTitle`: the day view's title, marked selected on today and closed by three divider lines.
    QWidget* dayHeadFor(const DateTime& day, bool dayTitle);
    // Working hours, absences, holidays and the hover and create ghosts under the tiles of a day; with
    // `overTiles` the move ghost over them.
    void paintSlotLayer(QPainter& painter, const QRectF& area, const DateTime& day, const QList<qint64>& columns,
                        double minuteHeight, bool overTiles) const;
    // The slot layer's input side and the in-window drag of tiles onto it.
    void installSlotLayer();
    QWidget* createSideBar();
    // The narrow layout's chips, mini calendar panel and floating toolbar.
    void installNarrowParts(QVBoxLayout* column);
    void placeFloatingToolbar();
    std::optional<SlotLayerDay> slotLayerDay(const DateTime& day, const QSizeF& size) const;
    std::optional<SlotLayerHit> slotLayerHit(const QPointF& globalPos) const;
    void repaintDays() const;
    // The shown view (day, week or one of the nine weeks) that holds the day; null when none does.
    PracticeWeekView* viewOfDay(const DateTime& day) const;

    std::shared_ptr<CalendarViewModel> viewModel_;
    CalendarGlobals& globals_;
    std::shared_ptr<CalendarKeys> keys_;
    const Clock& clock_;
    Scheduler& scheduler_;
    CalendarControlBar* controlBar_ = nullptr;
    QWidget* viewHost_ = nullptr;
    QVBoxLayout* viewLayout_ = nullptr;
    QWidget* view_ = nullptr;
    std::optional<ViewKey> shownKey_;
    // The day notes the shown day heads were built with.
    QMap<QString, QString> shownDayNotes_;
    std::unique_ptr<AppointmentDragController> drag_;
    GhostCalendarDetector* slotLayer_ = nullptr;
    QPointer<PracticeWeekView> weekView_;
    // Every shown week view: the day or week view, or the nine blocks.
    QList<QPointer<PracticeWeekView>> dayViews_;
    CalendarSideBar* sideBar_ = nullptr;
    CalendarTherapistChips* chips_ = nullptr;
    CalendarMiniPanel* miniPanel_ = nullptr;
    CalendarFloatingToolbar* floatingToolbar_ = nullptr;
    OneTimeHint::Services hintServices_;
    OneTimeHint* quickViewHint_ = nullptr;
    int openRequests_ = 0;
    Subscription requestsSubscription_;
    int waitlistMatches_ = 0;
    Subscription waitlistSubscription_;
    bool narrow_ = false;
};
