/*
 * Builds a title, the wrapping chips and an optional close button inside body_, and folds the bar
 * by animating the maximum height of the outer widget around it. The constructor applies the
 * starting state without animation. Later setShown runs transition_ between the present height and
 * either zero or the preferred height of body_, which fullHeight reads from its size hint.
 */
#include "app/ui/shared/views/controls/filter_chips_bar.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/controls/flat_chip.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/text/base_text.h"

FilterChipsBar::FilterChipsBar(bool visible, QList<FilterChipOption> options, std::function<void()> onClose,
                               Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), shown_(visible), transition_(scheduler)
{
    setObjectName(QStringLiteral("FilterChipsBar"));
    body_ = new QWidget(this);
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 16);
    row->setSpacing(0);
    auto* title = new QWidget(body_);
    auto* titleLayout = new QVBoxLayout(title);
    titleLayout->setContentsMargins(0, 4, 8, 0);
    titleLayout->addWidget(new TextTitleMedium(QStringLiteral("Filtern:"), {}, title));
    row->addWidget(title, 0, Qt::AlignTop);
    QList<QWidget*> chips;
    for (FilterChipOption& option : options) {
        auto* chip = new FlatChip({.label = option.label,
                                   .selected = option.selected,
                                   .onSelected = std::move(option.onSelected),
                                   .accent = option.accentColor});
        chips_.append(chip);
        chips.append(chip);
    }
    row->addWidget(new WrapBox(chips, 8, 4, body_), 1, Qt::AlignTop);
    if (onClose) {
        close_ = new TooltipDefault(new ButtonIcon(Symbols::close, std::move(onClose), ThemeHelpers::onPrimary()),
                                    QStringLiteral("Filter schließen"), {}, scheduler, body_);
        row->addWidget(close_, 0, Qt::AlignTop);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body_, 0, Qt::AlignTop);
    setMaximumHeight(shown_ ? QWIDGETSIZE_MAX : 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

int FilterChipsBar::fullHeight() const
{
    return body_->sizeHint().height();
}

void FilterChipsBar::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    // An open bar at rest has QWIDGETSIZE_MAX as its maximum, so the smaller value is the real
    // start: with a full height of 48 it closes from 48 to 0. A change of mind midway starts from
    // the height reached so far.
    const qreal from = std::min(maximumHeight(), fullHeight());
    const qreal to = shown ? fullHeight() : 0;
    transition_.start(
        from, to, kTransition, QEasingCurve(QEasingCurve::Linear), [this](qreal height) { setMaximumHeight(int(std::round(height))); },
        [this] {
            // shown_ is read when the animation ends. An open bar loses its limit there, so that
            // it is not held at the height measured when the animation began; a closed one keeps
            // the limit of 0.
            if (shown_)
                setMaximumHeight(QWIDGETSIZE_MAX);
        });
}
