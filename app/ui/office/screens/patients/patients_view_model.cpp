/*
 * Turns three streams and the search text into one PatientsState. Each patient list is indexed,
 * filtered by the current filters, sorted and published; each list of signatures, and each new
 * patient list, then recomputes which patients have pending proposals and sorts again. The index,
 * the signatures and the pending ids are kept outside the state, and filtered() and sorted() read
 * them, so they have to be replaced before those two are called.
 */
#include "app/ui/office/screens/patients/patients_view_model.h"

#include "app/data/services/patients/pending_proposals.h"
#include "app/ui/office/screens/patients/patient_sorting.h"

using namespace Qt::StringLiterals;

namespace {

// Compares position by position, so the ids 1, 2 and 2, 1 differ and a new sort order counts as a
// change. Other fields are ignored: a patient renamed under the same id is noticed through the
// revision.
bool sameIds(const std::vector<PatientWithDetails>& a, const std::vector<PatientWithDetails>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].patient.id != b[i].patient.id)
            return false;
    }
    return true;
}

bool sameIds(const std::vector<Therapist>& a, const std::vector<Therapist>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id)
            return false;
    }
    return true;
}

} // namespace

bool PatientsState::operator==(const PatientsState& other) const
{
    // The single values come first, so that most differing states are told apart without walking
    // the lists.
    return revision == other.revision && filterText == other.filterText && showFilter == other.showFilter
           && filteredBirthday == other.filteredBirthday
           && filteredHasNextAppointment == other.filteredHasNextAppointment
           && selectedTherapistIds == other.selectedTherapistIds
           && patientsWithPendingProposals == other.patientsWithPendingProposals
           && sameIds(allPatients.rows(), other.allPatients.rows()) && sameIds(filteredPatients.rows(), other.filteredPatients.rows())
           && sameIds(therapists, other.therapists);
}

QDebug operator<<(QDebug debug, const PatientsState& state)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "PatientsState(allPatients: " << state.allPatients.size()
                    << ", filteredPatients: " << state.filteredPatients.size()
                    << ", therapists: " << state.therapists.size() << ", filterText: " << state.filterText
                    << ", showFilter: " << state.showFilter << ", filteredBirthday: " << state.filteredBirthday
                    << ", filteredHasNextAppointment: " << state.filteredHasNextAppointment
                    << ", selectedTherapistIds: " << state.selectedTherapistIds
                    << ", patientsWithPendingProposals: " << state.patientsWithPendingProposals << ')';
    return debug;
}

PatientsViewModel::PatientsViewModel(Dependencies dependencies, QObject* parent)
    : PatientListViewModel<PatientsState>(PatientsState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      searchInput_(std::make_shared<TextController>())
{
    listenForPatients();
    listenForTherapists();
    listenForPendingProposals();
    connect(searchInput_.get(), &TextController::textChanged, this, &PatientsViewModel::filterPatients);
}

PatientsViewModel::~PatientsViewModel()
{
    // The controller is shared with the search fields and may outlive this object, so the
    // connection is cut here.
    if (searchInput_)
        searchInput_->disconnect(this);
}

std::vector<PatientWithDetails> PatientsViewModel::filtered(const PatientFilters& filters) const
{
    // The answer is positions in the index's own patient list, so they are only valid against
    // index_.patients() and not against the sorted list in the state.
    const std::vector<std::size_t> positions = index_.matching(filters.text, filters.birthday, filters.hasNextAppointment,
                                                               filters.therapistIds, *dependencies_.clock);
    std::vector<PatientWithDetails> kept;
    kept.reserve(positions.size());
    for (std::size_t position : positions)
        kept.push_back(index_.patients()[position]);
    return kept;
}

std::vector<PatientWithDetails> PatientsViewModel::sorted(std::vector<PatientWithDetails> patients) const
{
    // The order depends on pending_, so a caller that changes the pending ids must store them
    // before sorting.
    return sortedPatientList(std::move(patients), sortColumn_, ascending_, pending_);
}

bool PatientsViewModel::submitCreatesPatient() const
{
    // Without patientsLoaded_ the empty list before the first delivery would look like a search
    // with no match, and Enter would create a patient who may already exist.
    return patientsLoaded_ && state().filteredPatients.empty() && !searchInput_->text().trimmed().isEmpty();
}

void PatientsViewModel::listenForPatients()
{
    listenTo(
        dependencies_.patients,
        [this](const std::vector<PatientWithDetails>& patients) {
            patientsLoaded_ = true;
            // Replaced before filtered() runs, which would otherwise pick rows from the previous
            // list.
            index_ = PatientSearchIndex(patients);
            // Still sorted by the old pending ids, since the new ones are computed from the state
            // that the update below stores.
            std::vector<PatientWithDetails> shown = sorted(filtered(currentFilters()));
            update([&](PatientsState& s) {
                s.allPatients = patients;
                s.filteredPatients = std::move(shown);
                ++s.revision;
            });
            // Must follow the update, because it reads allPatients from the state. It leaves the
            // revision alone, so if neither the pending ids nor the order change, the second state
            // equals the first.
            recomputePendingProposalIds();
        },
        [this](std::exception_ptr) {
            toastService().logError(dialogParent(), u"Laden der Patienten fehlgeschlagen."_s);
        });
}

void PatientsViewModel::listenForTherapists()
{
    listenTo(
        dependencies_.therapists,
        [this](const std::vector<Therapist>& therapists) {
            // The chosen therapist ids stay as they are, and the patients are not filtered again.
            update([&](PatientsState& s) {
                s.therapists = therapists;
                ++s.revision;
            });
        },
        [this](std::exception_ptr) {
            toastService().logError(dialogParent(), u"Laden der Therapeuten fehlgeschlagen."_s);
        });
}

void PatientsViewModel::listenForPendingProposals()
{
    listenTo(dependencies_.signatures, [this](const std::vector<PatientSignature>& signatures) {
        // Kept because a later patient list needs them again. The streams may deliver in either
        // order: signatures that come first are matched against an empty list and count once the
        // patients arrive.
        signatures_ = signatures;
        recomputePendingProposalIds();
    });
}

void PatientsViewModel::recomputePendingProposalIds()
{
    // Assigned before the sort below, which reads it to place these patients.
    pending_ = pendingProposalPatientIds(signatures_, state().allPatients.rows());
    std::vector<PatientWithDetails> shown = sorted(filtered(currentFilters()));
    // Rows and badge ids go out in one update, so the order and the badges belong together.
    update([&](PatientsState& s) {
        s.filteredPatients = std::move(shown);
        s.patientsWithPendingProposals = pending_;
    });
}
