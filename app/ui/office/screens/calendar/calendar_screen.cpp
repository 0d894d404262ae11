/*
 * Builds the calendar screen around its view model and turns state changes into widget values.
 * User actions go mostly to the view model, whose change signal leads back to render(). That
 * compares a ViewKey with the one last shown and calls rebuildView() only when they differ, while
 * the other parts just receive new values. The slot layer asks back through slotLayerDay() and
 * slotLayerHit() for the day columns on show, and paintSlotLayer() draws its ghosts under and over
 * the appointment tiles. The parts must be built before the first render(), which uses them
 * unchecked.
 */
#include "app/ui/office/screens/calendar/calendar_screen.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/calendar/calendar_drop_zone.h"
#include "app/ui/office/screens/calendar/calendar_keys.h"
#include "app/ui/office/screens/calendar/calendar_portrait_parts.h"
#include "app/ui/office/screens/calendar/calendar_side_bar.h"
#include "app/ui/office/screens/calendar/mini_calendar.h"
#include "app/ui/office/screens/calendar/calendar_navigation.h"
#include "app/ui/office/screens/calendar/day_head.h"
#include "app/ui/office/screens/calendar/ghost_calendar_detector.h"
#include "app/ui/office/screens/calendar/practice_multi_week_view.h"
#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "app/ui/shared/views/controls/direction_key_listener.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/utils/date_helpers.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

// The "below" limits are exclusive and the "from" limit is inclusive: a width of 1250 is no longer
// narrow, 625 no longer compact, and 300 already lets the title expand.
constexpr int kNarrowBelow = 1250;
constexpr int kCompactBelow = 625;
constexpr int kIconOnlyTodayBelow = 450;
constexpr int kTitleExpandsFrom = 300;
constexpr int kNineWeeks = 9;

// A day head that carries the bulk status hint while its day is the one the hint is due for.
class DayHeadWithHint final : public QWidget {
public:
    // The first rebuild() runs before the listener is added and records `hinted_`. After that a
    // change of the hint day rebuilds just the heads whose answer flips, so moving the hint from
    // Monday to Tuesday touches those two and leaves the other days alone.
    DayHeadWithHint(DayHeadOptions options, ValueNotifier<std::optional<QDate>>& hintDay, OneTimeHint::Services services)
        : options_(std::move(options)), hintDay_(hintDay), services_(std::move(services))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
        subscription_ = hintDay_.addListener([this] {
            if (carriesHint() != hinted_)
                rebuild();
        });
    }

private:
    // An empty hint day equals no date, so without a due day no head carries the hint.
    bool carriesHint() const { return hintDay_.value() == options_.date.toQDate(); }

    void rebuild()
    {
        // The old content may be the very hint whose dismissal led here, so it is deleted later
        // and not under its own running callback.
        if (content_)
            content_->deleteLater();
        hinted_ = carriesHint();
        auto* head = new DayHead(options_);
        if (hinted_) {
            // Dismissing empties the shared day. The listener then finds carriesHint() false and
            // rebuilds this head without the bubble. The lambda holds the notifier and not this
            // widget, so it does not depend on the head still being there.
            ValueNotifier<std::optional<QDate>>* day = &hintDay_;
            content_ = new OneTimeHint(
                head,
                {.hintId = u"day_head_bulk_status"_s,
                 .title = u"Alle auf einmal"_s,
                 .message = u"Klicke auf den Tageskopf: Dort kannst du den Status für alle Termine an diesem Tag "
                            "auf einmal setzen — statt Termin für Termin."_s,
                 .icon = Symbols::check,
                 .preferredSide = HintBubbleSide::belowTarget,
                 .onDismissed = [day] { day->setValue(std::nullopt); }},
                services_);
        } else {
            content_ = head;
        }
        layout()->addWidget(content_);
    }

    DayHeadOptions options_;
    ValueNotifier<std::optional<QDate>>& hintDay_;
    OneTimeHint::Services services_;
    QPointer<QWidget> content_;
    Subscription subscription_;
    bool hinted_ = false;
};

} // namespace

