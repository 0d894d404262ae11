/*
 * Lets the user review proposed master-data changes field by field and complaint proposals card by
 * card. Each view model change runs refresh(), which decides whether a new review begins, and then
 * render(), which rebuilds header and body only when their content keys differ. Accepted fields
 * are applied one at a time, and once all are decided the proposals behind them are closed
 * together. The coroutines hold a life token and check it after waiting, because the section may
 * be destroyed in the meantime.
 */
#include "app/ui/office/screens/patients/detail/proposals/proposal_review_section.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/ui/office/screens/patients/detail/proposals/complaint_proposal_card.h"
#include "app/ui/office/screens/patients/detail/shared/proposal_change_item.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr Symbol kReviewIcon{0xE560};
constexpr Symbol kSchedule{0xE8B5};

// Proposals without an id are left out, so refresh() compares only those that have one.
QSet<qint64> idsOf(const std::vector<PatientSignature>& proposals)
{
    QSet<qint64> ids;
    for (const PatientSignature& proposal : proposals) {
        if (proposal.id)
            ids.insert(*proposal.id);
    }
    return ids;
}

} // namespace

// The callbacks handed to the base use members that are initialised after it, so they must not run
// before construction is done.
ProposalReviewSection::ProposalReviewSection(PatientDetailViewModel& viewModel, const Clock& clock, Scheduler& scheduler,
                                             QWidget* parent)
    : ReviewCard({.contentMargins = QMargins(0, 0, 0, 16),
                  .bodyMargins = QMargins(0, 8, 0, 0),
                  .bodySpacing = 8,
                  .rejectAll = [this] { detach(vm_.rejectAllProposals()); },
                  .acceptAll = [this] { detach(acceptAllRemaining()); },
                  .collapsed = [this] { render(); }},
                 scheduler, parent)
    , vm_(viewModel)
    , clock_(clock)
{
    setObjectName(u"ProposalReviewSection"_s);
    changed_ = connect(&vm_, &ViewModelBase::changed, this, [this] { refresh(); });
    refresh();
}

// Expiring the token makes waiting coroutines stop at their next check instead of using a
// destroyed section. body_ is handed on when the first section is built; without one it has to be
// deleted here.
ProposalReviewSection::~ProposalReviewSection()
{
    alive_.expire();
    disconnect(changed_);
    if (!section_)
        delete body_;
}

// Starts a new review: earlier decisions are dropped and the given proposals become the reference.
// They are kept in full, so resolveAllMaster() can close even those the view model no longer lists
// by then. Without a loaded patient there is nothing to compare with and the changes stay empty.
void ProposalReviewSection::recomputeChanges(const std::vector<PatientSignature>& masters)
{
    changes_.clear();
    if (vm_.state().patient)
        changes_ = dedupedMasterDataChanges(masters, vm_.state().patient->patient);
    referenceMasters_ = masters;
    referenceIds_ = idsOf(masters);
    decisions_.clear();
    masterResolved_ = false;
    computed_ = true;
}

// A review goes on as long as the current ids are a subset of the reference. With reference 4 and
// 7, a refresh with only 7 keeps the decisions, while 7 and 9 start anew because 9 is unknown.
void ProposalReviewSection::refresh()
{
    const std::vector<PatientSignature> masters = vm_.actionableMasterDataProposals();
    const std::vector<PatientSignature> complaints = vm_.actionableComplaintProposals();
    // Only a proposal not seen before starts a new review: one that drops out (closed, or no longer
    // differing because its last field was just taken over) keeps the decisions of the others.
    if (!computed_ || !referenceIds_.contains(idsOf(masters)))
        recomputeChanges(masters);
    // When nothing is open any more, the shown lists are not overwritten, so the section keeps its
    // last content while it fades.
    const bool hasContent = !masters.empty() || !complaints.empty();
    if (hasContent) {
        shownMasters_ = masters;
        shownComplaints_ = complaints;
        shownOnce_ = true;
        reveal();
    } else if (shownOnce_) {
        scheduleFade();
    }
    render();
}

bool ProposalReviewSection::showsContent() const
{
    return shownOnce_ && !collapsed_ && content_->isVisibleTo(this);
}

// Changes count field by field, a complaint proposal counts once however many complaints it holds:
// 3 changes and 1 proposal give 4.
int ProposalReviewSection::openCount() const { return int(changes_.size() + shownComplaints_.size()); }

