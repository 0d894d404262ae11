#pragma once

// A patient's complaints page: the live list of the patient's complaints, the patient, and whether the
// practice has one therapist. Completing, reopening and deleting go through the complaint service; the
// list itself changes only through the live stream.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/complaint.h"
#include "app/data/entities/patient_with_details.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"

class ComplaintService;

struct ComplaintsState {
    qint64 patientId = 0;
    std::vector<Complaint> complaints;
    std::optional<PatientWithDetails> patient;
    // Counts the writes: the entities have no equality of their own.
    qint64 revision = 0;

    bool operator==(const ComplaintsState& other) const
    {
        return patientId == other.patientId && revision == other.revision;
    }
};

class ComplaintsViewModel final : public StateViewModel<ComplaintsState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ComplaintService> complaints;
        std::function<Stream<std::optional<PatientWithDetails>>(qint64 patientId)> observePatient;
        std::function<Stream<bool>()> observeIsSingleTherapistPractice;
        std::shared_ptr<ToastService> toasts;
    };

    ComplaintsViewModel(Dependencies dependencies, qint64 patientId, QObject* parent = nullptr);
    ~ComplaintsViewModel() override;

    bool isSingleTherapistPractice() const { return singleTherapist_; }
    // The current (completed false) or completed complaints, in the live list's order.
    std::vector<Complaint> complaintsWhere(bool completed) const;

    QCoro::Task<void> toggleCompleted(Complaint complaint);
    QCoro::Task<void> deleteComplaint(Complaint complaint);

private:
    Dependencies d_;
    bool singleTherapist_ = false;
};