namespace calendar_layout {

// Portrait counts as narrow at any width: 1400 x 1500 is narrow, 1400 x 900 is wide, and a square
// of 1300 is wide because the height must exceed the width.
bool isNarrow(int width, int height)
{
    return width < kNarrowBelow || height > width;
}

// Must agree with the target date in controlBarValues: on a Saturday with weekends hidden today
// has no column, so the button offers the start of the week instead.
QString todayLabel(const DateTime& now, bool showWeekends)
{
    return !showWeekends && now.weekday() >= 6 ? u"Wochenstart"_s : u"Heute"_s;
}

CalendarControlBar::Values controlBarValues(const CalendarState& state, bool showWeekends, bool quickViewOpen,
                                            int width, bool portrait, const Clock& clock)
{
    const DateTime now = DateTime::now(clock);
    const DateTime target = showWeekends ? now : nowOrMonday(clock);
    CalendarControlBar::Values values;
    values.todayLabel = todayLabel(now, showWeekends);
    // Compared without the time of day, so any moment on the target day counts as being there.
    values.isOnTarget = state.selectedDate.dateOnly() == target.dateOnly();
    values.title = CalendarViewModeFormatter::format(state.selectedViewMode, state.selectedDate);
    values.mode = state.selectedViewMode;
    values.compact = portrait || width < kCompactBelow;
    // Only the orientation is known here, so a height is made up for isNarrow. In portrait width +
    // 1 exceeds the width and forces narrow; otherwise 0 leaves the decision to the width. At 1300
    // the nine weeks are thus offered in landscape and not in portrait.
    values.offerNineWeeks = !isNarrow(width, portrait ? width + 1 : 0);
    values.iconOnlyToday = width < kIconOnlyTodayBelow;
    // While the quick view is open the arrows step through its appointments instead.
    values.showArrows = !portrait && !quickViewOpen;
    values.showExpand = portrait;
    values.expanded = state.topBarExpanded;
    values.titleExpands = portrait && width >= kTitleExpandsFrom;
    return values;
}

} // namespace calendar_layout

CalendarScreen::CalendarScreen(std::shared_ptr<CalendarViewModel> viewModel, CalendarGlobals& globals,
                               std::shared_ptr<CalendarKeys> keys, const Clock& clock, Scheduler& scheduler,
                               OneTimeHint::Services hints, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), globals_(globals), keys_(std::move(keys)), clock_(clock),
      scheduler_(scheduler), hintServices_(std::move(hints))
{
    // Set before the services are handed to the quick view hint below and later to the day heads.
    hintServices_.scheduler = &scheduler_;
    viewModel_->setDialogParent(this);
    CalendarViewModel* vm = viewModel_.get();
    // Comes before the first render(), because rebuildView() passes the drag controller to the
    // views and their mouse and paint hooks use the slot layer.
    installSlotLayer();

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(createSideBar());
    auto* mainArea = new QWidget(content);
    row->addWidget(mainArea, 1);
    auto* column = new QVBoxLayout(mainArea);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(0);
    controlBar_ = new CalendarControlBar({.onToday = [vm] { vm->jumpToToday(); },
                                          .onPrevious = [vm] { vm->previousPage(); },
                                          .onNext = [vm] { vm->nextPage(); },
                                          .onMode = [vm](CalendarViewMode mode) { vm->setCalendarViewMode(mode); },
                                          .onExpand = [vm] { vm->expand(); }},
                                         scheduler_, mainArea);
    column->addWidget(controlBar_);
    installNarrowParts(column);
    viewHost_ = new QWidget(mainArea);
    viewLayout_ = new QVBoxLayout(viewHost_);
    viewLayout_->setContentsMargins(0, 0, 0, 0);
    // The hint wraps the host and not the view itself, so rebuildView() can exchange the view
    // inside without touching the hint.
    quickViewHint_ = new OneTimeHint(
        viewHost_,
        {.hintId = u"quick_view_intro"_s,
         .title = u"Schnellansicht"_s,
         .message = u"Shift+Klick oder Rechtsklick auf einen Termin öffnet die Schnellansicht: alle Termine des "
                    "Rezepts mit Status direkt neben dem Kalender — mit den Pfeiltasten springst du von Termin zu "
                    "Termin."_s,
         .icon = Symbols::visibility,
         .preferredSide = HintBubbleSide::centerOfTarget,
         .markSeenOnShow = true},
        hintServices_, mainArea);
    column->addWidget(quickViewHint_, 1);

    // ← and → page; while the quick view is open the arrows belong to it.
    auto* arrows = new DirectionKeyListener(content, {.up = {}, .down = {},
                                                    .left = [vm] {
                                                        if (!vm->quickViewAppointment())
                                                            vm->previousPage();
                                                    },
                                                    .right = [vm] {
                                                        if (!vm->quickViewAppointment())
                                                            vm->nextPage();
                                                    }});
    auto* themed = new SystemUiOverlayThemed(arrows, {.lightIcons = true});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CalendarKeysScope(keys_, themed));

    connect(vm, &ViewModelBase::changed, this, &CalendarScreen::render);
    // No key has been shown yet, so this call builds the first view whatever the state is.
    render();
    installQuickViewAndDropZone();
}

