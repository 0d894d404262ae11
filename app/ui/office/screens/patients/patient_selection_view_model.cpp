/*
 * Holds the patient list of the selection and decides where a tapped patient leads. Patient and
 * therapist streams and the search text feed one state, in which the full list is kept beside the
 * filtered and sorted one. A tap is routed by the slot: to an invoice, a waitlist entry, a booking
 * for the start time, or the planner. The booking is a coroutine that loads prescriptions and
 * invoices, then either confirms and books or opens the wizard. The view model can be destroyed
 * during any of these waits, so the life token is checked before members are used again.
 */
#include "app/ui/office/screens/patients/patient_selection_view_model.h"

#include "app/data/services/appointments/dragged_slot_duration.h"
#include "app/data/services/patients/patient_search.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/patient_sorting.h"
#include "app/ui/office/screens/shared/direct_slot_appointment.h"
#include "app/ui/office/screens/shared/planner_entry.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

namespace {

// Compares position by position, so the same patients in another order count as different; a
// re-sort from 3, 7 to 7, 3 is seen as a change.
template<class T>
bool sameIds(const std::vector<T>& a, const std::vector<T>& b, auto idOf)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (idOf(a[i]) != idOf(b[i]))
            return false;
    }
    return true;
}

auto patientId = [](const PatientWithDetails& entry) { return entry.patient.id; };
auto therapistId = [](const Therapist& therapist) { return therapist.id; };

// Each prescription is copied into a shared object of its own, so the route does not depend on the
// lists of the coroutine that opens it.
QList<RouteObject<PrescriptionWithDetails>> routeObjects(const std::vector<PrescriptionWithDetails>& prescriptions)
{
    QList<RouteObject<PrescriptionWithDetails>> objects;
    for (const PrescriptionWithDetails& prescription : prescriptions)
        objects << std::make_shared<const PrescriptionWithDetails>(prescription);
    return objects;
}

std::vector<PrescriptionWithDetails> ofPatient(const std::vector<PrescriptionWithDetails>& prescriptions, qint64 id)
{
    std::vector<PrescriptionWithDetails> own;
    for (const PrescriptionWithDetails& prescription : prescriptions) {
        if (prescription.prescription.patientId == id)
            own.push_back(prescription);
    }
    return own;
}

} // namespace

bool PatientSelectionState::operator==(const PatientSelectionState& other) const
{
    // The lists are compared by id only, which misses edits within an entry. The revision covers
    // those: a renamed patient leaves the ids equal, but the new delivery raises the revision and
    // the states differ.
    return revision == other.revision && filterText == other.filterText && showFilter == other.showFilter
           && filteredBirthday == other.filteredBirthday
           && filteredHasNextAppointment == other.filteredHasNextAppointment
           && selectedTherapistIds == other.selectedTherapistIds && sameIds(allPatients.rows(), other.allPatients.rows(), patientId)
           && sameIds(filteredPatients.rows(), other.filteredPatients.rows(), patientId)
           && sameIds(therapists, other.therapists, therapistId);
}

