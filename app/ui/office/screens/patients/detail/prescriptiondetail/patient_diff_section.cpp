#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_diff_section.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/proposals/proposal_change_item.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/sections/section.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr Symbol kNameSymbol{0xE7FD};
constexpr Symbol kBirthdaySymbol{0xE7E9};
constexpr Symbol kAddressSymbol{0xE88A};
constexpr Symbol kOtherSymbol{0xE3C9};

QEasingCurve diffCurve(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

PatientDiffSection::PatientDiffSection(Callbacks callbacks, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , callbacks_(std::move(callbacks))
    , scheduler_(scheduler)
    , opacityTransition_(scheduler)
    , collapseTransition_(scheduler)
{
    setObjectName(u"PatientDiffSection"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    effect_ = new QGraphicsOpacityEffect(content_);
    effect_->setOpacity(1.0);
    content_->setGraphicsEffect(effect_);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content_);

    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto* listHolder = new QWidget(body_);
    list_ = new QVBoxLayout(listHolder);
    list_->setContentsMargins(16, 0, 16, 0);
    list_->setSpacing(0);
    bodyLayout->addWidget(listHolder);

    auto* actions = new QWidget(body_);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    const LifeGuard::Token alive = alive_.token();
    const auto rejectAll = [this, alive] {
        if (alive && callbacks_.rejectAll)
            callbacks_.rejectAll(shownKeys());
    };
    const auto acceptAll = [this, alive] {
        if (alive && callbacks_.acceptAll)
            callbacks_.acceptAll(shownKeys());
    };
    const QColor primary = ThemeHelpers::primaryColor();
    rejectNarrow_ = new ButtonOutlined(u"Ablehnen"_s, {.onPressed = rejectAll, .outlineColor = primary, .foregroundColor = primary},
                                       scheduler_, actions);
    rejectWide_ = new ButtonOutlined(
        u"Alle ablehnen"_s,
        {.onPressed = rejectAll, .outlineColor = primary, .foregroundColor = primary, .icon = Symbols::close}, scheduler_,
        actions);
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

    rebuildSection(0);
    placeActions();
    render();
}

PatientDiffSection::~PatientDiffSection()
{
    alive_.expire();
}

bool PatientDiffSection::hasDiffs(const Patient& patient, const Prescription& prescription)
{
    return patient_diff::hasDiffs(patient, prescription);
}

int PatientDiffSection::diffCount(const Patient& patient, const Prescription& prescription)
{
    return patient_diff::diffCount(patient, prescription);
}

Symbol PatientDiffSection::iconForKey(const QString& key)
{
    if (key == u"first_name" || key == u"last_name")
        return kNameSymbol;
    if (key == u"birth_date")
        return kBirthdaySymbol;
    if (key == u"street" || key == u"house_number" || key == u"zip" || key == u"city")
        return kAddressSymbol;
    return kOtherSymbol;
}

void PatientDiffSection::setValues(const Patient& patient, const Prescription& prescription)
{
    const std::vector<PatientDiffEntry> entries = patient_diff::entries(patient, prescription);
    if (!entries.empty()) {
        shown_ = true;
        remembered_ = entries;
        frame_.cancel();
        if (fadingOut_ || collapsed_) {
            fadingOut_ = collapsed_ = false;
            opacityTransition_.cancel();
            collapseTransition_.cancel();
            effect_->setOpacity(1.0);
        }
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else if (shown_ && !fadingOut_ && !collapsed_) {
        const LifeGuard::Token alive = alive_.token();
        frame_ = scheduler_.singleShot(Scheduler::Duration::zero(), [this, alive] {
            if (alive)
                startFade();
        });
    }
    render();
}

void PatientDiffSection::startFade()
{
    if (fadingOut_ || collapsed_)
        return;
    fadingOut_ = true;
    const LifeGuard::Token alive = alive_.token();
    opacityTransition_.start(effect_->opacity(), 0.0, 500ms, diffCurve(0, 0, 0.58, 1.0),
                             [this](qreal value) { effect_->setOpacity(value); },
                             [this, alive] {
                                 if (!alive || !fadingOut_ || collapsed_)
                                     return;
                                 collapsed_ = true;
                                 collapseTransition_.start(height(), 0, 400ms, diffCurve(0.42, 0, 0.58, 1.0),
                                                           [this](qreal value) { setMaximumHeight(int(value)); },
                                                           [this] {
                                                               content_->hide();
                                                               setMaximumHeight(0);
                                                           });
                             });
}

qreal PatientDiffSection::opacity() const
{
    return effect_->opacity();
}

QStringList PatientDiffSection::shownKeys() const
{
    QStringList keys;
    for (const PatientDiffEntry& entry : remembered_)
        keys << entry.key;
    return keys;
}

std::vector<ProposalChangeItem*> PatientDiffSection::items() const
{
    std::vector<ProposalChangeItem*> found;
    for (const QPointer<ProposalChangeItem>& item : items_) {
        if (item)
            found.push_back(item.data());
    }
    return found;
}

QStringList PatientDiffSection::actionLabels() const
{
    QStringList labels;
    for (QWidget* button : {static_cast<QWidget*>(rejectNarrow_), static_cast<QWidget*>(rejectWide_),
                            static_cast<QWidget*>(acceptNarrow_), static_cast<QWidget*>(acceptWide_)}) {
        if (button->isVisibleTo(this))
            labels << button->property("label").toString();
    }
    return labels;
}

void PatientDiffSection::render()
{
    if (!shown_) {
        content_->hide();
        setMaximumHeight(0);
        return;
    }
    // Collapsing or collapsed: the rows stay as they were until new ones come.
    if (collapsed_)
        return;
    content_->show();
    QString key;
    for (const PatientDiffEntry& entry : remembered_)
        key += entry.key + u'=' + entry.patientValue + u'>' + entry.prescriptionValue + QChar(0x1f);
    if (key == renderedKey_)
        return;
    renderedKey_ = key;
    rebuildSection(int(remembered_.size()));
    while (QLayoutItem* entry = list_->takeAt(0))
        delete entry;
    for (const QPointer<ProposalChangeItem>& item : items_) {
        if (item) {
            item->hide();
            // Later: the item's own button may be the one whose click led here.
            item->deleteLater();
        }
    }
    items_.clear();
    const LifeGuard::Token alive = alive_.token();
    for (const PatientDiffEntry& entry : remembered_) {
        const QString entryKey = entry.key;
        auto* item = new ProposalChangeItem(
            {.icon = iconForKey(entry.key), .label = entry.label, .oldValue = entry.patientValue,
             .newValue = entry.prescriptionValue},
            {.onAccept =
                 [this, alive, entryKey] {
                     if (alive && callbacks_.accept)
                         callbacks_.accept(entryKey);
                 },
             .onReject =
                 [this, alive, entryKey] {
                     if (alive && callbacks_.reject)
                         callbacks_.reject(entryKey);
                 }},
            list_->parentWidget());
        items_.emplace_back(item);
        list_->addWidget(item);
    }
}

void PatientDiffSection::rebuildSection(int count)
{
    auto* next = new Section(body_,
                             {.title = u"Werte aus dem Rezept übernehmen"_s,
                              .padding = QMargins(0, 0, 0, 0),
                              .backgroundColor = ThemeHelpers::white(),
                              .dark = false,
                              .frosted = false,
                              .subtitle = u"Diese Werte stehen im Rezept und können auf die Stammdaten des Patienten "
                                          "übertragen werden."_s,
                              .count = count,
                              .countColor = ThemeHelpers::error()},
                             content_);
    if (section_) {
        contentLayout_->replaceWidget(section_, next);
        delete section_;
    } else {
        contentLayout_->addWidget(next);
    }
    section_ = next;
}

void PatientDiffSection::placeActions()
{
    const bool wide = width() >= kWideFrom;
    rejectNarrow_->setVisible(!wide);
    acceptNarrow_->setVisible(!wide);
    rejectWide_->setVisible(wide);
    acceptWide_->setVisible(wide);
}

void PatientDiffSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeActions();
}