// Members are destroyed after this body, and the child widgets only after that, in the base class.
// What children still need from the members must therefore be undone here: first the drop zones
// let go, then a running drag is cancelled, then the views go, and the view model is disposed of
// last.
CalendarScreen::~CalendarScreen()
{
    // The drag controller dies with this object, before the child widgets that registered with it.
    for (CalendarCancelDropZone* zone : findChildren<CalendarCancelDropZone*>())
        zone->detach();
    if (drag_)
        drag_->cancel();
    // The views go before the shared appointment window is set back to today's: their day heads would
    // rebuild on that, inside a window that may already be on its way out.
    for (QWidget* view : viewHost_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Views that rebuildView() replaced can still be children here, waiting for their deferred
        // deletion. Going through the host's children catches them as well, which deleting `view_`
        // alone would not.
        if (qobject_cast<PracticeWeekView*>(view) || qobject_cast<PracticeMultiWeekView*>(view))
            delete view;
    }
    view_ = nullptr;
    weekView_ = nullptr;
    viewModel_->dispose();
}

// Connects dragging and the empty slots of the day columns with the view model. The callbacks
// carry finished gestures out to it, and the hooks let the detector ask this screen for geometry,
// rules and repaints. The detector is also registered as a drag target, so a dragged appointment
// can be dropped on a slot.
void CalendarScreen::installSlotLayer()
{
    CalendarViewModel* vm = viewModel_.get();
    drag_ = std::make_unique<AppointmentDragController>(globals_, scheduler_, [vm] { vm->filter(QString()); });
    // The ghosts are drawn by the day columns' paint hooks, so a change during a drag shows only
    // once the columns repaint.
    drag_->onChanged = [this] { repaintDays(); };
    GhostCalendarDetector::Callbacks callbacks;
    callbacks.onCreateAppointment = [vm](const DateTime& start, const Therapist& therapist, int minutes) {
        vm->openPatientSelectionForSlot(start, therapist, minutes);
    };
    callbacks.onCreateBlocker = [vm](const DateTime& start, const Therapist& therapist, int minutes) {
        detach(vm->createBlockerForSlot(start, therapist, minutes));
    };
    callbacks.onCreateAbsence = [vm](const DateTime& start, const DateTime& end, const Therapist& therapist) {
        vm->openAbsenceDialogForSlot(start, end, therapist);
    };
    callbacks.onReschedule = [vm](const AppointmentWithDetails& item, const DateTime& start, const Therapist& therapist) {
        detach(vm->rescheduleAppointment(item, start, therapist));
    };
    callbacks.onOpenWorkingHours = [vm](const Therapist& therapist) { vm->openTherapistWorkingHours(therapist); };
    callbacks.onManageMeetings = [vm] { vm->openMeetings(); };
    callbacks.onBlocked = [vm](const QString& message) { vm->showSlotBlocked(message); };
    GhostCalendarDetector::Hooks hooks;
    // dayFor describes a day that is already known, while dayAt finds the day under a global
    // position, as needed when a drag crosses from one column to another.
    hooks.dayFor = [this](const DateTime& day, const QSizeF& size) { return slotLayerDay(day, size); };
    hooks.dayAt = [this](const QPointF& global) { return slotLayerHit(global); };
    hooks.repaint = [this] { repaintDays(); };
    hooks.context = [this] { return static_cast<QWidget*>(this); };
    slotLayer_ = new GhostCalendarDetector(globals_, vm->dialogs(), std::move(callbacks), std::move(hooks), this);
    drag_->addTarget(slotLayer_);
}

// Searches the views on show, one for day and week mode and one per week in the nine-week view.
// Dates are compared without their time, and views that have been deleted meanwhile read as null
// and are skipped. The result is null when the day is not on show.
PracticeWeekView* CalendarScreen::viewOfDay(const DateTime& day) const
{
    const DateTime date = day.dateOnly();
    for (const QPointer<PracticeWeekView>& view : dayViews_) {
        if (!view)
            continue;
        for (TimelineDayColumnBase* column : view->timeline()->dayColumns()) {
            if (column->date().dateOnly() == date)
                return view;
        }
    }
    return nullptr;
}