// The base class is constructed before the members, so it reads the toasts from the parameter
// before the parameter is moved into dependencies_. A failing therapist stream is ignored and
// leaves the last known therapists in the state.
PatientSelectionViewModel::PatientSelectionViewModel(Dependencies dependencies, PatientSelectionSlot slot,
                                                     QObject* parent)
    : PatientListViewModel<PatientSelectionState>(PatientSelectionState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      slot_(slot),
      searchInput_(std::make_shared<TextController>())
{
    listenForPatients();
    listenTo(
        dependencies_.therapists,
        [this](const std::vector<Therapist>& therapists) {
            update([&](PatientSelectionState& s) {
                s.therapists = therapists;
                ++s.revision;
            });
        },
        [](std::exception_ptr) {});
    connect(searchInput_.get(), &TextController::textChanged, this, &PatientSelectionViewModel::filterPatients);
}

PatientSelectionViewModel::~PatientSelectionViewModel()
{
    // The controller is shared and may outlive this object. QObject would drop the connection only
    // in its own destructor, when the members filterPatients relies on are already gone.
    if (searchInput_)
        searchInput_->disconnect(this);
}

std::vector<PatientWithDetails> PatientSelectionViewModel::filtered(const PatientFilters& filters) const
{
    return applyPatientFilter(state().allPatients.rows(), filters.text, filters.birthday, filters.hasNextAppointment,
                              filters.therapistIds, *dependencies_.clock);
}

std::vector<PatientWithDetails> PatientSelectionViewModel::sorted(std::vector<PatientWithDetails> patients) const
{
    return sortedSelectionList(std::move(patients), sortColumn_, ascending_);
}

void PatientSelectionViewModel::listenForPatients()
{
    listenTo(
        dependencies_.patients,
        [this](const std::vector<PatientWithDetails>& patients) {
            patientsLoaded_ = true;
            const PatientFilters filters = currentFilters();
            // Filters the delivered list directly instead of calling filtered(), which reads
            // allPatients from the state and would still see the previous delivery here. Filters
            // and sorting chosen earlier stay in force for the new list.
            std::vector<PatientWithDetails> shown = sorted(applyPatientFilter(
                patients, filters.text, filters.birthday, filters.hasNextAppointment, filters.therapistIds,
                *dependencies_.clock));
            update([&](PatientSelectionState& s) {
                s.allPatients = patients;
                s.filteredPatients = std::move(shown);
                ++s.revision;
            });
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Patienten."_s); });
}

void PatientSelectionViewModel::openPatientWizard()
{
    // Duration and start are handed over before the wizard is opened, so the request is already in
    // place when the wizard is built. The text typed into the search becomes the initial name.
    if (dependencies_.draggedSlot)
        dependencies_.draggedSlot->request(slot_.durationMinutes, slot_.start);
    if (navigation_.push) {
        navigation_.push(PatientWizardRoute({.initialName = searchInput_->text(),
                                             .preSelectedStart = slot_.start,
                                             .preSelectedTherapistId = slot_.therapistId}));
    }
}

void PatientSelectionViewModel::submitSearch()
{
    // An empty list counts as "no match" only after the first delivery; before that it just means
    // that nothing has arrived. Submitting "Berg" without a match opens the wizard with that name,
    // while blanks alone or a list with matches do nothing.
    if (patientsLoaded_ && state().filteredPatients.empty() && !searchInput_->text().trimmed().isEmpty())
        openPatientWizard();
}

QCoro::Task<void> PatientSelectionViewModel::onPatientTapped(PatientWithDetails patient)
{
    // The order is the priority: manual invoice before waitlist before start time, so a slot with
    // a mode and a start follows the mode. Both modes end here even if the patient has no id, and
    // then nothing happens. They replace the selection, so going back does not return to it.
    if (slot_.forManualInvoice) {
        if (patient.patient.id && navigation_.replace)
            navigation_.replace(InvoiceEditorRoute({.manualPatientId = patient.patient.id}));
        co_return;
    }
    if (slot_.forWaitlist) {
        if (patient.patient.id && navigation_.replace)
            navigation_.replace(WaitlistEntryRoute({.patientId = patient.patient.id}));
        co_return;
    }
    if (slot_.start) {
        co_await selectPatientForSlot(std::move(patient));
        co_return;
    }
    co_await openTerminplannerForPatient(std::move(patient));
}

QCoro::Task<void> PatientSelectionViewModel::selectPatientForSlot(PatientWithDetails patient)
{
    // A second tap while the first is still loading or asking for confirmation is dropped, which
    // keeps one slot from being booked twice.
    if (selecting_)
        co_return;
    selecting_ = true;
    const LifeGuard::Token alive = lifeToken();
    try {
        co_await selectPatientForSlotInternal(std::move(patient));
    } catch (...) {
        // The flag is reset on failure too, or no later tap would get through. It may be touched
        // only while the view model lives, as the wait can outlast it.
        if (alive)
            selecting_ = false;
        throw;
    }
    if (alive)
        selecting_ = false;
}

QCoro::Task<std::vector<PrescriptionWithDetails>> PatientSelectionViewModel::loadPrescriptions()
{
    // A failed load is logged and answered with an empty list, so the selection goes on as if
    // there were no prescriptions.
    try {
        co_return co_await first(dependencies_.prescriptions);
    } catch (...) {
        devLog(u"⚠️ Rezepte für die Patientenauswahl nicht geladen"_s);
    }
    co_return {};
}

QCoro::Task<std::vector<Invoice>> PatientSelectionViewModel::loadInvoices()
{
    // Handled like the prescriptions: after a failure the active prescription is judged without
    // invoices.
    try {
        co_return co_await first(dependencies_.invoices);
    } catch (...) {
        devLog(u"⚠️ Rechnungen für die Patientenauswahl nicht geladen"_s);
    }
    co_return {};
}

QCoro::Task<void> PatientSelectionViewModel::selectPatientForSlotInternal(PatientWithDetails patient)
{
    if (!slot_.start || !patient.patient.id)
        co_return;
    // Taken before the first wait and tested after each one, ahead of any access to members. The
    // patient, the id and the loaded lists belong to the coroutine and survive the waits.
    const LifeGuard::Token alive = lifeToken();
    const qint64 id = *patient.patient.id;
    const std::vector<PrescriptionWithDetails> all = co_await loadPrescriptions();
    if (!alive)
        co_return;
    const std::vector<Invoice> invoices = co_await loadInvoices();
    if (!alive)
        co_return;
    const std::vector<PrescriptionWithDetails> own = ofPatient(all, id);
    const std::optional<AppointmentType> kind = co_await dependencies_.booking->therapyTypeForTherapist(slot_.therapistId);
    if (!alive)
        co_return;
    const std::optional<PrescriptionWithDetails> active
        = findActivePrescription(invoices, own, *dependencies_.clock, kind);
    // Nothing matches the kind of therapy found for the slot's therapist, so the wizard takes
    // over. The second search leaves the kind out, so the wizard also receives active
    // prescriptions of other kinds.
    if (!active) {
        if (!hasDialogParent())
            co_return;
        if (dependencies_.draggedSlot)
            dependencies_.draggedSlot->request(slot_.durationMinutes, slot_.start);
        const std::vector<PrescriptionWithDetails> actives = findActivePrescriptions(invoices, own, *dependencies_.clock);
        if (navigation_.push) {
            navigation_.push(PatientWizardRoute({.patient = std::make_shared<const PatientWithDetails>(patient),
                                                 .activePrescriptions = routeObjects(actives),
                                                 .preSelectedStart = slot_.start,
                                                 .preSelectedTherapistId = slot_.therapistId}));
        }
        co_return;
    }
    if (!hasDialogParent())
        co_return;
    const bool confirmed
        = co_await dependencies_.booking->confirmActivePrescriptionForSlot(dialogParent(), *active, *slot_.start);
    // The life check has to stand first, since hasDialogParent reads this object. A declined
    // confirmation ends here without booking, and so does a screen that was closed while the
    // question was open.
    if (!alive || !confirmed || !hasDialogParent())
        co_return;
    co_await dependencies_.booking->createAppointmentForSlot(dialogParent(), slot_.durationMinutes, *active, patient,
                                                             slot_.therapistId, *slot_.start);
}

QCoro::Task<void> PatientSelectionViewModel::openTerminplannerForPatient(PatientWithDetails patient)
{
    if (!hasDialogParent())
        co_return;
    // Without a slot, waitlist weeks or start, the entry point opens the wizard with the active prescriptions.
    PlannerEntryDependencies entry;
    // The entry point gets loaders instead of data and can fetch the lists when it needs them;
    // failures reach it as empty lists. The callbacks use this view model, so they may run only
    // while it exists.
    entry.prescriptions = [this] { return loadPrescriptions(); };
    entry.invoices = [this] { return loadInvoices(); };
    entry.navigate = [this](QWidget*, PageRouteInfo route) {
        if (navigation_.push)
            navigation_.push(std::move(route));
    };
    entry.clock = dependencies_.clock;
    // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
    TerminplannerOptions options;
    // The leading colons select the free function; without them the name would find this member
    // function instead.
    co_await ::openTerminplannerForPatient(std::move(patient), dialogParent(), std::move(options), std::move(entry));
}
