#pragma once

// "Änderungswünsche": the card on the master-data tab in which staff go through what the patient proposed
// in the questionnaire: each changed field as old value → new value, the new complaints item by item, and
// "reject all" / "accept all remaining". The decisions are the view model's operations; this widget only
// remembers which fields were decided and closes the proposals once all of them were.
//
// Decided: the changed fields are computed once per set of proposal ids, so a field already accepted (and
// so no longer differing) stays counted until its proposal is closed. When nothing is left the card keeps
// showing the last proposals, fades out (500 ms) and then collapses (400 ms); new proposals bring it back.

#include <map>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "app/data/entities/patient_signature.h"
#include "app/data/services/patients/proposal_changes.h"
#include "app/ui/office/screens/patients/detail/shared/review_card.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class ComplaintProposalCard;
class PatientDetailViewModel;

class ProposalReviewSection final : public ReviewCard {
    Q_OBJECT
public:
    ProposalReviewSection(PatientDetailViewModel& viewModel, const Clock& clock = Clock::system(),
                          Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~ProposalReviewSection() override;

    // Reads the actionable proposals and the patient from the view model again.
    void refresh();

    bool showsContent() const;
    // Changed fields plus complaint proposals; decided fields count until their proposals are closed.
    int openCount() const;
    QString latestTimeText() const;
    std::vector<ProposalChangeItem*> changeItems() const { return rows(); }
    std::vector<ComplaintProposalCard*> complaintCards() const;
    Section* card() const { return section_; }

    QCoro::Task<void> decide(MasterDataChange change, bool accept);
    QCoro::Task<void> acceptAllRemaining();

private:
    void recomputeChanges(const std::vector<PatientSignature>& masters);
    // The remembered changes when they belong to the shown proposals, else fresh ones; undecided only.
    std::vector<MasterDataChange> shownChanges() const;
    QCoro::Task<void> resolveAllMaster();
    void render();
    void renderHeader();
    void renderBody();

    PatientDetailViewModel& vm_;
    const Clock& clock_;

    bool shownOnce_ = false;
    std::vector<PatientSignature> shownMasters_;
    std::vector<PatientSignature> shownComplaints_;
    std::vector<MasterDataChange> changes_;
    // The master proposals the changes were computed for, and their ids.
    std::vector<PatientSignature> referenceMasters_;
    QSet<qint64> referenceIds_;
    bool computed_ = false;
    std::map<QString, bool> decisions_;
    bool masterResolved_ = false;

    QString headerKey_;
    QString bodyKey_;
    std::map<qint64, QPointer<ComplaintProposalCard>> cards_;
    QMetaObject::Connection changed_;
};