// Collects what the slot layer needs to turn a position in a day column into a time and a
// therapist and to judge the slot. Gives nothing when no view shows the day or none of its columns
// belongs to a known therapist.
std::optional<SlotLayerDay> CalendarScreen::slotLayerDay(const DateTime& day, const QSizeF& size) const
{
    PracticeWeekView* view = viewOfDay(day);
    if (!view)
        return std::nullopt;
    const CalendarViewModel& vm = *viewModel_;
    SlotLayerDay layer;
    layer.width = size.width();
    // The height per minute comes from the view on show, so positions fit its current scale. A
    // slot length of 0 or less is raised to 1 minute, which keeps the grid step positive.
    layer.grid = {.date = day.dateOnly(), .minuteHeight = view->heightPerMinute(),
                  .startHour = vm.state().openingHour, .slotMinutes = std::max(1, vm.state().slotLength)};
    layer.rules.date = day.dateOnly();
    layer.rules.mode = vm.schedulingMode();
    layer.rules.defaultDurationMinutes = vm.state().appointmentDurationMinutes;
    if (HolidayService* holidays = vm.holidays())
        layer.rules.isHoliday = holidays->isHoliday(day, vm.officeZip());
    // The view's column ids lead the loop, so the therapists end up in column order, left to
    // right, and not in the order of the view model's list.
    for (const qint64 id : view->columnIdsFor(day)) {
        for (const TherapistWithDetails& therapist : vm.therapistsWithDetails()) {
            // Pointers into the view model's list are stored, not copies. The layer must not be
            // kept beyond a change of that list.
            if (therapist.therapist.id.value_or(0) == id)
                layer.rules.therapists.push_back(&therapist);
        }
    }
    if (layer.rules.therapists.empty())
        return std::nullopt;
    const auto onDay = globals_.appointmentsOnDay(day);
    layer.rules.appointments.assign(onDay.begin(), onDay.end());
    return layer;
}

// Finds the day column under a global position and returns the position relative to that column,
// together with its size. Between columns or outside the calendar there is no hit.
std::optional<SlotLayerHit> CalendarScreen::slotLayerHit(const QPointF& globalPos) const
{
    for (const QPointer<PracticeWeekView>& view : dayViews_) {
        if (!view)
            continue;
        for (TimelineDayColumnBase* column : view->timeline()->dayColumns()) {
            // A hidden column still has a rectangle that could contain the mapped point, so it is
            // ruled out before the geometry is asked.
            if (!column->isVisible())
                continue;
            // The nine weeks' blocks scroll sideways: only the part of a column inside the list counts.
            const QPointF at = column->mapFromGlobal(globalPos);
            if (QRectF(column->rect()).contains(at) && column->visibleRegion().contains(at.toPoint()))
                return SlotLayerHit{column->date(), at, QSizeF(column->size())};
        }
    }
    return std::nullopt;
}

void CalendarScreen::repaintDays() const
{
    for (const QPointer<PracticeWeekView>& view : dayViews_) {
        if (!view)
            continue;
        // update() only schedules painting, so several calls before the event loop runs again end
        // in one repaint per column.
        for (TimelineDayColumnBase* column : view->timeline()->dayColumns())
            column->update();
    }
}

// pickLayout() must come first, since render() builds its key from `narrow_`. Rendering on each
// resize is needed even within one layout, because the control bar's values and the floating
// toolbar's place depend on the width.
void CalendarScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    pickLayout();
    render();
}

// Acts only when the limit is crossed: from 1300 to 1260 in landscape nothing happens, from 1260
// to 1240 the layout turns narrow. The flag changes at once, so the render() right after it
// already uses the new layout, while the view model hears of it later.
void CalendarScreen::pickLayout()
{
    const bool narrow = calendar_layout::isNarrow(width(), height());
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    // After the current event, as the view model's rebuild may replace the view under the resize.
    QTimer::singleShot(0, this, [this, narrow] {
        viewModel_->setNarrowLayout(narrow);
        // The narrow layout has no nine weeks, so the mode itself is moved to the week. Going back
        // to a wide layout does not restore it.
        if (narrow && viewModel_->state().selectedViewMode == CalendarViewMode::weeks)
            viewModel_->setCalendarViewMode(CalendarViewMode::week);
    });
}

