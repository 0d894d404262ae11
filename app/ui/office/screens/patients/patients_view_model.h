#pragma once

// The patients tab: every patient of the practice, filtered by the search text and the filter chips and
// sorted by the tapped column; patients whose questionnaire submission still waits for the practice carry a
// badge and come first while no column is chosen.
//
// Decided: each new patient list is indexed once (PatientSearchIndex), so a keystroke only matches its words
// against the prepared texts; the filtered list is copied from the positions the index answers.

#include <memory>
#include <optional>
#include <vector>

#include <QDebug>
#include <QSet>

#include "app/data/entities/patient_signature.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/therapist.h"
#include "app/data/services/patients/patient_search.h"
#include "app/ui/office/screens/patients/patient_list_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

struct PatientsState {
    SharedPatientList allPatients;
    SharedPatientList filteredPatients;
    std::vector<Therapist> therapists;
    QString filterText;
    bool showFilter = false;
    bool filteredBirthday = false;
    bool filteredHasNextAppointment = false;
    QSet<qint64> selectedTherapistIds;
    QSet<qint64> patientsWithPendingProposals;
    // Bumped with every list from a stream, so that two states with the same ids but newer rows differ.
    qint64 revision = 0;

    // Lists compare by their ids in order, plus the revision.
    bool operator==(const PatientsState& other) const;
};

QDebug operator<<(QDebug debug, const PatientsState& state);

class PatientsViewModel final : public PatientListViewModel<PatientsState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<PatientWithDetails>> patients;
        Stream<std::vector<Therapist>> therapists;
        // The patient signature rows that are not deleted.
        Stream<std::vector<PatientSignature>> signatures;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
    };

    explicit PatientsViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~PatientsViewModel() override;

    // The search box's text; every change re-filters.
    const std::shared_ptr<TextController>& searchInput() const { return searchInput_; }
    // True once the first patient list arrived, for good.
    bool patientsLoaded() const { return patientsLoaded_; }
    // Enter in the search box: whether it opens the new-patient wizard (the first list arrived, nothing
    // matches, and the text is not only blanks).
    bool submitCreatesPatient() const;

private:
    std::vector<PatientWithDetails> filtered(const PatientFilters& filters) const override;
    std::vector<PatientWithDetails> sorted(std::vector<PatientWithDetails> patients) const override;
    void listenForPatients();
    void listenForTherapists();
    void listenForPendingProposals();
    void recomputePendingProposalIds();

    Dependencies dependencies_;
    std::shared_ptr<TextController> searchInput_;
    PatientSearchIndex index_;
    std::vector<PatientSignature> signatures_;
    QSet<qint64> pending_;
    bool patientsLoaded_ = false;
};
