#include "app/ui/office/screens/calendar/calendar_screen.h"

#include <algorithm>

#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/screens/calendar/calendar_keys.h"
#include "app/ui/office/screens/calendar/calendar_navigation.h"
#include "app/ui/office/screens/calendar/day_head.h"
#include "app/ui/office/screens/calendar/ghost_calendar_detector.h"
#include "app/ui/office/screens/calendar/practice_multi_week_view.h"
#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "app/ui/shared/views/controls/direction_key_listener.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/utils/date_helpers.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kNarrowBelow = 1250;
constexpr int kCompactBelow = 625;
constexpr int kIconOnlyTodayBelow = 450;
constexpr int kNineWeeks = 9;

} // namespace

namespace calendar_layout {

bool isNarrow(int width, int height)
{
    return width < kNarrowBelow || height > width;
}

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
    values.isOnTarget = state.selectedDate.dateOnly() == target.dateOnly();
    values.title = CalendarViewModeFormatter::format(state.selectedViewMode, state.selectedDate);
    values.mode = state.selectedViewMode;
    values.compact = portrait || width < kCompactBelow;
    values.iconOnlyToday = width < kIconOnlyTodayBelow;
    // While the quick view is open the arrows step through its appointments instead.
    values.showArrows = !portrait && !quickViewOpen;
    return values;
}

} // namespace calendar_layout

CalendarScreen::CalendarScreen(std::shared_ptr<CalendarViewModel> viewModel, CalendarGlobals& globals,
                               std::shared_ptr<CalendarKeys> keys, const Clock& clock, Scheduler& scheduler,
                               QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), globals_(globals), keys_(std::move(keys)), clock_(clock),
      scheduler_(scheduler)
{
    viewModel_->setDialogParent(this);
    CalendarViewModel* vm = viewModel_.get();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(0);
    controlBar_ = new CalendarControlBar({.onToday = [vm] { vm->jumpToToday(); },
                                          .onPrevious = [vm] { vm->previousPage(); },
                                          .onNext = [vm] { vm->nextPage(); },
                                          .onMode = [vm](CalendarViewMode mode) { vm->setCalendarViewMode(mode); }},
                                         scheduler_, content);
    column->addWidget(controlBar_);
    viewHost_ = new QWidget(content);
    viewLayout_ = new QVBoxLayout(viewHost_);
    viewLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(viewHost_, 1);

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
    render();
    installQuickViewAndDropZone();
}

CalendarScreen::~CalendarScreen()
{
    viewModel_->dispose();
}

void CalendarScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    pickLayout();
    render();
}

void CalendarScreen::pickLayout()
{
    const bool narrow = calendar_layout::isNarrow(width(), height());
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    // After the current event, as the view model's rebuild may replace the view under the resize.
    QTimer::singleShot(0, this, [this, narrow] {
        viewModel_->setNarrowLayout(narrow);
        if (narrow && viewModel_->state().selectedViewMode == CalendarViewMode::weeks)
            viewModel_->setCalendarViewMode(CalendarViewMode::week);
    });
}

CalendarScreen::ViewKey CalendarScreen::viewKeyFor(const CalendarState& state) const
{
    ViewKey key;
    key.mode = state.selectedViewMode;
    if (narrow_ && key.mode == CalendarViewMode::weeks)
        key.mode = CalendarViewMode::week;
    QList<qint64> ids;
    for (const Therapist& therapist : state.therapists) {
        for (const Therapist& selected : state.selectedTherapists) {
            if (selected.id == therapist.id)
                ids << therapist.id.value_or(0);
        }
    }
    std::sort(ids.begin(), ids.end());
    key.therapistIds = ids;
    key.showWeekends = viewModel_->showWeekends();
    key.openingHour = state.openingHour;
    key.closingHour = state.closingHour;
    key.narrow = narrow_;
    if (key.mode == CalendarViewMode::weeks)
        key.firstMonday = calendar_navigation::mondayOf(state.selectedDate);
    return key;
}

void CalendarScreen::render()
{
    const CalendarState& state = viewModel_->state();
    controlBar_->setValues(calendar_layout::controlBarValues(state, viewModel_->showWeekends(),
                                                             viewModel_->quickViewAppointment().has_value(), width(),
                                                             height() > width(), clock_));
    const ViewKey key = viewKeyFor(state);
    if (!shownKey_ || !(*shownKey_ == key))
        rebuildView(key);
}