// The key holds what a view is built from and cannot take on later. In day and week mode the
// selected date is left out, so paging there keeps the view and its scroll position instead of
// building a new one.
CalendarScreen::ViewKey CalendarScreen::viewKeyFor(const CalendarState& state) const
{
    ViewKey key;
    key.mode = state.selectedViewMode;
    // Bridges the time until pickLayout()'s deferred call has changed the mode in the view model.
    if (narrow_ && key.mode == CalendarViewMode::weeks)
        key.mode = CalendarViewMode::week;
    QList<qint64> ids;
    // Starts from all therapists, so a selected one who is no longer in the list adds no id.
    for (const Therapist& therapist : state.therapists) {
        for (const Therapist& selected : state.selectedTherapists) {
            if (selected.id == therapist.id)
                ids << therapist.id.value_or(0);
        }
    }
    // Sorted so that picking the same therapists in another order, 7 then 3 or 3 then 7, gives an
    // equal key and no rebuild.
    std::sort(ids.begin(), ids.end());
    key.therapistIds = ids;
    key.showWeekends = viewModel_->showWeekends();
    key.openingHour = state.openingHour;
    key.closingHour = state.closingHour;
    key.narrow = narrow_;
    // The nine weeks are built from fixed Mondays. Going from Wednesday to Friday of one week
    // keeps this value, and going a week further changes it and rebuilds the view.
    if (key.mode == CalendarViewMode::weeks)
        key.firstMonday = calendar_navigation::mondayOf(state.selectedDate);
    return key;
}

// Brings every part in line with the current state. It runs on each change of the view model, on
// resizes and on new badge counts, so the costly rebuild of the view is held back by the key
// comparison.
void CalendarScreen::render()
{
    const CalendarState& state = viewModel_->state();
    controlBar_->setValues(calendar_layout::controlBarValues(state, viewModel_->showWeekends(),
                                                             viewModel_->quickViewAppointment().has_value(), width(),
                                                             height() > width(), clock_));
    const ViewKey key = viewKeyFor(state);
    if (!shownKey_ || !(*shownKey_ == key)) {
        // Recorded along with the rebuild, as the new view's heads read the current notes anyway
        // and the next render() need not refresh them again.
        shownDayNotes_ = state.dayNotesByDate;
        rebuildView(key);
    } else if (shownDayNotes_ != state.dayNotesByDate) {
        // A note written or changed: the heads show it at once, in the week view as in the day view.
        shownDayNotes_ = state.dayNotesByDate;
        if (weekView_ && weekView_->timeline())
            weekView_->timeline()->rebuildDayHeaders();
    }
    // The side bar serves the wide layout; the therapist chips, mini calendar panel and floating
    // toolbar take its place in the narrow one.
    sideBar_->setVisible(!narrow_);
    quickViewHint_->setHintEnabled(!narrow_);
    QList<qint64> selectedIds;
    for (const Therapist& therapist : state.selectedTherapists)
        selectedIds << therapist.id.value_or(0);
    // In the wide layout the chips get an empty list of therapists.
    chips_->setTherapists(narrow_ ? state.therapists : QList<Therapist>{}, selectedIds);
    miniPanel_->setExpanded(narrow_ && state.topBarExpanded);
    miniPanel_->miniCalendar()->setSelectedDate(state.selectedDate);
    // Must follow the possible rebuild above, because it reads the scroll offset of the view now
    // on show.
    placeFloatingToolbar();
    CalendarSideBar::Values side;
    side.therapists = state.therapists;
    for (const Therapist& therapist : state.selectedTherapists)
        side.selectedIds << therapist.id.value_or(0);
    side.showWeekends = viewModel_->showWeekends();
    side.weekendSwitchShown = viewModel_->officeShowsWeekends() && !viewModel_->therapistAccess();
    side.weekendFilterEnabled = viewModel_->weekendFilterEnabled();
    side.selectedDate = state.selectedDate;
    // Both counts are kept as members by the watch functions, since each render() hands the side
    // bar a complete set of values.
    side.openRequests = openRequests_;
    side.waitlistMatches = waitlistMatches_;
    sideBar_->setValues(side);
}

