// The quick-view panel: an appointment's prescription beside the calendar, kept live, and the arrow keys
// that step from appointment to appointment through the columns and days.
//
// Decided: the keys come through an application event filter that exists only while the panel is open.
// Escape always closes; the arrows stay with a focused text field, so the search field's cursor still
// moves while the panel is open.

#include "app/ui/office/screens/calendar/calendar_view_model.h"

#include <algorithm>

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/data/services/appointments/quick_view_utils.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/communication/held_mail_entry.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "app/ui/office/screens/calendar/calendar_text_focus.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "platform/reactive/first.h"

namespace {

// Minutes since local midnight, so 09:30 gives 570. Times are converted to local first because the
// tiles are compared by the clock time seen in the calendar.
int quickViewMinuteOfDay(const DateTime& value)
{
    const DateTime local = value.toLocal();
    return local.hour() * 60 + local.minute();
}

} // namespace

QList<Therapist> CalendarViewModel::quickViewTherapists() const
{
    QList<Therapist> list;
    for (const TherapistWithDetails& entry : therapistsWithDetails_)
        list << entry.therapist;
    return list;
}

// Takes the first value of the prescription's stream. A missing source, an error and a stream
// without a value all come back as nullopt, so callers handle one case of failure and no exception
// from the read.
QCoro::Task<std::optional<PrescriptionWithDetails>> CalendarViewModel::readPrescription(qint64 prescriptionId)
{
    if (!d_.prescriptionById)
        co_return std::nullopt;
    QCoro::Task<PrescriptionWithDetails> reading = first(d_.prescriptionById(prescriptionId));
    const Outcome<PrescriptionWithDetails> outcome = co_await outcomeOf(std::move(reading));
    if (outcome.error || !outcome.value)
        co_return std::nullopt;
    co_return *outcome.value;
}

// Blockers, appointments without a prescription, and those whose prescription can't be read or is
// orphaned go to openAppointment instead. The prescription is read before anything on screen
// changes, so an open panel keeps its content until the new one is ready.
QCoro::Task<void> CalendarViewModel::openAppointmentQuickView(AppointmentWithDetails appointment,
                                                             std::optional<bool> asPanel)
{
    if (!context())
        co_return;
    if (appointment.appointment.blocker || !appointment.appointment.prescriptionId) {
        openAppointment(appointment);
        co_return;
    }
    const auto alive = lifeToken();
    const std::optional<PrescriptionWithDetails> prescription = co_await readPrescription(*appointment.appointment.prescriptionId);
    if (!alive || !contextMounted())
        co_return;
    if (!prescription || prescription->prescription.isOrphan()) {
        openAppointment(appointment);
        co_return;
    }
    // Without an explicit wish the layout decides: a narrow one gets the dialog, a wide one the
    // panel. Passing true or false overrides that.
    if (!asPanel.value_or(!narrowLayout_)) {
        co_await showQuickViewDialog(std::move(appointment), *prescription);
        co_return;
    }
    // The old subscription ends before the fields change, or a late value of the previous
    // prescription would land beside the new appointment. If this calendar's own panel is already
    // open it is refilled in place, without running its closer.
    quickViewSubscription_.cancel();
    // Only one panel in the application: another calendar's closes first.
    if (!quickViewAppointment_)
        d_.session->closeActiveQuickView();
    quickViewAppointment_ = appointment;
    quickViewPrescription_ = prescription;
    // The position of the last tap is taken over once, on opening; stepping with the arrow keys
    // leaves it as it is.
    quickViewAnchorX_ = d_.globals->lastAppointmentTapX;
    // This has to follow the assignment of quickViewAppointment_, because attachQuickViewKeys does
    // nothing while no appointment is set.
    attachQuickViewKeys();
    // The closer captures this view model, so closeQuickView withdraws it from the session again.
    d_.session->setActiveQuickViewCloser([this] { closeQuickView(); });
    notifyListeners();
    subscribeQuickViewPrescription(*appointment.appointment.prescriptionId);
}

// The dialog gets the prescription already read, to show at once, together with the live stream
// for later changes. Its callbacks check the life token, since the dialog may call them after the
// view model is gone.
QCoro::Task<void> CalendarViewModel::showQuickViewDialog(AppointmentWithDetails appointment,
                                                        PrescriptionWithDetails prescription)
{
    if (!d_.dialogs || !d_.prescriptionById)
        co_return;
    const auto alive = lifeToken();
    // The dialog keeps no view-model fields: its actions go straight to the appointment actions.
    std::function<void(const AppointmentWithDetails&)> open = [this, alive](const AppointmentWithDetails& row) {
        if (alive)
            openAppointment(row);
    };
    // The prescription is captured by value because the callback can run long after this
    // coroutine's arguments have changed or gone. The status change itself runs detached, so the
    // dialog doesn't wait for it.
    std::function<void(const AppointmentWithDetails&)> status = [this, alive, prescription](const AppointmentWithDetails& row) {
        if (alive)
            detach(changeAppointmentStatus(row, std::nullopt, prescription));
    };
    QCoro::Task<void> shown = d_.dialogs->showAppointmentQuickView(
        context(), appointment, d_.prescriptionById(*appointment.appointment.prescriptionId), prescription,
        quickViewTherapists(), std::move(open), std::move(status));
    co_await shown;
}

