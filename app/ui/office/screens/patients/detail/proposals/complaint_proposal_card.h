#pragma once

// The new complaints of one complaint proposal, item by item. Each decision hides its item; after the last
// one the card closes the proposal once, creating the accepted complaints.

#include <vector>

#include <QSet>
#include <QWidget>

#include "app/data/entities/patient_signature.h"
#include "platform/values/row.h"

class PatientDetailViewModel;
class ProposalComplaintItem;
class QVBoxLayout;

class ComplaintProposalCard final : public QWidget {
    Q_OBJECT
public:
    ComplaintProposalCard(PatientSignature proposal, PatientDetailViewModel& viewModel, QWidget* parent = nullptr);

    const PatientSignature& proposal() const { return proposal_; }
    // The items still waiting for a decision, in order.
    std::vector<ProposalComplaintItem*> items() const;
    bool isResolved() const { return resolved_; }
    // The item at `position` among the proposal's complaints is accepted or rejected.
    void decide(int position, bool accept);

private:
    void rebuild();

    PatientSignature proposal_;
    PatientDetailViewModel& vm_;
    // The map items of the proposal's "complaints", each with its place in that list (the view model counts
    // by the place, as non-map entries are skipped here).
    std::vector<std::pair<int, Row>> items_;
    QSet<int> accepted_;
    QSet<int> rejected_;
    bool resolved_ = false;
    QVBoxLayout* list_ = nullptr;
};