// The chips and the mini calendar panel join the column between control bar and view, so the order
// of these calls sets their order on screen. They exist in the wide layout too, where render()
// leaves them without content or collapsed.
void CalendarScreen::installNarrowParts(QVBoxLayout* column)
{
    CalendarViewModel* vm = viewModel_.get();
    chips_ = new CalendarTherapistChips([vm](const Therapist& therapist, bool selected) {
        if (selected)
            vm->addTherapistToFilter(therapist);
        else
            vm->removeFromFilter(therapist);
    });
    column->addWidget(chips_);
    // The mini calendar's panel, open while the title is expanded.
    miniPanel_ = new CalendarMiniPanel({.selectedDate = DateTime::now(clock_).dateOnly(),
                                        .onJumpToDate = [vm](const DateTime& date) { vm->jumpToDate(date); },
                                        .clock = &clock_,
                                        .scheduler = &scheduler_},
                                       [vm] { vm->expand(); }, clock_, scheduler_);
    column->addWidget(miniPanel_);
    // Its parent is the screen and it joins no layout, so it can float over the calendar.
    // placeFloatingToolbar() sets its geometry by hand.
    floatingToolbar_ = new CalendarFloatingToolbar({.onSearch = [vm](const QString& text) { vm->filter(text); },
                                                    .onPrevious = [vm] { vm->previousPage(); },
                                                    .onNext = [vm] { vm->nextPage(); },
                                                    .onAiScanner = [vm] { vm->navigate(AiScannerRoute()); }},
                                                   scheduler_, this);
}

// Runs from render() and on each vertical scroll of a day or week view, as the scroll offset
// decides whether the toolbar shows.
void CalendarScreen::placeFloatingToolbar()
{
    if (!floatingToolbar_)
        return;
    // `weekView_` is null in the nine-week view, which therefore never shows the toolbar.
    const TimelineCalendarViewBase* timeline = weekView_ ? weekView_->timeline() : nullptr;
    const bool shown = narrow_ && timeline && CalendarFloatingToolbar::shownAt(timeline->verticalOffset());
    // Leaves at least 16 on either side and stops growing at 560: a screen 400 wide gives 368 at x
    // 16, one 1000 wide gives 560 at x 220.
    const int w = std::min(width() - 32, 560);
    floatingToolbar_->setRestingGeometry(
        QRect((width() - w) / 2, height() - CalendarFloatingToolbar::kBottomGap - 64, w, 64));
    floatingToolbar_->setShown(shown);
}

// The callbacks only forward to the view model. What the side bar displays comes back through
// render(), so the pointer is kept besides being returned for the layout.
QWidget* CalendarScreen::createSideBar()
{
    CalendarViewModel* vm = viewModel_.get();
    CalendarSideBar::Callbacks c;
    c.onTherapistToggled = [vm](const Therapist& therapist, bool selected) {
        if (selected)
            vm->addTherapistToFilter(therapist);
        else
            vm->removeFromFilter(therapist);
    };
    c.onWeekendFilter = [vm](bool on) { vm->setWeekendFilterEnabled(on); };
    c.onJumpToDate = [vm](const DateTime& date) { vm->jumpToDate(date); };
    c.onSearch = [vm](const QString& text) { vm->filter(text); };
    c.onPlanner = [vm] { vm->openPlanner(); };
    c.onWaitlist = [vm] { vm->navigate(WaitlistRoute()); };
    c.onAiScanner = [vm] { vm->navigate(AiScannerRoute()); };
    c.onRequests = [vm] { vm->navigate(AppointmentRequestsRoute()); };
    sideBar_ = new CalendarSideBar(std::move(c), clock_, scheduler_);
    return sideBar_;
}

void CalendarScreen::watchOpenRequests(Stream<std::vector<AppointmentWithDetails>> appointments)
{
    requestsSubscription_ = appointments.listen([this](const std::vector<AppointmentWithDetails>& rows) {
        const int count = calendar_side_bar::openRequestCount(rows);
        // Rows can change without changing the count, and then there is nothing new to show. A new
        // count leaves the view key as it is, so render() updates the badge without rebuilding the
        // calendar.
        if (count == openRequests_)
            return;
        openRequests_ = count;
        render();
    });
}

void CalendarScreen::watchWaitlistMatches(Stream<std::set<qint64>> matches)
{
    // Errors leave the last count; the waitlist screen reports them.
    waitlistSubscription_ = matches.listen(
        [this](const std::set<qint64>& ids) {
            // Only the size matters here: if one match leaves and another arrives, the badge stays
            // the same.
            if (int(ids.size()) == waitlistMatches_)
                return;
            waitlistMatches_ = int(ids.size());
            render();
        },
        [](std::exception_ptr) {});
}

