/*
 * Holds a list of suggested changes with its action row and animates the card away when a deriving
 * class asks for it. scheduleFade defers startFade, which fades the content and then shrinks the
 * card; reveal undoes any of these stages. fadingOut_ and collapsed_ record the stage and both
 * stay set after the collapse, so nothing restarts until reveal clears them. The rows live in
 * list_ and, as guarded pointers, in rows_; the deriving class supplies the section through
 * replaceSection.
 */
#include "app/ui/office/screens/patients/detail/shared/review_card.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/shared/proposal_change_item.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/sections/section.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A Bézier curve from (0, 0) to (1, 1) with the two given control points: (0, 0, 0.58, 1.0) slows
// down towards the end, (0.42, 0, 0.58, 1.0) starts and ends slowly.
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

ReviewCard::ReviewCard(Frame frame, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), onCollapsed_(std::move(frame.collapsed)), opacityTransition_(scheduler),
      collapseTransition_(scheduler)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    effect_ = new QGraphicsOpacityEffect(content_);
    effect_->setOpacity(1.0);
    content_->setGraphicsEffect(effect_);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(frame.contentMargins);
    outer->addWidget(content_);

    // body_ starts without a parent and is not added to the content here; the deriving class has
    // to place it.
    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(frame.bodyMargins);
    bodyLayout->setSpacing(frame.bodySpacing);
    auto* listHolder = new QWidget(body_);
    list_ = new QVBoxLayout(listHolder);
    list_->setContentsMargins(16, 0, 16, 0);
    list_->setSpacing(0);
    bodyLayout->addWidget(listHolder);

    auto* actions = new QWidget(body_);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    const QColor primary = ThemeHelpers::primaryColor();
    const auto rejectAll = frame.rejectAll;
    const auto acceptAll = frame.acceptAll;
    rejectNarrow_ = new ButtonOutlined(u"Ablehnen"_s, {.onPressed = rejectAll, .outlineColor = primary, .foregroundColor = primary},
                                       scheduler_, actions);
    rejectWide_ = new ButtonOutlined(
        u"Alle ablehnen"_s,
        {.onPressed = rejectAll, .outlineColor = primary, .foregroundColor = primary, .icon = Symbols::close}, scheduler_,
        actions);
    acceptNarrow_ = new ButtonPrimary(u"Übernehmen"_s, {.onPressed = acceptAll}, scheduler_, actions);
    acceptWide_ = new ButtonPrimary(u"Alle übernehmen"_s, {.onPressed = acceptAll, .icon = Symbols::check}, scheduler_, actions);
    // actionLabels reads the texts back from this property.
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
}

qreal ReviewCard::opacity() const
{
    return effect_->opacity();
}

QStringList ReviewCard::actionLabels() const
{
    QStringList labels;
    for (QWidget* button : {static_cast<QWidget*>(rejectNarrow_), static_cast<QWidget*>(rejectWide_),
                            static_cast<QWidget*>(acceptNarrow_), static_cast<QWidget*>(acceptWide_)}) {
        // isVisibleTo ignores whether the card itself is on screen, so the labels are right before
        // it is shown, too.
        if (button->isVisibleTo(this))
            labels << button->property("label").toString();
    }
    return labels;
}

void ReviewCard::reveal()
{
    // A fade that is scheduled but not started has set no flag, so it is cancelled outside the
    // check.
    frame_.cancel();
    if (fadingOut_ || collapsed_) {
        fadingOut_ = collapsed_ = false;
        opacityTransition_.cancel();
        collapseTransition_.cancel();
        effect_->setOpacity(1.0);
    }
    // The collapse works by lowering the maximum height; without lifting it the card would stay
    // flat.
    setMaximumHeight(QWIDGETSIZE_MAX);
}

void ReviewCard::scheduleFade()
{
    if (fadingOut_ || collapsed_)
        return;
    const LifeGuard::Token alive = alive_.token();
    // Kept in frame_ so that reveal can still call it off before it runs.
    frame_ = scheduler_.singleShot(Scheduler::Duration::zero(), [this, alive] {
        if (alive)
            startFade();
    });
}

void ReviewCard::startFade()
{
    if (fadingOut_ || collapsed_)
        return;
    fadingOut_ = true;
    const LifeGuard::Token alive = alive_.token();
    opacityTransition_.start(effect_->opacity(), 0.0, 500ms, cubic(0, 0, 0.58, 1.0),
                             [this](qreal value) { effect_->setOpacity(value); },
                             [this, alive] {
                                 // reveal may have run in the meantime; the collapse must not
                                 // begin then.
                                 if (!alive || !fadingOut_ || collapsed_)
                                     return;
                                 // Set when the collapse begins, so isCollapsed is already true
                                 // while the height still shrinks.
                                 collapsed_ = true;
                                 // Starting at the present height makes the movement visible at
                                 // once: a card of 300 is limited to 300 first, then to less and
                                 // less down to 0.
                                 collapseTransition_.start(height(), 0, 400ms, cubic(0.42, 0, 0.58, 1.0),
                                                           [this](qreal value) { setMaximumHeight(int(value)); },
                                                           [this] {
                                                               if (onCollapsed_)
                                                                   onCollapsed_();
                                                           });
                             });
}

void ReviewCard::replaceSection(Section* next)
{
    if (section_) {
        // replaceWidget returns the old layout item, which now belongs to the caller; the old
        // section widget is still alive and is deleted separately. Its child widgets go with it,
        // so body_ must no longer be inside it at this point.
        delete contentLayout_->replaceWidget(section_, next);
        delete section_;
    } else {
        contentLayout_->addWidget(next);
    }
    section_ = next;
}

void ReviewCard::clearRows()
{
    while (QLayoutItem* entry = list_->takeAt(0))
        delete entry;
    for (const QPointer<ProposalChangeItem>& item : rows_) {
        if (item) {
            // Hidden at once, as deleteLater leaves it alive until control is back in the event
            // loop.
            item->hide();
            item->deleteLater();
        }
    }
    rows_.clear();
}

void ReviewCard::addRow(ProposalChangeItem* item)
{
    rows_.emplace_back(item);
    list_->addWidget(item);
}

std::vector<ProposalChangeItem*> ReviewCard::rows() const
{
    std::vector<ProposalChangeItem*> found;
    for (const QPointer<ProposalChangeItem>& item : rows_) {
        if (item)
            found.push_back(item.data());
    }
    return found;
}

void ReviewCard::placeActions()
{
    // Exactly one of the two pairs is shown: at 419 the narrow one, at 420 the wide one.
    const bool wide = width() >= kWideFrom;
    rejectNarrow_->setVisible(!wide);
    acceptNarrow_->setVisible(!wide);
    rejectWide_->setVisible(wide);
    acceptWide_->setVisible(wide);
}

void ReviewCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeActions();
}