// Takes the newest signing time across both lists. With no proposal the text is empty, and
// renderHeader() then leaves out the clock and the time.
QString ProposalReviewSection::latestTimeText() const
{
    std::optional<DateTime> latest;
    for (const auto* list : {&shownMasters_, &shownComplaints_}) {
        for (const PatientSignature& proposal : *list) {
            if (!latest || proposal.signedAt > *latest)
                latest = proposal.signedAt;
        }
    }
    return latest ? relativeSubmissionTime(*latest, DateTime::now(clock_)) : QString();
}

std::vector<MasterDataChange> ProposalReviewSection::shownChanges() const
{
    std::vector<MasterDataChange> undecided;
    for (const MasterDataChange& change : changes_) {
        if (!decisions_.contains(change.key))
            undecided.push_back(change);
    }
    return undecided;
}

std::vector<ComplaintProposalCard*> ProposalReviewSection::complaintCards() const
{
    std::vector<ComplaintProposalCard*> cards;
    for (const PatientSignature& proposal : shownComplaints_) {
        const auto found = cards_.find(proposal.id.value_or(0));
        if (found != cards_.end() && found->second)
            cards.push_back(found->second.data());
    }
    return cards;
}

// Before the first content the height is forced to 0, so the section takes no room. After a
// collapse only the content is hidden and the height limit stays as it is.
void ProposalReviewSection::render()
{
    if (!shownOnce_ || collapsed_) {
        content_->hide();
        if (!shownOnce_)
            setMaximumHeight(0);
        return;
    }
    content_->show();
    renderHeader();
    renderBody();
}

void ProposalReviewSection::renderHeader()
{
    QString name;
    if (vm_.state().patient)
        name = vm_.state().patient->patient.formattedName();
    const QString subtitle = name + u" hat über den Fragebogen Daten vervollständigt."_s;
    const int count = openCount();
    const QString time = latestTimeText();
    // Holds everything variable in the header; the separator character keeps neighbouring parts
    // from running together. An equal key skips the rebuild, so view model changes that do not
    // affect the header leave its widgets alone.
    const QString key = subtitle + QChar(0x1f) + QString::number(count) + QChar(0x1f) + time;
    if (section_ && key == headerKey_)
        return;
    headerKey_ = key;

    QWidget* trailing = nullptr;
    if (!time.isEmpty()) {
        trailing = new QWidget;
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const QColor muted = ThemeHelpers::withAlpha(ThemeHelpers::black(), 70);
        row->addWidget(new IconM(kSchedule, muted, trailing));
        auto* text = new TextBodySmall(time, {.dark = true, .color = muted}, std::nullopt, trailing);
        text->setObjectName(u"proposalLatestTime"_s);
        row->addWidget(text);
    }
    // The same body_ goes into each new section, so a changed header does not force the rows to be
    // rebuilt.
    auto* next = new Section(body_,
                             {.title = u"Änderungswünsche"_s,
                              .padding = QMargins(0, 0, 0, 0),
                              .backgroundColor = ThemeHelpers::white(),
                              .dark = false,
                              .frosted = false,
                              .icon = kReviewIcon,
                              .subtitle = subtitle,
                              .count = count,
                              .trailing = trailing},
                             content_);
    replaceSection(next);
}

// The key joins the undecided changes with their values and the complaint ids: key k going from A
// to B plus proposal 12 gives "k=A>B", a separator, then "|12,". A decision removes its change
// from the key and so triggers the rebuild.
void ProposalReviewSection::renderBody()
{
    const std::vector<MasterDataChange> changes = shownChanges();
    QString key;
    for (const MasterDataChange& change : changes)
        key += change.key + u'=' + change.oldValue + u'>' + change.newValue + QChar(0x1f);
    key += u'|';
    for (const PatientSignature& proposal : shownComplaints_)
        key += QString::number(proposal.id.value_or(0)) + u',';
    if (key == bodyKey_)
        return;
    bodyKey_ = key;

    clearRows();
    for (const MasterDataChange& change : changes) {
        auto* item = new ProposalChangeItem(
            {.icon = masterDataIconForKey(change.key), .label = change.label, .oldValue = change.oldValue,
             .newValue = change.newValue},
            {.onAccept = [this, change] { detach(decide(change, true)); },
             .onReject = [this, change] { detach(decide(change, false)); }},
            list_->parentWidget());
        addRow(item);
    }

    // Cards are reused by proposal id because the decisions on single complaints live only inside
    // the card; a new one would show them all as open again.
    std::map<qint64, QPointer<ComplaintProposalCard>> kept;
    for (const PatientSignature& proposal : shownComplaints_) {
        const qint64 id = proposal.id.value_or(0);
        QPointer<ComplaintProposalCard> card;
        // The pointer turns null when a card is destroyed elsewhere, and a new card is then built.
        if (const auto found = cards_.find(id); found != cards_.end() && found->second)
            card = found->second;
        else
            card = new ComplaintProposalCard(proposal, vm_, list_->parentWidget());
        kept[id] = card;
        list_->addWidget(card.data());
    }
    // Cards whose proposal is gone are hidden at once, as deleteLater() removes them only when the
    // event loop gets to it.
    for (auto& [id, card] : cards_) {
        if (card && !kept.contains(id)) {
            card->hide();
            card->deleteLater();
        }
    }
    cards_ = std::move(kept);
}

