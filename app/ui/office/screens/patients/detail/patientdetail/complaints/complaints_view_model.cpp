/*
 * Joins up to three live streams into the state of the complaints page and carries out the writes
 * started from its cards. The complaints stream is required, while the patient and practice
 * streams are used only if their functions are set. Writes ask the service, wait and report by
 * toast; they leave the local list untouched.
 */
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaints_view_model.h"

#include "app/data/services/complaints/complaint_service.h"

using namespace Qt::StringLiterals;

// The base class is initialized before d_, so dependencies.toasts is read before the struct is
// moved from.
ComplaintsViewModel::ComplaintsViewModel(Dependencies dependencies, qint64 patientId, QObject* parent)
    : StateViewModel<ComplaintsState>(ComplaintsState{.patientId = patientId}, dependencies.toasts, parent),
      d_(std::move(dependencies))
{
    // Stream errors leave the page with its last lists.
    const auto ignore = [](std::exception_ptr) {};
    listenTo<std::vector<Complaint>>(
        d_.complaints->observeForPatient(patientId),
        [this](const std::vector<Complaint>& complaints) {
            update([&](ComplaintsState& s) {
                s.complaints = complaints;
                // ComplaintsState compares only the patient id and this counter, so without the
                // increment the new list would count as equal to the old one.
                ++s.revision;
            });
        },
        ignore);
    if (d_.observePatient)
        listenTo<std::optional<PatientWithDetails>>(
            d_.observePatient(patientId),
            [this](const std::optional<PatientWithDetails>& patient) {
                update([&](ComplaintsState& s) {
                    s.patient = patient;
                    ++s.revision;
                });
            },
            ignore);
    if (d_.observeIsSingleTherapistPractice)
        listenTo<bool>(d_.observeIsSingleTherapistPractice(), [this](const bool& single) {
            // This flag lives outside the state, so a change is announced by hand below and a
            // repeated value is dropped here.
            if (single == singleTherapist_)
                return;
            singleTherapist_ = single;
            notifyListeners();
        });
}

ComplaintsViewModel::~ComplaintsViewModel() = default;

std::vector<Complaint> ComplaintsViewModel::complaintsWhere(bool completed) const
{
    std::vector<Complaint> found;
    for (const Complaint& complaint : state().complaints) {
        if (complaint.isCompleted == completed)
            found.push_back(complaint);
    }
    return found;
}

QCoro::Task<void> ComplaintsViewModel::toggleCompleted(Complaint complaint)
{
    // A complaint without an id cannot be addressed in the service; the call ends without a toast.
    if (!complaint.id)
        co_return;
    // Fixed before the wait, so the toast names the same direction that was written: an open
    // complaint gives true and "abgeschlossen".
    const bool completed = !complaint.isCompleted;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<bool> write = d_.complaints->markCompleted(*complaint.id, completed);
    const bool ok = co_await write;
    // The view model may have ended during the wait; the toast would then use members that no
    // longer exist. The write itself is not undone.
    if (!alive)
        co_return;
    if (ok)
        toastService().logInfo(dialogParent(), completed ? u"Beschwerde abgeschlossen."_s : u"Beschwerde wieder aktiviert."_s);
    else
        toastService().logError(dialogParent(), u"Beschwerde konnte nicht aktualisiert werden."_s);
}

QCoro::Task<void> ComplaintsViewModel::deleteComplaint(Complaint complaint)
{
    if (!complaint.id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // The card stays visible until the stream delivers a list without this complaint.
    QCoro::Task<bool> write = d_.complaints->softDelete(*complaint.id);
    const bool ok = co_await write;
    if (!alive)
        co_return;
    if (ok)
        toastService().logInfo(dialogParent(), u"Beschwerde gelöscht."_s);
    else
        toastService().logError(dialogParent(), u"Beschwerde konnte nicht gelöscht werden."_s);
}