QWidget* CalendarScreen::dayHeadFor(const DateTime& day)
{
    CalendarViewModel* vm = viewModel_.get();
    QSet<qint64> ids;
    for (const Therapist& therapist : vm->state().selectedTherapists)
        ids.insert(therapist.id.value_or(0));
    DayHeadOptions o;
    o.date = day;
    o.selected = day.dateOnly() == vm->state().selectedDate.dateOnly();
    o.note = vm->noteForDay(day).value_or(QString());
    o.pendingCount = globals_.plannedPastAppointmentsCountForDay(day, ids);
    o.onNote = [vm, day] { detach(vm->openDayNoteDialog(day)); };
    if (globals_.hasPlannedAppointmentsForDay(day))
        o.onMarkAllCompleted = [vm, day] { detach(vm->markAllAppointmentsCompletedForDay(day)); };
    o.onPrint = [vm, day] { detach(vm->printDayPlan(day)); };
    o.onJumpToDate = [vm](const DateTime& date) { vm->jumpToDate(date); };
    o.narrow = narrow_;
    o.clock = &clock_;
    o.scheduler = &scheduler_;
    return new DayHead(o);
}

void CalendarScreen::paintSlotLayer(QPainter& painter, const QRectF& area, const DateTime& day,
                                    const QList<qint64>& columns, double minuteHeight) const
{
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
    if (!input.columns.empty()) {
        input.previousDayLast = input.columns.back();
        input.nextDayFirst = input.columns.front();
    }
    if (HolidayService* holidays = vm.holidays())
        GhostCalendarDetector::markHolidays(input, *holidays, vm.officeZip());
    const auto onDay = globals_.appointmentsOnDay(day);
    input.appointments.assign(onDay.begin(), onDay.end());
    GhostCalendarDetector::paint(painter, area, input);
}

void CalendarScreen::rebuildView(const ViewKey& key)
{
    shownKey_ = key;
    if (view_) {
        viewLayout_->removeWidget(view_);
        view_->deleteLater();
        view_ = nullptr;
    }
    CalendarViewModel* vm = viewModel_.get();
    const CalendarState& state = vm->state();
    PracticeWeekViewSettings s;
    s.focusedDate = state.selectedDate;
    s.daysPerPage = key.mode == CalendarViewMode::day ? 1 : 7;
    s.firstHour = key.openingHour;
    s.lastHour = key.closingHour;
    s.showWeekends = key.showWeekends;
    s.selectedTherapistIds = key.therapistIds;
    s.minDate = globals_.calendarPastFloor();
    s.compact = key.narrow;
    s.screenWidth = width();
    s.onPageChanged = [vm](const DateTime& page) { vm->onCalendarPageChanged(page); };
    s.openAppointment = [vm](const AppointmentWithDetails& details) { vm->openAppointment(details); };
    s.cycleAppointmentStatus = [vm](const AppointmentWithDetails& details) { vm->cycleAppointmentStatus(details); };
    s.resizeAppointment = [vm](const AppointmentWithDetails& details, const DateTime& start, const DateTime& end) {
        detach(vm->resizeAppointment(details, start, end));
    };
    s.onShiftTap = [vm](const AppointmentWithDetails& details) { detach(vm->openAppointmentQuickView(details)); };
    s.dayHeaderBuilder = [this](const DateTime& day) { return dayHeadFor(day); };
    s.paintDayBackground = [this](QPainter& p, const QRectF& r, const DateTime& day, const QList<qint64>& columns,
                                  double minuteHeight) { paintSlotLayer(p, r, day, columns, minuteHeight); };
    const double screenWidth = width();
    s.paintHourLabel = [screenWidth](QPainter& p, const QRectF& r, const DateTime& hour) {
        TimeLineElement::paint(p, r, hour, screenWidth);
    };
    s.clock = &clock_;
    s.scheduler = &scheduler_;

    if (key.mode == CalendarViewMode::weeks) {
        QList<DateTime> mondays;
        for (int week = 0; week < kNineWeeks; ++week)
            mondays << key.firstMonday->addCalendarDays(7 * week);
        view_ = new PracticeMultiWeekView(mondays, s, globals_, nullptr, viewHost_);
        keys_->dayTimelineKey = nullptr;
        keys_->weekTimelineKey = nullptr;
    } else {
        auto* week = new PracticeWeekView(s, globals_, nullptr, viewHost_);
        keys_->dayTimelineKey = key.mode == CalendarViewMode::day ? week->timeline() : nullptr;
        keys_->weekTimelineKey = key.mode == CalendarViewMode::week ? week->timeline() : nullptr;
        view_ = week;
    }
    viewLayout_->addWidget(view_);
}