// Builds the head for one day, either as a column head or, with `dayTitle`, as the title of the
// day view. The views call it through dayHeaderBuilder whenever they build their heads, so it
// reads notes, counts and selection afresh each time.
QWidget* CalendarScreen::dayHeadFor(const DateTime& day, bool dayTitle)
{
    CalendarViewModel* vm = viewModel_.get();
    QSet<qint64> ids;
    for (const Therapist& therapist : vm->state().selectedTherapists)
        ids.insert(therapist.id.value_or(0));
    DayHeadOptions o;
    o.date = day;
    // The day title is marked when its day is today, as the day on show is the selected one
    // anyway. In the week the mark goes to the selected day.
    o.selected = dayTitle ? DateTimeHelpers::isToday(day, clock_) : day.dateOnly() == vm->state().selectedDate.dateOnly();
    o.note = vm->noteForDay(day).value_or(QString());
    o.pendingCount = globals_.plannedPastAppointmentsCountForDay(day, ids);
    o.onNote = [vm, day] { detach(vm->openDayNoteDialog(day)); };
    // Without planned appointments the callback stays empty, so the head has no such action to
    // run.
    if (globals_.hasPlannedAppointmentsForDay(day))
        o.onMarkAllCompleted = [vm, day] { detach(vm->markAllAppointmentsCompletedForDay(day)); };
    o.onPrint = [vm, day] { detach(vm->printDayPlan(day)); };
    o.onJumpToDate = [vm](const DateTime& date) { vm->jumpToDate(date); };
    o.narrow = narrow_;
    o.clock = &clock_;
    o.scheduler = &scheduler_;
    auto* head = new DayHeadWithHint(o, globals_.bulkStatusHintDay, hintServices_);
    return dayTitle ? makeDayTitle(head) : head;
}

// Called twice for a day, once below the tiles and once above them. The first pass draws the
// background with the ghosts that are no move, and the second draws only the move ghosts.
void CalendarScreen::paintSlotLayer(QPainter& painter, const QRectF& area, const DateTime& day,
                                    const QList<qint64>& columns, double minuteHeight, bool overTiles) const
{
    QList<SlotGhost> ghosts;
    for (const SlotGhost& ghost : slotLayer_ ? slotLayer_->ghostsFor(day) : QList<SlotGhost>{}) {
        // Keeps move ghosts when painting over the tiles and all other kinds when painting under
        // them, so no ghost is drawn in both passes.
        if ((ghost.kind == SlotGhost::Kind::move) == overTiles)
            ghosts << ghost;
    }
    // Only the upper pass may stop here. The lower one still has the day's background to paint
    // when there are no ghosts.
    if (overTiles && ghosts.isEmpty())
        return;
    const CalendarViewModel& vm = *viewModel_;
    GhostDayInput input;
    input.date = day;
    input.mode = vm.schedulingMode();
    input.showWeekend = vm.showWeekends();
    input.startHour = vm.state().openingHour;
    input.minuteHeight = minuteHeight;
    for (const qint64 id : columns) {
        for (const TherapistWithDetails& therapist : vm.therapistsWithDetails()) {
            if (therapist.therapist.id == id)
                input.columns.push_back(&therapist);
        }
    }
    // The days repeat the same columns, so the neighbours across the day borders come from this
    // day's own list: with A, B, C the previous day ends with C and the next begins with A. The
    // check is needed because front() and back() are undefined on an empty list.
    if (!input.columns.empty()) {
        input.previousDayLast = input.columns.back();
        input.nextDayFirst = input.columns.front();
    }
    if (HolidayService* holidays = vm.holidays())
        GhostCalendarDetector::markHolidays(input, *holidays, vm.officeZip());
    const auto onDay = globals_.appointmentsOnDay(day);
    input.appointments.assign(onDay.begin(), onDay.end());
    if (overTiles)
        GhostCalendarDetector::paintGhosts(painter, area, input, ghosts);
    else
        GhostCalendarDetector::paint(painter, area, input, ghosts);
}

