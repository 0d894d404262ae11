#include "app/ui/office/screens/patients/detail/proposals/proposal_review_section.h"

#include <algorithm>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/ui/office/screens/patients/detail/proposals/complaint_proposal_card.h"
#include "app/ui/office/screens/patients/detail/proposals/proposal_change_item.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr Symbol kReviewIcon{0xE560};
constexpr Symbol kSchedule{0xE8B5};

QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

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

ProposalReviewSection::ProposalReviewSection(PatientDetailViewModel& viewModel, const Clock& clock, Scheduler& scheduler,
                                             QWidget* parent)
    : QWidget(parent)
    , vm_(viewModel)
    , clock_(clock)
    , scheduler_(scheduler)
    , opacityTransition_(scheduler)
    , collapseTransition_(scheduler)
{
    setObjectName(u"ProposalReviewSection"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    effect_ = new QGraphicsOpacityEffect(content_);
    effect_->setOpacity(1.0);
    content_->setGraphicsEffect(effect_);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 16);
    outer->addWidget(content_);

    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 8, 0, 0);
    bodyLayout->setSpacing(8);
    auto* listHolder = new QWidget(body_);
    list_ = new QVBoxLayout(listHolder);
    list_->setContentsMargins(16, 0, 16, 0);
    list_->setSpacing(0);
    bodyLayout->addWidget(listHolder);

    auto* actions = new QWidget(body_);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    const auto rejectAll = [this] { detach(vm_.rejectAllProposals()); };
    const auto acceptAll = [this] { detach(acceptAllRemaining()); };
    const QColor primary = ThemeHelpers::primaryColor();
    rejectNarrow_ = new ButtonOutlined(u"Ablehnen"_s, {.onPressed = rejectAll, .outlineColor = primary, .foregroundColor = primary},
                                       scheduler_, actions);
    rejectWide_ = new ButtonOutlined(u"Alle ablehnen"_s,
                                     {.onPressed = rejectAll, .outlineColor = primary, .foregroundColor = primary,
                                      .icon = Symbols::close},
                                     scheduler_, actions);
    acceptNarrow_ = new ButtonPrimary(u"Übernehmen"_s, {.onPressed = acceptAll}, scheduler_, actions);
    acceptWide_ = new ButtonPrimary(u"Alle übernehmen"_s, {.onPressed = acceptAll, .icon = Symbols::check}, scheduler_, actions);
    rejectNarrow_->setProperty("label", u"Ablehnen"_s);
    rejectWide_->setProperty("label", u"Alle ablehnen"_s);
    acceptNarrow_->setProperty("label", u"Übernehmen"_s);
    acceptWide_->setProperty("label", u"Alle übernehmen"_s);
    row->addStretch(1);
    row->addWidget(rejectNarrow_);
    row->addWidget(rejectWide_);
    row->addWidget(acceptNarrow_);
    row->addWidget(acceptWide_);
    row->addStretch(1);
    bodyLayout->addWidget(actions);
    placeActions();

    changed_ = connect(&vm_, &ViewModelBase::changed, this, [this] { refresh(); });
    refresh();
}

ProposalReviewSection::~ProposalReviewSection()
{
    alive_.expire();
    disconnect(changed_);
    if (!section_)
        delete body_;
}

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

void ProposalReviewSection::refresh()
{
    const std::vector<PatientSignature> masters = vm_.actionableMasterDataProposals();
    const std::vector<PatientSignature> complaints = vm_.actionableComplaintProposals();
    // Only a proposal not seen before starts a new review: one that drops out (closed, or no longer
    // differing because its last field was just taken over) keeps the decisions of the others.
    if (!computed_ || !referenceIds_.contains(idsOf(masters)))
        recomputeChanges(masters);
    const bool hasContent = !masters.empty() || !complaints.empty();
    if (hasContent) {
        shownMasters_ = masters;
        shownComplaints_ = complaints;
        shownOnce_ = true;
        frame_.cancel();
        setMaximumHeight(QWIDGETSIZE_MAX);
        if (fadingOut_ || collapsed_) {
            fadingOut_ = collapsed_ = false;
            opacityTransition_.cancel();
            collapseTransition_.cancel();
            effect_->setOpacity(1.0);
            setMaximumHeight(QWIDGETSIZE_MAX);
        }
    } else if (shownOnce_ && !fadingOut_ && !collapsed_) {
        frame_ = scheduler_.singleShot(Scheduler::Duration::zero(), [this] { startFade(); });
    }
    render();
}