// Each new value replaces the shown prescription and redraws the panel. A value that arrives after
// closing is ignored, and an error in the stream leaves the last prescription on screen.
void CalendarViewModel::subscribeQuickViewPrescription(qint64 prescriptionId)
{
    if (!d_.prescriptionById)
        return;
    quickViewSubscription_ = d_.prescriptionById(prescriptionId).listen(
        [this](const PrescriptionWithDetails& prescription) {
            if (!quickViewAppointment_)
                return;
            quickViewPrescription_ = prescription;
            notifyListeners();
        },
        [](std::exception_ptr) {});
}

// The subscription, the key filter and the session's closer are released before the check for an
// open panel, so they go even when none is shown. Listeners are notified only if a panel really
// was open, which makes a second call silent.
void CalendarViewModel::closeQuickView()
{
    quickViewSubscription_.cancel();
    detachQuickViewKeys();
    d_.session->clearActiveQuickViewCloser();
    if (!quickViewAppointment_)
        return;
    hideCalendarToolTip();
    quickViewAppointment_.reset();
    quickViewPrescription_.reset();
    notifyListeners();
}

void CalendarViewModel::openHeldAppointmentMail(const AppointmentWithDetails& appointment)
{
    if (QWidget* context = dialogParentPointer()) {
        // The leading :: picks the free function of the same name; without it the call would look
        // for this member. Where there is no parent widget, the code below goes to the
        // communication page instead.
        detach(::openHeldAppointmentMail(context, appointment));
        return;
    }
    if (d_.navigate)
        d_.navigate(CommunicationRoute());
}

void CalendarViewModel::closeActiveQuickView()
{
    d_.session->closeActiveQuickView();
}

// The flag keeps the filter from being installed twice when openAppointmentQuickView refills an
// open panel. It is set together with the installation and cleared in detachQuickViewKeys.
void CalendarViewModel::attachQuickViewKeys()
{
    if (!quickViewAppointment_ || quickViewKeysAttached_ || !qApp)
        return;
    qApp->installEventFilter(this);
    quickViewKeysAttached_ = true;
}

void CalendarViewModel::detachQuickViewKeys()
{
    if (!quickViewKeysAttached_)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    quickViewKeysAttached_ = false;
}

bool CalendarViewModel::eventFilter(QObject* watched, QEvent* event)
{
    // A key reaches the filter once per receiver on its way up; only the first (the focus widget's) counts.
    if (event->type() != QEvent::KeyPress || !quickViewAppointment_ || !watched->isWidgetType())
        return StateViewModel<CalendarState>::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Repeats of a held key are passed on to the widget, so holding an arrow down moves by one
    // appointment and not through the whole column.
    if (key->isAutoRepeat())
        return false;
    return handleQuickViewKey(key->key());
}

// Returning true swallows the key, and false lets the focused widget have it. The step methods
// return true even when there is nowhere to go, so an arrow at the end of the calendar doesn't
// scroll something else.
bool CalendarViewModel::handleQuickViewKey(int key)
{
    if (!quickViewAppointment_)
        return false;
    switch (key) {
    case Qt::Key_Escape:
        closeQuickView();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (textFieldHasFocus())
            return false;
        return stepQuickViewInColumn(key == Qt::Key_Down ? 1 : -1);
    case Qt::Key_Right:
    case Qt::Key_Left:
        if (textFieldHasFocus())
            return false;
        return stepQuickViewAcrossColumns(key == Qt::Key_Right ? 1 : -1);
    default:
        return false;
    }
}

// The columns as shown from left to right: the selected therapists, or all of them when none is
// selected. A therapist without an id stands as 0, so the list keeps one entry per column.
QList<qint64> CalendarViewModel::quickViewColumnOrder() const
{
    const QList<Therapist>& columns = state().selectedTherapists.isEmpty() ? state().therapists : state().selectedTherapists;
    QList<qint64> ids;
    for (const Therapist& therapist : columns)
        ids << therapist.id.value_or(0);
    return ids;
}

// Reads the day from the shared event store, skipping events without a payload. The column order
// is passed along for the sorting, so the stepping methods get the tiles in display order.
std::vector<AppointmentWithDetails> CalendarViewModel::quickViewTilesOn(const DateTime& day) const
{
    std::vector<AppointmentWithDetails> tiles;
    for (const AppointmentEvent& event : d_.globals->mainEventStore.eventsOnDay(day)) {
        if (event.payload)
            tiles.push_back(*event.payload);
    }
    return orderedQuickViewTiles(tiles, quickViewColumnOrder());
}

