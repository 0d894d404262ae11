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
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "app/data/entities/patient_signature.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/therapist.h"
#include "app/data/services/patients/patient_search.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

struct PatientsState {
    std::vector<PatientWithDetails> allPatients;
    std::vector<PatientWithDetails> filteredPatients;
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

class PatientsViewModel final : public StateViewModel<PatientsState> {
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
    std::optional<QString> sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return ascending_; }
    // Where the load toasts show (the screen); none shows them in the log only.
    void setToastContext(QWidget* context) { toastContext_ = context; }

    void filterPatients(const QString& text);
    // Re-sorts the shown list (no re-filtering).
    void sortPatients(const QString& column, bool ascending);
    void toggleTherapistFilter(qint64 therapistId, bool selected);
    void hasNextAppointmentFilterChange(bool value);
    void birthdayFilterChange(bool value);
    // Opens or closes the filter row; the chosen filters stay in force.
    void toggleFilter();

    // Enter in the search box: whether it opens the new-patient wizard (the first list arrived, nothing
    // matches, and the text is not only blanks).
    bool submitCreatesPatient() const;

private:
    struct Filters {
        QString text;
        bool birthday = false;
        bool hasNextAppointment = false;
        QSet<qint64> therapistIds;
    };
    Filters currentFilters() const;
    std::vector<PatientWithDetails> applyAllFilters(const Filters& filters) const;
    std::vector<PatientWithDetails> sorted(std::vector<PatientWithDetails> patients) const;
    // Filters and sorts with `filters`, and publishes them with the result in one state.
    void refilter(const Filters& filters);
    void listenForPatients();
    void listenForTherapists();
    void listenForPendingProposals();
    void recomputePendingProposalIds();

    Dependencies dependencies_;
    std::shared_ptr<TextController> searchInput_;
    PatientSearchIndex index_;
    std::optional<QString> sortColumn_;
    bool ascending_ = false;
    std::vector<PatientSignature> signatures_;
    QSet<qint64> pending_;
    bool patientsLoaded_ = false;
    QPointer<QWidget> toastContext_;
};
