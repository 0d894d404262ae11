/*
 * Picks the complaint objects out of a proposal's data and shows one item for each that is still
 * undecided. Decisions are stored as positions in items_, and each one rebuilds the visible list
 * from that record. When every position is decided, the accepted ones are translated back to their
 * places in the original list and handed to the view model once. Without usable complaints the
 * card hides itself and list_ stays null.
 */
#include "app/ui/office/screens/patients/detail/proposals/complaint_proposal_card.h"

#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/ui/office/screens/patients/detail/proposals/proposal_complaint_item.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

ComplaintProposalCard::ComplaintProposalCard(PatientSignature proposal, PatientDetailViewModel& viewModel, QWidget* parent)
    : QWidget(parent), proposal_(std::move(proposal)), vm_(viewModel)
{
    setObjectName(u"cp_"_s + QString::number(proposal_.id.value_or(0)));
    if (proposal_.proposedData && proposal_.proposedData->is_object()) {
        const auto found = proposal_.proposedData->find("complaints");
        if (found != proposal_.proposedData->end() && found->is_array()) {
            for (int at = 0; at < int(found->size()); ++at) {
                // The place is stored with the entry because skipped entries shift the positions:
                // from an object, a null and an object, items_ gets the places 0 and 2.
                if ((*found)[std::size_t(at)].is_object())
                    items_.emplace_back(at, (*found)[std::size_t(at)]);
            }
        }
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Returning here leaves list_ null, which items() checks for. decide() does not reach
    // rebuild() either, as no position is valid in an empty list.
    if (items_.empty()) {
        hide();
        return;
    }
    column->addWidget(new TextBodySmall(u"Neue Beschwerden aus der Anamnese"_s,
                                        {.dark = true, .color = ThemeHelpers::withAlpha(ThemeHelpers::black(), 138)},
                                        std::nullopt, this));
    column->addSpacing(8);
    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    column->addLayout(list_);
    rebuild();
}

std::vector<ProposalComplaintItem*> ComplaintProposalCard::items() const
{
    std::vector<ProposalComplaintItem*> shown;
    if (!list_)
        return shown;
    for (int at = 0; at < list_->count(); ++at) {
        if (auto* item = qobject_cast<ProposalComplaintItem*>(list_->itemAt(at)->widget()))
            shown.push_back(item);
    }
    return shown;
}

void ComplaintProposalCard::rebuild()
{
    // A decision comes from a button inside one of these items, so deleting the widget at once
    // would destroy it in the middle of its own click; deleteLater() waits for the event loop.
    while (QLayoutItem* entry = list_->takeAt(0)) {
        if (QWidget* widget = entry->widget())
            widget->deleteLater();
        delete entry;
    }
    for (int position = 0; position < int(items_.size()); ++position) {
        if (accepted_.contains(position) || rejected_.contains(position))
            continue;
        list_->addWidget(new ProposalComplaintItem(position, items_[std::size_t(position)].second,
                                                   {.onAccept = [this, position] { decide(position, true); },
                                                    .onReject = [this, position] { decide(position, false); }},
                                                   this));
    }
}

void ComplaintProposalCard::decide(int position, bool accept)
{
    // An unknown or already decided position is ignored, so a first decision cannot be reversed or
    // counted twice.
    if (position < 0 || position >= int(items_.size()) || accepted_.contains(position) || rejected_.contains(position))
        return;
    (accept ? accepted_ : rejected_).insert(position);
    rebuild();
    // Three items close the proposal at the third decision, for instance with 2 accepted and 1
    // rejected. If all were rejected, it is closed with an empty set.
    if (accepted_.size() + rejected_.size() != qsizetype(items_.size()) || resolved_)
        return;
    resolved_ = true;
    QSet<int> acceptedPlaces;
    // With the places 0 and 2 in items_, accepting position 1 reports place 2.
    for (int decided : accepted_)
        acceptedPlaces.insert(items_[std::size_t(decided)].first);
    detach(vm_.resolveComplaintProposal(proposal_, acceptedPlaces));
}
