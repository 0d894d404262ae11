/*
 * Turns pointer, keyboard and tile-drag input over the day columns into ghosts, booking dialogs
 * and callbacks. Each position is resolved to a slot through the `dayFor` and `dayAt` hooks and
 * `slot_rules`, and the result is kept in `state_`, which `ghostsFor` and `cursor` read back for
 * painting. A press stores an anchor, moves stretch it, and the release clears it before
 * `activateSlot` picks a callback or a detached dialog coroutine. Dragged tiles run through
 * `dragMoved`, then `dropped` or `dragLeft`. Changes to hover, create or drag state end in
 * `publishParallelHover`, which keeps the shared `parallelHoverSlot` in step.
 */
#include "app/ui/office/screens/calendar/ghost_calendar_detector.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/screens/calendar/calendar_dialogs.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using slot_rules::SlotOutcome;

namespace {

// Bounds and null check in one place: a column index outside the list or an empty column entry
// gives none. The result is a copy, so it stays usable after the `SlotLayerDay` is gone.
std::optional<Therapist> therapistAt(const SlotLayerDay& day, int column)
{
    if (column < 0 || column >= int(day.rules.therapists.size()) || !day.rules.therapists[std::size_t(column)])
        return std::nullopt;
    return day.rules.therapists[std::size_t(column)]->therapist;
}

std::optional<int> columnAt(const SlotLayerDay& day, double x)
{
    return slot_rules::computeTherapist(x, day.width, int(day.rules.therapists.size()));
}

// The cast drops a started minute: 45 minutes and 30 seconds count as 45.
int minutesOf(const Appointment& a)
{
    return int(std::chrono::duration_cast<std::chrono::minutes>(a.end.difference(a.start)).count());
}

// A parallel booking is asked for, allowed, and lies over an appointment: the half-width ghost.
bool parallelOver(const SlotLayerDay& day, const Therapist& therapist, const DateTime& start, int minutes, bool modifier)
{
    // The overlap test is what separates the half-width ghost from a normal one: with the modifier
    // held over a free slot this is false, and the ghost keeps its full width. A therapist without
    // an id is looked up as 0.
    return modifier && slot_rules::allowsParallel(day.rules, therapist, start, minutes)
        && !slot_rules::overlappingAppointments(day.rules, therapist.id.value_or(0), start, minutes).empty();
}

// A slot resolved completely: it exists only when both the time and a therapist column were found,
// so users need no further checks.
struct SlotUnder {
    DateTime start;
    int column = 0;
    Therapist therapist;
};

// Resolves y to the start time and x to the column independently; if either fails there is no
// slot. Callers then clear the hover, decline the press or ignore the tap.
std::optional<SlotUnder> slotUnder(const SlotLayerDay& day, const QPointF& at)
{
    const std::optional<DateTime> time = slot_rules::computeTime(day.grid, at.y());
    const std::optional<int> column = columnAt(day, at.x());
    const std::optional<Therapist> therapist = column ? therapistAt(day, *column) : std::nullopt;
    if (!time || !therapist)
        return std::nullopt;
    return SlotUnder{*time, *column, *therapist};
}

// Fills only what the three kinds share. `reason`, `parallelHalf` and `conflict` keep their
// defaults until `ghostsFor` sets those that apply to the kind.
SlotGhost ghostOf(SlotGhost::Kind kind, int column, const DateTime& start, int minutes)
{
    SlotGhost g;
    g.kind = kind;
    g.column = column;
    g.start = start;
    g.durationMinutes = minutes;
    return g;
}

// Compares the calendar date only, so a ghost starting at 14:00 matches a day column whose date
// stands at midnight.
bool sameDay(const DateTime& a, const DateTime& b)
{
    return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

} // namespace

GhostCalendarDetector::GhostCalendarDetector(CalendarGlobals& globals, std::shared_ptr<CalendarDialogs> dialogs,
                                             Callbacks callbacks, Hooks hooks, QObject* parent)
    : QObject(parent), globals_(globals), dialogs_(std::move(dialogs)), callbacks_(std::move(callbacks)),
      hooks_(std::move(hooks))
{
    // Watches every key for the modifier and never consumes one.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

// The published slot lives in the globals and outlasts this view; without the reset, readers would
// keep seeing a parallel hover from a detector that no longer exists.
GhostCalendarDetector::~GhostCalendarDetector()
{
    if (state_.hoverTime)
        globals_.parallelHoverSlot.setValue(std::nullopt);
}

bool GhostCalendarDetector::modifierPressed() const
{
    if (hooks_.modifierPressed)
        return hooks_.modifierPressed();
    // Asks for the current keyboard state instead of `keyboardModifiers()`, which follows the
    // events already processed: the application filter runs before the key event is delivered.
    return (QGuiApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

void GhostCalendarDetector::repaint()
{
    if (hooks_.repaint)
        hooks_.repaint();
}

// As a filter on the application object it sees a key event once for each receiver it is sent to.
// `modifierChanged` returns early when nothing changed, so the repeated calls cost little.
bool GhostCalendarDetector::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // Key repeats do not change the modifier.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            modifierChanged();
    }
    return false;
}

// Brings the hover up to date when the modifier changes while the pointer rests, as no mouse move
// arrives to do it. The day is rebuilt from the stored hover time and size.
void GhostCalendarDetector::modifierChanged()
{
    const bool held = modifierPressed();
    if (held == state_.modifierHeld)
        return;
    // Stored before the globals are set, so a nested call during that notification finds no
    // difference and returns.
    state_.modifierHeld = held;
    globals_.parallelCreateModifierHeld.setValue(held);
    if (state_.hoverTime && state_.hoverColumn && hooks_.dayFor) {
        // The hover ghost switches between the normal and the parallel one.
        if (const auto day = hooks_.dayFor(state_.hoverTime->dateOnly(), state_.hoverSize)) {
            if (const auto therapist = therapistAt(*day, *state_.hoverColumn)) {
                const int minutes = day->rules.defaultDurationMinutes;
                state_.hoverParallel = parallelOver(*day, *therapist, *state_.hoverTime, minutes, held);
                state_.hoverReason = slot_rules::unavailabilityReason(day->rules, *therapist, *state_.hoverTime, held, minutes);
            }
        }
        repaint();
    }
    publishParallelHover();
}

// Recomputes the shared slot from the current state instead of taking it from callers, so it can
// be called after any change. For therapist 7 hovered at 10:00 with a default of 30 minutes it
// publishes 7, 10:00 to 10:30. While a tile is dragged or a create drag has moved, it publishes
// none.
void GhostCalendarDetector::publishParallelHover()
{
    std::optional<ParallelHoverSlot> slot;
    if (state_.hoverTime && state_.hoverColumn && !state_.draggedItem && !state_.createMoved && hooks_.dayFor) {
        if (const auto day = hooks_.dayFor(state_.hoverTime->dateOnly(), state_.hoverSize)) {
            if (const auto therapist = therapistAt(*day, *state_.hoverColumn)) {
                const int minutes = day->rules.defaultDurationMinutes;
                if (parallelOver(*day, *therapist, *state_.hoverTime, minutes, modifierPressed()))
                    slot = ParallelHoverSlot{therapist->id.value_or(0), *state_.hoverTime,
                                             state_.hoverTime->add(std::chrono::minutes(minutes))};
            }
        }
    }
    // Set only on a real difference, because this runs on every hover move and observers need not
    // be woken for the same slot.
    if (globals_.parallelHoverSlot.value() != slot)
        globals_.parallelHoverSlot.setValue(slot);
}

// Does the rule lookups and the repaint only when the pointer enters another slot; moves within
// one slot just refresh the size and the published slot.
void GhostCalendarDetector::hover(const SlotLayerDay& day, const QPointF& at, const QSizeF& size)
{
    const std::optional<SlotUnder> slot = slotUnder(day, at);
    if (!slot) {
        clearHover();
        return;
    }
    const DateTime time = slot->start;
    const bool changed = !state_.hoverTime || !state_.hoverTime->isAtSameMomentAs(time) || state_.hoverColumn != slot->column;
    // Kept for later: `modifierChanged` and `publishParallelHover` have no mouse event to take the
    // column size from, yet `dayFor` needs it.
    state_.hoverSize = size;
    if (changed) {
        QToolTip::hideText();
        const int minutes = day.rules.defaultDurationMinutes;
        const bool modifier = modifierPressed();
        state_.hoverTime = time;
        state_.hoverColumn = slot->column;
        state_.hoverDurationMinutes = minutes;
        state_.hoverReason = slot_rules::unavailabilityReason(day.rules, slot->therapist, time, modifier, minutes);
        state_.hoverParallel = parallelOver(day, slot->therapist, time, minutes, modifier);
        repaint();
    }
    publishParallelHover();
}

void GhostCalendarDetector::clearHover()
{
    // Read before the resets, so that moving over an area without slots does not repaint each
    // time.
    const bool had = state_.hoverTime.has_value();
    state_.hoverTime.reset();
    state_.hoverColumn.reset();
    state_.hoverReason.reset();
    state_.hoverParallel = false;
    if (had) {
        QToolTip::hideText();
        repaint();
    }
    publishParallelHover();
}

void GhostCalendarDetector::pointerLeft()
{
    if (!state_.hoverTime)
        return;
    clearHover();
}

// Drops the anchor and everything derived from it. Callers that still need the values must copy
// them first.
void GhostCalendarDetector::resetCreate()
{
    state_.createStart.reset();
    state_.createColumn.reset();
    state_.createTherapist.reset();
    state_.createDurationMinutes.reset();
    state_.createMoved = false;
    state_.createParallel = false;
    repaint();
    publishParallelHover();
}

// The return value says whether the event was taken. A day without columns, or a position without
// a slot on press, is declined and left to others.
bool GhostCalendarDetector::pointerEvent(QMouseEvent* event, const DateTime& day, const QSizeF& size)
{
    if (!hooks_.dayFor)
        return false;
    const std::optional<SlotLayerDay> layer = hooks_.dayFor(day, size);
    if (!layer)
        return false;
    const QPointF at = event->position();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // A tile drag owns the pointer; a press during it must not start a second gesture.
        if (globals_.isDraggingAppointment.value())
            return false;
        const std::optional<SlotUnder> slot = slotUnder(*layer, at);
        if (!slot)
            return false;
        const Therapist& therapist = slot->therapist;
        // Tests one grid slot, not the default duration. With 15-minute slots and a 30-minute
        // default, a press at 10:00 before an appointment at 10:20 counts as free, and the later
        // activation judges the full length.
        const bool occupied =
            !slot_rules::overlappingAppointments(layer->rules, therapist.id.value_or(0), slot->start, layer->grid.slotMinutes).empty();
        if (event->button() == Qt::RightButton) {
            // A right click on an occupied slot does nothing.
            if (occupied)
                return false;
            // Passes the modifier as held, so a right click gets the same outcome as a click with
            // Control or Meta.
            activateSlot(*layer, slot->start, therapist, layer->rules.defaultDurationMinutes, true);
            return true;
        }
        if (event->button() != Qt::LeftButton)
            return false;
        if (occupied && !(modifierPressed() && slot_rules::allowsParallel(layer->rules, therapist, slot->start, layer->grid.slotMinutes)))
            return true; // the release is a tap on a taken slot
        // From here the gesture has an anchor. `createMoved` stays false until the pointer reaches
        // another minute, so a press without movement is released as a tap with the default
        // duration.
        state_.createStart = slot->start;
        state_.createColumn = slot->column;
        state_.createTherapist = therapist;
        state_.createDurationMinutes = layer->rules.defaultDurationMinutes;
        state_.createSize = size;
        state_.createMoved = false;
        state_.createParallel = modifierPressed();
        return true;
    }
    case QEvent::MouseMove: {
        if (state_.createStart && state_.createTherapist && (event->buttons() & Qt::LeftButton)) {
            // Sticky: once the modifier was seen during the drag, letting go of it does not turn
            // the parallel booking back into a normal one.
            if (modifierPressed())
                state_.createParallel = true;
            const int pointerMinute = slot_rules::snappedMinute(layer->grid, at.y());
            // Compared in snapped minutes of the day: with the anchor at 9:00, which is 540, a
            // pointer snapping to 570 has moved, while jitter that still snaps to 540 has not.
            const bool moved = pointerMinute != minuteOfDay(*state_.createStart);
            const int duration = slot_rules::createDuration(layer->rules, *state_.createTherapist, *state_.createStart,
                                                            pointerMinute, layer->grid.slotMinutes);
            if (moved != state_.createMoved || duration != state_.createDurationMinutes) {
                QToolTip::hideText();
                // Also sticky: dragging back to the anchor remains a drag, so the release keeps
                // the dragged duration instead of falling back to the default.
                state_.createMoved = state_.createMoved || moved;
                state_.createDurationMinutes = duration;
                // The create ghost takes over from the hover ghost; the next move without a button
                // sets the hover again.
                state_.hoverTime.reset();
                state_.hoverColumn.reset();
                state_.hoverReason.reset();
                state_.hoverParallel = false;
                repaint();
                publishParallelHover();
            }
            return true;
        }
        // Hovering needs all buttons up and no tile in the air. The move is still reported as not
        // taken.
        if (event->buttons() == Qt::NoButton && !state_.draggedItem)
            hover(*layer, at, size);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // A right release is taken without action, since the press already did the work; other
        // buttons are declined.
        if (event->button() != Qt::LeftButton)
            return event->button() == Qt::RightButton;
        if (state_.createStart && state_.createTherapist) {
            // Copies, because `resetCreate` below empties the optionals they come from.
            const DateTime start = *state_.createStart;
            const Therapist therapist = *state_.createTherapist;
            const int duration = state_.createMoved ? state_.createDurationMinutes.value_or(layer->rules.defaultDurationMinutes)
                                                    : layer->rules.defaultDurationMinutes;
            const bool parallel = state_.createParallel || modifierPressed();
            // The anchor's day may differ from the column the pointer ends on; its rules decide.
            const std::optional<SlotLayerDay> anchor = hooks_.dayFor(start.dateOnly(), state_.createSize);
            // Cleared before the activation, so the create ghost is gone when a callback runs or a
            // dialog opens.
            resetCreate();
            if (anchor)
                activateSlot(*anchor, start, therapist, duration, parallel);
            return true;
        }
        // A plain tap on the slot under the pointer.
        if (const std::optional<SlotUnder> slot = slotUnder(*layer, at))
            activateSlot(*layer, slot->start, slot->therapist, layer->rules.defaultDurationMinutes, modifierPressed());
        return true;
    }
    default:
        return false;
    }
}

