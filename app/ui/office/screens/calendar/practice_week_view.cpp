/*
 * Shows therapist appointments on a paged timeline by translating the view's settings and the
 * shared globals into a timeline configuration and a set of hooks. The timeline calls the hooks to
 * lay out, paint and handle input for its events; pointer events on tiles go through input_, whose
 * callbacks end in the settings' functions. The hooks reach input_, settings_ and heightPerMinute_
 * through the captured view, so these are ready before the timeline is created. Height changes
 * recompute the scale and hand the timeline a fresh configuration, while changes in the globals
 * only repaint the day columns.
 */
#include "app/ui/office/screens/calendar/practice_week_view.h"

#include <cmath>
#include <limits>

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/ui/office/screens/calendar/week_view_layout.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/utils/date_helpers.h"

using namespace Qt::StringLiterals;

PracticeWeekView::PracticeWeekView(PracticeWeekViewSettings settings, CalendarGlobals& globals,
                                   AppointmentDragController* drag, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), globals_(globals), drag_(drag)
{
    input_ = std::make_unique<EventAppointmentInput>(
        globals_, drag_,
        EventAppointmentCallbacks{
            .onTap = [this](const AppointmentWithDetails& d) { if (settings_.openAppointment) settings_.openAppointment(d); },
            .onShiftTap = [this](const AppointmentWithDetails& d) { if (settings_.onShiftTap) settings_.onShiftTap(d); },
            .onStatusTap = [this](const AppointmentWithDetails& d) {
                // Asked again at the moment of the tap, so the action depends on the clock then
                // and not on when the tile was last painted.
                if (hasStatusAction(d) && settings_.cycleAppointmentStatus)
                    settings_.cycleAppointmentStatus(d);
            },
            .onResize = [this](const AppointmentWithDetails& d, const DateTime& s, const DateTime& e) {
                if (settings_.resizeAppointment)
                    settings_.resizeAppointment(d, s, e);
            },
        });
    input_->setFeedbackHost(this);
    // No height is known yet; infinity makes the scale functions return their minimum. It has to
    // be set before timelineConfig() reads it, and the first resize replaces it.
    heightPerMinute_ = scaleFor(std::numeric_limits<double>::infinity());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    timeline_ = new TimelineCalendarView<AppointmentPayload>(timelineConfig(), globals_.mainEventStore, hooks(), this);
    layout->addWidget(timeline_);
    // These values change how tiles or the slot layer look, not which events exist, so a repaint
    // is enough. The listeners use timeline_ and are therefore added after it is created.
    const auto repaint = [this] {
        for (auto* column : timeline_->dayColumns())
            column->update();
    };
    subscriptions_.push_back(globals_.statusBusyAppointmentIds.addListener(repaint));
    subscriptions_.push_back(globals_.billedPrescriptionIds.addListener(repaint));
    subscriptions_.push_back(globals_.parallelCreateModifierHeld.addListener(repaint));
    subscriptions_.push_back(globals_.parallelHoverSlot.addListener(repaint));
    subscriptions_.push_back(globals_.isDraggingAppointment.addListener(repaint));
}

PracticeWeekView::~PracticeWeekView() = default;

// A clock from the settings takes precedence over the system clock, which lets the time-dependent
// status rule run against a fixed time.
DateTime PracticeWeekView::now() const
{
    return DateTime::now(settings_.clock ? *settings_.clock : Clock::system());
}

// Builds the whole configuration from settings_ and the current scale. It serves both construction
// and resizing, so an option added here takes effect in both cases.
TimelineCalendarViewConfig PracticeWeekView::timelineConfig() const
{
    TimelineCalendarViewConfig c;
    c.daysPerPage = settings_.daysPerPage;
    c.showWeekends = settings_.showWeekends;
    c.showDayDividers = true;
    c.initialDate = settings_.focusedDate;
    c.minDate = settings_.minDate;
    c.maxDate = settings_.maxDate;
    c.startHour = settings_.firstHour;
    c.endHour = settings_.lastHour;
    c.heightPerMinute = heightPerMinute_;
    // The day view's ruler follows the screen only; its header is a little taller.
    const bool dayView = settings_.daysPerPage == 1;
    // The compact flag is dropped for a single day: a compact day view on a 1400 wide screen still
    // gets the 73 wide ruler, and only a screen under 400 brings it down to 40.
    c.timeColumnWidth = week_view::timeColumnWidth(settings_.compact && !dayView, settings_.screenWidth);
    c.headerHeight = dayView ? week_view::dayHeaderHeight : week_view::headerHeight;
    c.headerRadius = settings_.headerRadius;
    c.showLiveTime = true;
    c.liveTimeColor = ThemeHelpers::primaryColor();
    c.halfHourLineColor = QColor(0xF4, 0xF4, 0xF4);
    c.animationMilliseconds = 300;
    c.onPageChanged = settings_.onPageChanged;
    c.clock = settings_.clock;
    c.scheduler = settings_.scheduler;
    c.paintHourLabel = settings_.paintHourLabel;
    c.dayHeaderBuilder = settings_.dayHeaderBuilder;
    c.cornerBuilder = [](const DateTime& first) -> QWidget* {
        auto* label = new QLabel(u"KW\n%1"_s.arg(getIsoWeekNumber(first)));
        label->setAlignment(Qt::AlignCenter);
        ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimaryContainer()).applyTo(*label);
        return label;
    };
    return c;
}