// `change` is taken by value, since the row that started this can be removed while the coroutine
// waits. An accepted field counts as decided only after the view model has applied it; if that
// fails, the row stays open. A rejection is just recorded until the proposal is closed.
QCoro::Task<void> ProposalReviewSection::decide(MasterDataChange change, bool accept)
{
    const LifeGuard::Token alive = alive_.token();
    if (accept && change.proposal) {
        QCoro::Task<bool> applying = vm_.applyProposalField(*change.proposal, change.key);
        const bool applied = co_await std::move(applying);
        if (!alive || !applied)
            co_return;
    }
    decisions_[change.key] = accept;
    render();
    // With 3 changes the third decision closes the proposals. The flag is set before waiting, so
    // another decision that finishes meanwhile does not close them again.
    if (decisions_.size() >= changes_.size() && !masterResolved_) {
        masterResolved_ = true;
        QCoro::Task<void> closing = resolveAllMaster();
        co_await std::move(closing);
    }
}

// Works on copies, because closing a proposal can lead to refresh(), which may replace the members
// during the wait. Each proposal receives only its own accepted keys: if A has one accepted and
// one rejected field and B only rejected ones, A is closed with one key and B with an empty set.
QCoro::Task<void> ProposalReviewSection::resolveAllMaster()
{
    const LifeGuard::Token alive = alive_.token();
    const std::vector<PatientSignature> masters = referenceMasters_;
    const std::vector<MasterDataChange> changes = changes_;
    const std::map<QString, bool> decisions = decisions_;
    for (const PatientSignature& proposal : masters) {
        QSet<QString> accepted;
        for (const MasterDataChange& change : changes) {
            const auto decision = decisions.find(change.key);
            if (change.proposal && change.proposal->id == proposal.id && decision != decisions.end() && decision->second)
                accepted.insert(change.key);
        }
        QCoro::Task<void> closing = vm_.resolveProposal(proposal, accepted);
        co_await std::move(closing);
        if (!alive)
            co_return;
    }
}

// Accepts in a fixed order: open fields, closing of their proposals, complaint proposals, then the
// notice. Fields already rejected stay rejected. The first field that cannot be applied ends the
// run, so nothing is closed and no notice appears, but the fields accepted before it remain
// decided.
QCoro::Task<void> ProposalReviewSection::acceptAllRemaining()
{
    const LifeGuard::Token alive = alive_.token();
    const std::vector<MasterDataChange> changes = changes_;
    for (const MasterDataChange& change : changes) {
        if (decisions_.contains(change.key) || !change.proposal)
            continue;
        QCoro::Task<bool> applying = vm_.applyProposalField(*change.proposal, change.key);
        const bool applied = co_await std::move(applying);
        if (!alive || !applied)
            co_return;
        decisions_[change.key] = true;
    }
    render();
    // Already set if the single decisions have closed the proposals; only the complaints are left
    // then.
    if (!masterResolved_) {
        masterResolved_ = true;
        QCoro::Task<void> closing = resolveAllMaster();
        co_await std::move(closing);
        if (!alive)
            co_return;
    }
    // Copied only now, after the waits above, to get the current list, and copied at all because
    // refresh() can replace it while a proposal is being accepted.
    const std::vector<PatientSignature> complaints = shownComplaints_;
    for (const PatientSignature& proposal : complaints) {
        QCoro::Task<void> accepting = vm_.acceptComplaintProposal(proposal);
        co_await std::move(accepting);
        if (!alive)
            co_return;
    }
    vm_.notifyAllProposalsAccepted();
}