// Replaces the view on show by one built for `key` and points everything that refers to the view
// at the new one: `weekView_`, `dayViews_` and the timeline keys.
void CalendarScreen::rebuildView(const ViewKey& key)
{
    shownKey_ = key;
    if (view_) {
        viewLayout_->removeWidget(view_);
        // The old view may be the source of the event that led here, so it leaves the layout now
        // and is destroyed once control is back in the event loop.
        view_->deleteLater();
        view_ = nullptr;
    }
    CalendarViewModel* vm = viewModel_.get();
    const CalendarState& state = vm->state();
    PracticeWeekViewSettings s;
    s.focusedDate = state.selectedDate;
    // A block of the nine-week view is a week of its own, so it takes 7 days like the plain week.
    s.daysPerPage = key.mode == CalendarViewMode::day ? 1 : 7;
    s.firstHour = key.openingHour;
    s.lastHour = key.closingHour;
    s.showWeekends = key.showWeekends;
    s.selectedTherapistIds = key.therapistIds;
    s.minDate = globals_.calendarPastFloor();
    s.compact = key.narrow;
    s.screenWidth = width();
    // The view has already turned its page and only reports it. The date it sets is not part of
    // the day or week key, so the resulting render() does not replace the view.
    s.onPageChanged = [vm](const DateTime& page) { vm->onCalendarPageChanged(page); };
    s.openAppointment = [vm](const AppointmentWithDetails& details) { vm->openAppointment(details); };
    s.cycleAppointmentStatus = [vm](const AppointmentWithDetails& details) { vm->cycleAppointmentStatus(details); };
    s.resizeAppointment = [vm](const AppointmentWithDetails& details, const DateTime& start, const DateTime& end) {
        detach(vm->resizeAppointment(details, start, end));
    };
    s.onShiftTap = [vm](const AppointmentWithDetails& details) { detach(vm->openAppointmentQuickView(details)); };
    const bool dayTitle = key.mode == CalendarViewMode::day;
    // The hooks from here on run later, during building, painting and mouse input, and then read
    // the screen's state of that moment. Only `dayTitle` is fixed for this view.
    s.dayHeaderBuilder = [this, dayTitle](const DateTime& day) { return dayHeadFor(day, dayTitle); };
    s.backgroundInput = [this](QMouseEvent* event, const DateTime& day, const QSizeF& size) {
        return slotLayer_->pointerEvent(event, day, size);
    };
    s.backgroundCursor = [this](const QPointF&, const DateTime&) { return slotLayer_->cursor(); };
    s.backgroundLeft = [this](const DateTime&) { slotLayer_->pointerLeft(); };
    s.paintDayBackground = [this](QPainter& p, const QRectF& r, const DateTime& day, const QList<qint64>& columns,
                                  double minuteHeight) { paintSlotLayer(p, r, day, columns, minuteHeight, false); };
    // The move ghost lies over the tiles: its conflict mark must show where the time is taken.
    s.paintDayForeground = [this](QPainter& p, const QRectF& r, const DateTime& day, const QList<qint64>& columns,
                                  double minuteHeight) { paintSlotLayer(p, r, day, columns, minuteHeight, true); };
    const double screenWidth = width();
    s.paintHourLabel = [screenWidth](QPainter& p, const QRectF& r, const DateTime& hour) {
        TimeLineElement::paint(p, r, hour, screenWidth);
    };
    s.clock = &clock_;
    s.scheduler = &scheduler_;

    if (key.mode == CalendarViewMode::weeks) {
        QList<DateTime> mondays;
        // viewKeyFor() sets `firstMonday` whenever the mode is weeks, so it can be dereferenced
        // here. The blocks start 0, 7, 14 and so on up to 56 days after it, counted in calendar
        // days so that a clock change does not shift them.
        for (int week = 0; week < kNineWeeks; ++week)
            mondays << key.firstMonday->addCalendarDays(7 * week);
        auto* nine = new PracticeMultiWeekView(mondays, s, globals_, drag_.get(), viewHost_);
        view_ = nine;
        // Null here also tells render() and placeFloatingToolbar() that there is no single
        // timeline to work on.
        weekView_ = nullptr;
        dayViews_.clear();
        for (PracticeWeekView* block : nine->blocks())
            dayViews_ << block;
        keys_->dayTimelineKey = nullptr;
        keys_->weekTimelineKey = nullptr;
    } else {
        auto* week = new PracticeWeekView(s, globals_, drag_.get(), viewHost_);
        weekView_ = week;
        dayViews_ = {week};
        // The timeline is the sender, so the connection ends with it when the view is replaced.
        connect(week->timeline(), &TimelineCalendarViewBase::verticalOffsetChanged, this,
                [this](double) { placeFloatingToolbar(); });
        // At most one of the two keys is set, so a timeline of the mode left behind is not
        // reachable through the other key.
        keys_->dayTimelineKey = key.mode == CalendarViewMode::day ? week->timeline() : nullptr;
        keys_->weekTimelineKey = key.mode == CalendarViewMode::week ? week->timeline() : nullptr;
        view_ = week;
    }
    viewLayout_->addWidget(view_);
}