// The comparison is with the exact reason texts from the slot rules, so changing a text there
// changes the cursor here. Other reasons keep the pointing hand.
std::optional<Qt::CursorShape> GhostCalendarDetector::cursor() const
{
    if (state_.createStart && state_.createMoved)
        return Qt::SizeVerCursor;
    if (state_.hoverReason == u"Urlaub"_s || state_.hoverReason == u"Belegt"_s)
        return Qt::ForbiddenCursor;
    return Qt::PointingHandCursor;
}

// The hover ghost gives way to a moved create drag and to a dragged tile. Each ghost is returned
// only for the day its start falls on, so every column can ask with its own date.
QList<SlotGhost> GhostCalendarDetector::ghostsFor(const DateTime& day) const
{
    QList<SlotGhost> ghosts;
    const bool creating = state_.createStart && state_.createMoved;
    if (state_.hoverTime && state_.hoverColumn && !state_.draggedItem && !creating && sameDay(*state_.hoverTime, day)) {
        SlotGhost g = ghostOf(SlotGhost::Kind::hover, *state_.hoverColumn, *state_.hoverTime, state_.hoverDurationMinutes);
        g.reason = state_.hoverReason;
        g.parallelHalf = state_.hoverParallel;
        ghosts.append(g);
    }
    if (creating && state_.createColumn && sameDay(*state_.createStart, day)) {
        SlotGhost g = ghostOf(SlotGhost::Kind::create, *state_.createColumn, *state_.createStart,
                              state_.createDurationMinutes.value_or(30));
        g.parallelHalf = state_.createParallel;
        ghosts.append(g);
    }
    if (state_.draggedItem && state_.dragTime && state_.dragColumn && sameDay(*state_.dragTime, day)) {
        SlotGhost g = ghostOf(SlotGhost::Kind::move, *state_.dragColumn, *state_.dragTime, state_.dragDurationMinutes.value_or(30));
        g.conflict = state_.dragHasConflict;
        ghosts.append(g);
    }
    return ghosts;
}