void ProposalReviewSection::startFade()
{
    if (fadingOut_ || collapsed_)
        return;
    fadingOut_ = true;
    opacityTransition_.start(effect_->opacity(), 0.0, 500ms, cubic(0, 0, 0.58, 1.0),
                             [this](qreal value) { effect_->setOpacity(value); },
                             [this] {
                                 if (!fadingOut_ || collapsed_)
                                     return;
                                 collapsed_ = true;
                                 collapseTransition_.start(height(), 0, 400ms, cubic(0.42, 0, 0.58, 1.0),
                                                           [this](qreal value) { setMaximumHeight(int(value)); },
                                                           [this] { render(); });
                             });
}

bool ProposalReviewSection::showsContent() const
{
    return shownOnce_ && !collapsed_ && content_->isVisibleTo(this);
}

qreal ProposalReviewSection::opacity() const { return effect_->opacity(); }

int ProposalReviewSection::openCount() const { return int(changes_.size() + shownComplaints_.size()); }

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

std::vector<ProposalChangeItem*> ProposalReviewSection::changeItems() const
{
    std::vector<ProposalChangeItem*> items;
    for (const QPointer<ProposalChangeItem>& item : changeItems_) {
        if (item)
            items.push_back(item.data());
    }
    return items;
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

QStringList ProposalReviewSection::actionLabels() const
{
    QStringList labels;
    for (QWidget* button : {static_cast<QWidget*>(rejectNarrow_), static_cast<QWidget*>(rejectWide_),
                            static_cast<QWidget*>(acceptNarrow_), static_cast<QWidget*>(acceptWide_)}) {
        if (button->isVisibleTo(this))
            labels << button->property("label").toString();
    }
    return labels;
}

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
    if (section_) {
        contentLayout_->replaceWidget(section_, next);
        delete section_;
    } else {
        contentLayout_->addWidget(next);
    }
    section_ = next;
}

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

    while (QLayoutItem* entry = list_->takeAt(0))
        delete entry;
    for (const QPointer<ProposalChangeItem>& item : changeItems_) {
        if (item) {
            item->hide();
            // Later: the item's own button may be the one whose click led here.
            item->deleteLater();
        }
    }
    changeItems_.clear();
    for (const MasterDataChange& change : changes) {
        auto* item = new ProposalChangeItem(
            {.icon = masterDataIconForKey(change.key), .label = change.label, .oldValue = change.oldValue,
             .newValue = change.newValue},
            {.onAccept = [this, change] { detach(decide(change, true)); },
             .onReject = [this, change] { detach(decide(change, false)); }},
            list_->parentWidget());
        changeItems_.emplace_back(item);
        list_->addWidget(item);
    }

    std::map<qint64, QPointer<ComplaintProposalCard>> kept;
    for (const PatientSignature& proposal : shownComplaints_) {
        const qint64 id = proposal.id.value_or(0);
        QPointer<ComplaintProposalCard> card;
        if (const auto found = cards_.find(id); found != cards_.end() && found->second)
            card = found->second;
        else
            card = new ComplaintProposalCard(proposal, vm_, list_->parentWidget());
        kept[id] = card;
        list_->addWidget(card.data());
    }
    for (auto& [id, card] : cards_) {
        if (card && !kept.contains(id)) {
            card->hide();
            card->deleteLater();
        }
    }
    cards_ = std::move(kept);
}

void ProposalReviewSection::placeActions()
{
    const bool wide = width() >= kWideFrom;
    rejectNarrow_->setVisible(!wide);
    acceptNarrow_->setVisible(!wide);
    rejectWide_->setVisible(wide);
    acceptWide_->setVisible(wide);
}

void ProposalReviewSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeActions();
}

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
    if (decisions_.size() >= changes_.size() && !masterResolved_) {
        masterResolved_ = true;
        QCoro::Task<void> closing = resolveAllMaster();
        co_await std::move(closing);
    }
}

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
    if (!masterResolved_) {
        masterResolved_ = true;
        QCoro::Task<void> closing = resolveAllMaster();
        co_await std::move(closing);
        if (!alive)
            co_return;
    }
    const std::vector<PatientSignature> complaints = shownComplaints_;
    for (const PatientSignature& proposal : complaints) {
        QCoro::Task<void> accepting = vm_.acceptComplaintProposal(proposal);
        co_await std::move(accepting);
        if (!alive)
            co_return;
    }
    vm_.notifyAllProposalsAccepted();
}
