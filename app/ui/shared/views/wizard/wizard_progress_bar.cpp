/*
 * Draws a progress line to the left of a label and animates its fill. target_ holds the clamped
 * goal and shown_ the share painted now; animateTo() moves the second to the first. Until the
 * first showEvent, setProgress() just stores the goal, so the opening animation is not spent while
 * the bar is hidden. The line is no widget: its rectangle is worked out from the label's place in
 * the layout.
 */
#include "app/ui/shared/views/wizard/wizard_progress_bar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr int kLineHeight = 6;

} // namespace

WizardProgressBar::WizardProgressBar(double progress, const QString& label, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), target_(std::clamp(progress, 0.0, 1.0)), transition_(scheduler)
{
    setObjectName(QStringLiteral("WizardProgressBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // Takes up the free width, which pushes the label to the right and leaves room for the painted
    // line.
    row->addStretch(1);
    const TextStyle style =
        ThemeHelpers::bodySmall().withColor(ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), qRound(255 * 0.8)));
    label_ = new BaseText(label, style, style);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF WizardProgressBar::lineRect() const
{
    // The same 14 as the row's spacing; the two must change together.
    const qreal right = label_->geometry().left() - 14;
    // Centred vertically: a height of 20 puts the line at (20 - 6) / 2 = 7. The width stops at 0
    // when the label leaves no room.
    return QRectF(0, (height() - kLineHeight) / 2.0, std::max<qreal>(0, right), kLineHeight);
}

QRectF WizardProgressBar::filledRect() const
{
    const QRectF line = lineRect();
    return QRectF(line.topLeft(), QSizeF(line.width() * shown_, line.height()));
}

void WizardProgressBar::setProgress(double progress)
{
    const double target = std::clamp(progress, 0.0, 1.0);
    if (target == target_ && started_)
        return;
    target_ = target;
    if (started_)
        animateTo(target_);
}

void WizardProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; later ones must not start the animation
    // again.
    if (started_)
        return;
    // The first showing fills from 0.
    started_ = true;
    animateTo(target_);
}

void WizardProgressBar::animateTo(double target)
{
    transition_.start(shown_, target, kDuration, easeOutCubicCurve(), [this](qreal value) {
        shown_ = value;
        update();
    });
}

void WizardProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF line = lineRect();
    QPainterPath clip;
    // Qt limits a corner radius to half the side, so 8 on a 6 high line gives round ends of 3. As
    // a clip it shapes the track and the fill alike; the fill's right edge stays straight until it
    // reaches the end.
    clip.addRoundedRect(line, 8, 8);
    painter.setClipPath(clip);
    painter.fillRect(line, ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), qRound(255 * 0.18)));
    painter.fillRect(filledRect(), ThemeHelpers::onPrimary());
}