// Common end of taps, right clicks and create drags. Outcomes that need no answer from the user
// are finished here at once; the rest open a dialog and continue in a coroutine.
void GhostCalendarDetector::activateSlot(const SlotLayerDay& day, const DateTime& start, const Therapist& therapist,
                                         int minutes, bool withModifier)
{
    // The reason is computed with the modifier only where the rules allow a parallel booking, so
    // holding it elsewhere does not count as one. `activationOutcome` still gets the plain
    // modifier.
    const bool parallelOk = withModifier && slot_rules::allowsParallel(day.rules, therapist, start, minutes);
    const std::optional<QString> reason = slot_rules::unavailabilityReason(day.rules, therapist, start, parallelOk, minutes);
    const SlotOutcome outcome = slot_rules::activationOutcome(reason, withModifier);
    switch (outcome) {
    case SlotOutcome::nothing:
        return;
    case SlotOutcome::absenceToast:
        if (callbacks_.onBlocked)
            callbacks_.onBlocked(u"Während Urlaub oder Krankheit kann kein Termin angelegt werden."_s);
        return;
    case SlotOutcome::create:
        if (callbacks_.onCreateAppointment)
            callbacks_.onCreateAppointment(start, therapist, minutes);
        return;
    default:
        detach(runActivation(outcome, reason, start, therapist, minutes));
    }
}