// The target is chosen by its distance in time of day from the shown appointment, also when the
// tiles belong to another date. A negative index means there is no candidate. The panel must be
// open, because the shown appointment is dereferenced unchecked.
void CalendarViewModel::moveQuickViewToNearest(const std::vector<AppointmentWithDetails>& tiles)
{
    const int index = nearestQuickViewTile(tiles, quickViewMinuteOfDay(quickViewAppointment_->appointment.start));
    if (index >= 0)
        detach(moveQuickViewTo(tiles[static_cast<std::size_t>(index)]));
}

// Builds the shown therapist's column for that day and moves one place in it. With three tiles and
// the last one shown, Down gives target 3, which equals the size, so the panel stays and the key
// still counts as handled.
bool CalendarViewModel::stepQuickViewInColumn(int delta)
{
    if (!quickViewAppointment_)
        return false;
    const Appointment& shown = quickViewAppointment_->appointment;
    std::vector<AppointmentWithDetails> column;
    for (const AppointmentWithDetails& tile : quickViewTilesOn(shown.start.toLocal().dateOnly())) {
        if (tile.appointment.therapistId == shown.therapistId)
            column.push_back(tile);
    }
    const auto found = std::find_if(column.begin(), column.end(),
                                    [&](const AppointmentWithDetails& tile) { return tile.appointment.id == shown.id; });
    // The shown appointment may have been moved or removed in the store since the panel opened;
    // without its place in the column there is no neighbour to step to.
    if (found == column.end())
        return true;
    const auto target = (found - column.begin()) + delta;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(column.size()))
        return true;
    detach(moveQuickViewTo(column[static_cast<std::size_t>(target)]));
    return true;
}

// Walks outward from the shown column and skips empty ones. With the order 4, 7, 9 and the panel
// on 4, Right passes an empty 7 and lands in 9, on the tile nearest in time. Running past the last
// column continues on another day.
bool CalendarViewModel::stepQuickViewAcrossColumns(int delta)
{
    if (!quickViewAppointment_)
        return false;
    const Appointment& shown = quickViewAppointment_->appointment;
    const QList<qint64> order = quickViewColumnOrder();
    const qsizetype start = order.indexOf(shown.therapistId);
    // The shown therapist may no longer be among the columns, for instance after the selection
    // changed. There is no starting place then, so the step goes straight to a neighbouring day.
    if (start < 0)
        return stepQuickViewToDay(delta);
    const std::vector<AppointmentWithDetails> dayTiles = quickViewTilesOn(shown.start.toLocal().dateOnly());
    for (qsizetype index = start + delta; index >= 0 && index < order.size(); index += delta) {
        std::vector<AppointmentWithDetails> column;
        for (const AppointmentWithDetails& tile : dayTiles) {
            if (tile.appointment.therapistId == order[index])
                column.push_back(tile);
        }
        if (!column.empty()) {
            moveQuickViewToNearest(column);
            return true;
        }
    }
    return stepQuickViewToDay(delta);
}

// Looks up to 14 days ahead or back for the first day with tiles. From a Friday with an empty
// weekend, Right reaches Monday at step 3. The calendar jumps only once such a day is found;
// otherwise date and panel stay put. The nearest tile is taken from all columns of that day, not
// from the first one.
bool CalendarViewModel::stepQuickViewToDay(int delta)
{
    if (!quickViewAppointment_)
        return false;
    const DateTime shownDay = quickViewAppointment_->appointment.start.toLocal().dateOnly();
    for (int step = 1; step <= 14; ++step) {
        const DateTime day = shownDay.addCalendarDays(delta * step);
        const std::vector<AppointmentWithDetails> tiles = quickViewTilesOn(day);
        if (tiles.empty())
            continue;
        jumpToDate(day);
        moveQuickViewToNearest(tiles);
        return true;
    }
    return true;
}

// The panel keeps the old appointment until the new prescription has been read. An appointment
// without a prescription, or with an unreadable or orphaned one, leaves the panel where it was.
QCoro::Task<void> CalendarViewModel::moveQuickViewTo(AppointmentWithDetails appointment)
{
    if (!appointment.appointment.prescriptionId)
        co_return;
    // The id is copied out first because the appointment is moved into the member further down,
    // while the subscription at the end still needs the id.
    const qint64 prescriptionId = *appointment.appointment.prescriptionId;
    const auto alive = lifeToken();
    const std::optional<PrescriptionWithDetails> prescription = co_await readPrescription(prescriptionId);
    // A panel closed during the read stays closed: quickViewAppointment_ is empty then, and
    // filling it here would open the panel again without its key filter and closer.
    if (!alive || !quickViewAppointment_ || !prescription || prescription->prescription.isOrphan())
        co_return;
    quickViewSubscription_.cancel();
    quickViewAppointment_ = std::move(appointment);
    quickViewPrescription_ = prescription;
    notifyListeners();
    subscribeQuickViewPrescription(prescriptionId);
}