// The selected therapists decide the columns, even those without an event that day. Only with no
// selection are the ids taken from the day's events, where therapists 7, 3 and 7 become the
// columns 3 and 7.
QList<qint64> PracticeWeekView::columnIdsFor(const DateTime& day) const
{
    QList<qint64> ids;
    if (settings_.selectedTherapistIds.isEmpty()) {
        for (const AppointmentEvent& e : globals_.mainEventStore.eventsOnDay(day)) {
            if (e.payload)
                ids.append(e.payload->appointment.therapistId);
        }
    }
    return week_view::columnIdsFor(settings_.selectedTherapistIds, ids);
}

// Available from the start time onwards: at exactly 09:00 an appointment starting at 09:00 already
// has it, at 08:59 it does not.
bool PracticeWeekView::hasStatusAction(const AppointmentWithDetails& details) const
{
    return !details.appointment.start.isAfter(now());
}

// Finds the neighbouring appointments and turns them into resize limits. An edge that touches its
// neighbour gets no handle: for 09:00 to 09:30 with the next start at 09:30 the end is fixed, with
// the next start at 10:00 it can be dragged and 10:00 is passed as the limit. A missing neighbour
// leaves the edge free and its limit unset.
EventAppointmentAllows PracticeWeekView::allowsFor(const AppointmentWithDetails& details) const
{
    const ResizeNeighbors neighbours = globals_.resizeNeighborsFor(details);
    EventAppointmentAllows allows;
    allows.limits = {.heightPerMinute = heightPerMinute_, .snapMinutes = settings_.snapMinutes,
                     .earliestStart = neighbours.previousEnd, .latestEnd = neighbours.nextStart};
    allows.resizeStart = !neighbours.previousEnd || !neighbours.previousEnd->isAtSameMomentAs(details.appointment.start);
    allows.resizeEnd = !neighbours.nextStart || !neighbours.nextStart->isAtSameMomentAs(details.appointment.end);
    return allows;
}

// Collects the tile's state afresh from settings, globals and drag controller. Painting, hit
// testing, cursor and tooltip all use it, so the status circle is clickable where it is drawn.
EventAppointmentLook PracticeWeekView::lookFor(const AppointmentWithDetails& details) const
{
    EventAppointmentLook look;
    look.clock = settings_.clock;
    look.viewer = settings_.viewer;
    look.billedPrescriptionIds = globals_.billedPrescriptionIds.value();
    look.statusBusyAppointmentIds = globals_.statusBusyAppointmentIds.value();
    look.hasStatusTap = hasStatusAction(details) && bool(settings_.cycleAppointmentStatus);
    // The first operand rules out an unset selection before the ids are compared.
    look.selected = settings_.selectedAppointmentId && details.appointment.id == settings_.selectedAppointmentId;
    look.narrowScreen = settings_.screenWidth < week_view::narrowWidth;
    // The controller may be null, and the match is by appointment id, so a reloaded copy of the
    // dragged appointment is still recognised.
    look.dragged = drag_ && drag_->dragging() && drag_->dragged() && drag_->dragged()->appointment.id == details.appointment.id;
    return look;
}

