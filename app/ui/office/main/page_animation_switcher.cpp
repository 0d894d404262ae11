/*
 * Shows one child page and changes to the next by moving both in parallel. showPage first ends a
 * slide that still runs, then records the new current page and the leaving one; finish hides the
 * leaving page and fits the current one to the widget. Pages that left stay as hidden children and
 * can be shown again.
 */
#include "app/ui/office/main/page_animation_switcher.h"

#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QPropertyAnimation* slide(QWidget* page, QPoint from, QPoint to, QObject* parent)
{
    auto* animation = new QPropertyAnimation(page, "pos", parent);
    animation->setDuration(PageAnimationSwitcher::kDurationMs);
    animation->setEasingCurve(easeInOut());
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

} // namespace

PageAnimationSwitcher::PageAnimationSwitcher(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("main-tabs"));
}

bool PageAnimationSwitcher::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void PageAnimationSwitcher::showPage(QWidget* page, int direction, bool vertical)
{
    if (page == current_)
        return;
    if (animation_) {
        // Stopping early does not emit finished, so finish is called by hand; otherwise the page
        // that was leaving would stay visible.
        animation_->stop();
        finish();
    }
    if (page->parentWidget() != this)
        page->setParent(this);
    page->setGeometry(rect());
    QWidget* previous = current_;
    current_ = page;
    // With no previous page, or a widget that is invisible or has no area, there is nothing to
    // slide.
    if (!previous || !isVisible() || width() == 0 || height() == 0) {
        if (previous)
            previous->hide();
        page->move(0, 0);
        page->show();
        page->raise();
        return;
    }
    // Sideways at a width of 800, direction 1 gives (800, 0): the new page moves from there to (0,
    // 0) and the old one from (0, 0) to (-800, 0).
    const QPoint step = vertical ? QPoint(0, height() * direction) : QPoint(width() * direction, 0);
    leaving_ = previous;
    page->move(step);
    page->show();
    page->raise();
    auto* group = new QParallelAnimationGroup(this);
    group->addAnimation(slide(page, step, QPoint(0, 0), group));
    group->addAnimation(slide(previous, QPoint(0, 0), -step, group));
    connect(group, &QAbstractAnimation::finished, this, [this] { finish(); });
    animation_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageAnimationSwitcher::finish()
{
    if (leaving_ && leaving_ != current_)
        leaving_->hide();
    leaving_ = nullptr;
    if (current_)
        current_->setGeometry(rect());
}

void PageAnimationSwitcher::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // During a slide the positions belong to the animation; finish applies the new size
    // afterwards.
    if (!isAnimating() && current_)
        current_->setGeometry(rect());
}