// Parameters are taken by value because the caller returns while the dialog is open, and
// references to its locals would dangle after the first suspension.
QCoro::Task<void> GhostCalendarDetector::runActivation(SlotOutcome outcome, std::optional<QString> reason, DateTime start,
                                                       Therapist therapist, int minutes)
{
    // The view can be destroyed while a dialog is open. After each dialog answer `self` must be
    // checked before any member is touched, including the callbacks.
    QPointer<GhostCalendarDetector> self(this);
    QWidget* context = hooks_.context ? hooks_.context() : nullptr;
    const DateTime end = start.add(std::chrono::minutes(minutes));
    switch (outcome) {
    case SlotOutcome::workingHoursPrompt: {
        if (!therapist.id)
            co_return;
        const bool ok = co_await dialogs_->confirm(
            context, u"Noch keine Arbeitszeiten"_s,
            u"Für "_s + therapist.formattedName()
                + u" müssen erst Arbeitszeiten angelegt werden, bevor Termine geplant werden können."_s,
            u"OK"_s);
        if (ok && self && callbacks_.onOpenWorkingHours)
            callbacks_.onOpenWorkingHours(therapist);
        co_return;
    }
    case SlotOutcome::meetingDialog: {
        const std::optional<MeetingSlotChoice> choice = co_await dialogs_->chooseDuringMeeting(context, therapist, reason.value_or(QString()));
        if (!self || !choice)
            co_return;
        if (*choice == MeetingSlotChoice::createAnyway && callbacks_.onCreateAppointment)
            callbacks_.onCreateAppointment(start, therapist, minutes);
        else if (*choice == MeetingSlotChoice::manageMeetings && callbacks_.onManageMeetings)
            callbacks_.onManageMeetings();
        co_return;
    }
    case SlotOutcome::chooser: {
        const std::optional<SlotCreateAction> action = co_await dialogs_->chooseSlotAction(context, therapist, start, end);
        if (!self || !action)
            co_return;
        switch (*action) {
        case SlotCreateAction::patientAppointment:
            // A free slot is booked directly. With a reason, the user is asked a second time
            // before an appointment is created; blockers and absences skip that question.
            if (!reason) {
                if (callbacks_.onCreateAppointment)
                    callbacks_.onCreateAppointment(start, therapist, minutes);
            } else {
                co_await confirmOutsideWorkingHours(*reason, start, therapist, minutes);
            }
            break;
        case SlotCreateAction::blocker:
            if (callbacks_.onCreateBlocker)
                callbacks_.onCreateBlocker(start, therapist, minutes);
            break;
        case SlotCreateAction::absence:
            if (callbacks_.onCreateAbsence)
                callbacks_.onCreateAbsence(start, end, therapist);
            break;
        }
        co_return;
    }
    case SlotOutcome::confirmOutsideHours:
        co_await confirmOutsideWorkingHours(reason.value_or(QString()), start, therapist, minutes);
        co_return;
    default:
        co_return;
    }
}

