/*
 * Turns the appointment stream into a sorted list of open requests and writes the office's
 * decision on them. Confirming and declining each build a changed copy of the appointment and send
 * it through guarded(), which tracks running ids so the same request is not written twice at once.
 * The list is not edited after a write; a new one comes from the stream. Life tokens protect
 * member access after each wait.
 */
#include "app/ui/office/screens/appointmentrequests/appointment_requests_view_model.h"

#include <algorithm>

#include "app/data/entities/appointment_status.h"
#include "platform/async/life_guard.h"

using namespace Qt::StringLiterals;

AppointmentRequestsViewModel::AppointmentRequestsViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<AppointmentRequestsState>(AppointmentRequestsState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies))
{
    listenTo(
        dependencies_.appointments,
        [this](const std::vector<AppointmentWithDetails>& rows) {
            std::vector<AppointmentWithDetails> requests;
            std::copy_if(rows.begin(), rows.end(), std::back_inserter(requests), [](const AppointmentWithDetails& row) {
                return !row.appointment.deleted && row.appointment.appointmentStatus() == AppointmentStatus::requested;
            });
            // Earliest start first; requests with the same start keep their order from the stream.
            std::stable_sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) {
                return a.appointment.start.isBefore(b.appointment.start);
            });
            update([&](AppointmentRequestsState& s) {
                s.requests = std::move(requests);
                // State equality looks at the revision alone, so without this step a new list
                // would count as unchanged.
                ++s.revision;
            });
        },
        [this](std::exception_ptr) {
            if (dependencies_.toasts)
                dependencies_.toasts->logError(dialogParent(), u"Fehler beim Laden der Terminanfragen."_s);
        });
}

AppointmentRequestsViewModel::~AppointmentRequestsViewModel() = default;

bool AppointmentRequestsViewModel::isProcessing(const AppointmentWithDetails& request) const
{
    // A request without an id cannot be tracked and never counts as processing.
    return request.appointment.id && processingIds_.contains(*request.appointment.id);
}

bool AppointmentRequestsViewModel::isExpired(const AppointmentWithDetails& request) const
{
    // Worked out afresh on each call, so the answer can change between drawing a row and clicking
    // it.
    return request.appointment.start.isBefore(DateTime::now(*dependencies_.clock));
}

// Gives no value when there is nothing to report: the id is already being written, or the view
// model was destroyed meanwhile. Otherwise it gives the answer of the update. Without an id the
// write runs unguarded.
QCoro::Task<std::optional<bool>> AppointmentRequestsViewModel::guarded(std::optional<qint64> id, Appointment written)
{
    if (id && processingIds_.contains(*id))
        co_return std::nullopt;
    if (id) {
        processingIds_.insert(*id);
        notifyListeners();
    }
    const LifeGuard::Token alive = lifeToken();
    // The exception is stored so that the id is released on success and failure alike before it is
    // passed on; otherwise a failed request would stay locked.
    std::exception_ptr failure;
    bool ok = false;
    try {
        ok = co_await dependencies_.update(std::move(written));
    } catch (...) {
        failure = std::current_exception();
    }
    // The set belongs to the view model and may only be touched while that still exists.
    if (alive && id) {
        processingIds_.erase(*id);
        notifyListeners();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!alive)
        co_return std::nullopt;
    co_return ok;
}

QCoro::Task<void> AppointmentRequestsViewModel::confirm(AppointmentWithDetails request)
{
    // Checked here as well as in the row, since the start may have passed after the row was last
    // drawn.
    if (isExpired(request)) {
        if (dependencies_.toasts)
            dependencies_.toasts->logError(dialogParent(), u"Der angefragte Termin liegt in der Vergangenheit und kann nicht mehr "
                                                           "bestätigt werden. Bitte lehne die Anfrage ab."_s);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
    const Appointment confirmed = request.appointment.copyWith({.status = u"planned"_s});
    const std::optional<bool> ok = co_await guarded(request.appointment.id, confirmed);
    // The token is tested first, because dependencies_ must not be read once the view model is
    // gone.
    if (!alive || !ok || !dependencies_.toasts)
        co_return;
    if (*ok) {
        // An address of blanks only counts as none, and the message then does not promise a
        // notification.
        const bool hasEmail = !request.patient.email.value_or(QString()).trimmed().isEmpty();
        dependencies_.toasts->logInfo(dialogParent(), hasEmail ? u"Termin bestätigt. Der Patient erhält in Kürze eine Benachrichtigung."_s
                                                                : u"Termin bestätigt."_s);
    } else {
        dependencies_.toasts->logError(dialogParent(),
                                       u"Fehler beim Bestätigen. Der Zeitraum ist möglicherweise bereits belegt."_s);
    }
}

// There is no expiry check here: declining is the way to clear a request whose start has passed.
QCoro::Task<void> AppointmentRequestsViewModel::decline(AppointmentWithDetails request)
{
    const LifeGuard::Token alive = lifeToken();
    // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
    const Appointment declined
        = request.appointment.copyWith({.status = u"canceledByOffice"_s, .statusReason = clear});
    const std::optional<bool> ok = co_await guarded(request.appointment.id, declined);
    // No value means another write for this id is running or the view model is gone, so no toast
    // is shown.
    if (!alive || !ok || !dependencies_.toasts)
        co_return;
    if (*ok)
        dependencies_.toasts->logInfo(dialogParent(), u"Terminanfrage abgelehnt."_s);
    else
        dependencies_.toasts->logError(dialogParent(), u"Terminanfrage konnte nicht abgelehnt werden."_s);
}