TimelineEventHooks<AppointmentPayload> PracticeWeekView::hooks()
{
    TimelineEventHooks<AppointmentPayload> h;
    h.layoutEvents = [this](const QList<AppointmentEvent>& events, double width, double) {
        if (events.isEmpty())
            return QList<PositionedTimelineEvent<AppointmentPayload>>{};
        // Takes the day from the first event, so the list must hold events of a single day; the
        // check above also keeps first() off an empty list. The paint hooks use the same
        // columnIdsFor, which keeps backgrounds and tiles in the same column order.
        const QList<qint64> columns = columnIdsFor(events.first().date);
        return layoutTimelineEvents<AppointmentPayload, qint64>(
            {.edgeInset = week_view::edgeInset(settings_.screenWidth), .startHour = settings_.firstHour,
             .endHour = settings_.lastHour, .heightPerMinute = heightPerMinute_, .width = width},
            events, columns, [](const AppointmentEvent& e) -> std::optional<qint64> {
                return e.payload ? std::optional<qint64>(e.payload->appointment.therapistId) : std::nullopt;
            });
    };
    h.paintDayBackground = [this](QPainter& p, const QRectF& column, const DateTime& day) {
        if (settings_.paintDayBackground)
            settings_.paintDayBackground(p, column, day, columnIdsFor(day), heightPerMinute_);
    };
    h.paintDayForeground = [this](QPainter& p, const QRectF& column, const DateTime& day) {
        if (settings_.paintDayForeground)
            settings_.paintDayForeground(p, column, day, columnIdsFor(day), heightPerMinute_);
    };
    h.paintEvent = [this](QPainter& p, const QRectF& slot, const DateTime&, const AppointmentEvent& e) {
        if (!e.payload)
            return;
        const QRectF shown = EventAppointmentInput::shrunkSlot(slot, *e.payload, globals_.parallelCreateModifierHeld.value(),
                                                               globals_.parallelHoverSlot.value());
        // Tests for a running resize first, since an unset id must not count as a match.
        const bool resizing = input_->resizingAppointmentId() && input_->resizingAppointmentId() == e.payload->appointment.id;
        const EventAppointmentLook look = lookFor(*e.payload);
        EventAppointment::paint(p, resizing ? input_->resizedSlot(shown) : shown, *e.payload, look);
        // The overlay with the new times is drawn after the tile so that it lies on top, and only
        // while the resize has a range to show.
        if (const auto range = resizing ? input_->resizingRange() : std::nullopt)
            EventAppointment::paintResizeOverlay(p, input_->resizedSlot(shown), *e.payload, range->first, range->second,
                                                 look.narrowScreen);
    };
    // Forwards mouse events on a tile to input_ and reports whether they were consumed. Events
    // without a payload are declined, as there is no appointment to act on.
    h.eventInput = [this](QMouseEvent* event, const QRectF& slot, const DateTime&, const AppointmentEvent& e) {
        if (!e.payload)
            return false;
        const QPointF pos = event->position();
        const QPointF global = event->globalPosition();
        bool taken = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            taken = input_->press(pos, global, event->button(), event->modifiers(), slot, *e.payload, allowsFor(*e.payload),
                                  EventAppointment::statusCircleRect(slot, *e.payload, lookFor(*e.payload)));
            break;
        case QEvent::MouseMove:
            // Hover runs on each move, but only move() decides whether the event counts as taken.
            input_->hover(pos, slot, allowsFor(*e.payload));
            taken = input_->move(pos, global);
            break;
        case QEvent::MouseButtonRelease:
            taken = input_->release(pos, global);
            break;
        default:
            break;
        }
        // Repaints all columns, even if the event was not taken, because hovering alone may change
        // what is drawn and feedback need not stay within one day.
        for (auto* column : timeline_->dayColumns())
            column->update();
        return taken;
    };
    h.backgroundInput = [this](QMouseEvent* event, const DateTime& day) {
        if (!settings_.backgroundInput)
            return false;
        // The callback needs the size of the day's column, so the matching widget is looked up by
        // date; a day that is not among the columns is declined.
        for (auto* column : timeline_->dayColumns()) {
            if (column->date() == day)
                return settings_.backgroundInput(event, day, QSizeF(column->size()));
        }
        return false;
    };
    h.backgroundCursor = settings_.backgroundCursor;
    h.backgroundLeft = settings_.backgroundLeft;
    h.toolTip = [this](const QPointF&, const QRectF& slot, const DateTime&, const AppointmentEvent& e) {
        return e.payload ? EventAppointment::toolTip(slot, *e.payload, lookFor(*e.payload)) : QString();
    };
    h.cursor = [this](const QPointF& at, const QRectF& slot, const AppointmentEvent& e) -> std::optional<Qt::CursorShape> {
        if (!e.payload)
            return std::nullopt;
        // Handles are tested before the status circle, so where the two overlap the resize cursor
        // wins.
        if (EventAppointmentInput::handleAt(at, slot, allowsFor(*e.payload)))
            return Qt::SizeVerCursor;
        if (const auto circle = EventAppointment::statusCircleRect(slot, *e.payload, lookFor(*e.payload)); circle && circle->contains(at))
            return Qt::PointingHandCursor;
        return std::nullopt;
    };
    return h;
}

// The day view and the week view have headers of different height, so each has its own formula for
// the height left to the hours.
double PracticeWeekView::scaleFor(double availableHeight) const
{
    return settings_.daysPerPage == 1 ? week_view::dayHeightPerMinute(availableHeight, settings_.firstHour, settings_.lastHour)
                                      : week_view::heightPerMinute(availableHeight, settings_.firstHour, settings_.lastHour);
}

void PracticeWeekView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double next = scaleFor(event->size().height());
    // Skips the reconfiguration when the scale stays the same, as with a change of width only, or
    // while both heights are so small that the minimum applies.
    if (std::abs(next - heightPerMinute_) > 1e-9) {
        heightPerMinute_ = next;
        timeline_->setConfig(timelineConfig());
    }
}