QCoro::Task<void> GhostCalendarDetector::confirmOutsideWorkingHours(QString reason, DateTime start, Therapist therapist,
                                                                    int minutes)
{
    // Needs its own guard: it suspends on a further dialog, and the check made by `runActivation`
    // covers only the time before that.
    QPointer<GhostCalendarDetector> self(this);
    QWidget* context = hooks_.context ? hooks_.context() : nullptr;
    const bool ok = co_await dialogs_->confirm(context, u"Keine Arbeitszeit"_s,
                                               slot_rules::outsideHoursText(therapist.formattedName(), reason),
                                               u"Trotzdem erstellen"_s);
    if (ok && self && callbacks_.onCreateAppointment)
        callbacks_.onCreateAppointment(start, therapist, minutes);
}

bool GhostCalendarDetector::containsGlobal(const QPointF& globalPos) const
{
    return hooks_.dayAt && hooks_.dayAt(globalPos).has_value();
}

void GhostCalendarDetector::dragMoved(const AppointmentWithDetails& details, const QPointF& globalPos)
{
    grabOffset_ = globals_.appointmentDragGrabOffset.value();
    updateDrag(details, globalPos);
}

// Works out the target slot and stores it for the move ghost and the drop. If the position gives
// no day, time or therapist, it returns early and the previous target stays in place.
void GhostCalendarDetector::updateDrag(const AppointmentWithDetails& details, const QPointF& globalPos)
{
    const std::optional<SlotLayerHit> hit = hooks_.dayAt ? hooks_.dayAt(globalPos) : std::nullopt;
    if (!hit || !hooks_.dayFor)
        return;
    const std::optional<SlotLayerDay> day = hooks_.dayFor(hit->day, hit->size);
    if (!day)
        return;
    // The tile's top decides the time, the pointer the column.
    const std::optional<DateTime> time = slot_rules::computeTime(day->grid, hit->position.y() - grabOffset_.y());
    if (!time)
        return;
    const std::optional<int> column = columnAt(*day, hit->position.x());
    // Without a column under the pointer the appointment keeps its own therapist; a column without
    // a therapist ends the update.
    const std::optional<Therapist> therapist = column ? therapistAt(*day, *column) : std::optional<Therapist>(details.therapist);
    if (!therapist)
        return;
    const std::optional<QString> refusal = slot_rules::dragRefusal(day->rules, details, *time, *therapist);
    const bool conflict = refusal.has_value();
    // Skips the repaint while the target is unchanged, as moves arrive far more often than the
    // slot changes. The conflict flag is part of the test, since it changes how the ghost looks.
    if (state_.dragTime && state_.dragTime->isAtSameMomentAs(*time) && state_.dragTherapist
        && state_.dragTherapist->id == therapist->id && state_.dragHasConflict == conflict)
        return;
    QToolTip::hideText();
    state_.dragTime = time;
    state_.dragColumn = column.value_or(0);
    state_.dragTherapist = therapist;
    state_.dragDurationMinutes = minutesOf(details.appointment);
    state_.dragHasConflict = conflict;
    state_.dragRefusal = refusal;
    state_.draggedItem = details;
    repaint();
    publishParallelHover();
}

// Clears the move state only. `grabOffset_` is kept, because `dropped` still needs the value from
// the last move.
void GhostCalendarDetector::dragLeft()
{
    state_.dragTime.reset();
    state_.dragColumn.reset();
    state_.dragTherapist.reset();
    state_.dragDurationMinutes.reset();
    state_.dragHasConflict = false;
    state_.dragRefusal.reset();
    state_.draggedItem.reset();
    repaint();
    publishParallelHover();
}

bool GhostCalendarDetector::dropped(const AppointmentWithDetails& details, const QPointF& globalPos)
{
    // The controller ends the drag (and its grab offset) before it drops: the landing slot is read again
    // with the offset of the last move.
    updateDrag(details, globalPos);
    // Decided and copied before `dragLeft`, which empties the state. The callbacks then run with
    // the move ghost already removed.
    const bool take = state_.dragTime && state_.dragTherapist && !state_.dragHasConflict;
    const std::optional<DateTime> time = state_.dragTime;
    const std::optional<Therapist> therapist = state_.dragTherapist;
    const std::optional<QString> refusal = state_.dragRefusal;
    dragLeft();
    if (take && callbacks_.onReschedule)
        callbacks_.onReschedule(details, *time, *therapist);
    // The tile goes back to where it was; the user is told why.
    if (!take && time && refusal && callbacks_.onBlocked)
        callbacks_.onBlocked(*refusal);
    // False tells the caller that the appointment was not moved, whether the slot refused it or no
    // target was found.
    return take;
}
