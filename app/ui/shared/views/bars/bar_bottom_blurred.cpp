/*
 * Lays out the bottom action bar from its options and throws the whole row away whenever something
 * that shapes it changes. content() reduces the options and the orientation to plain facts,
 * BarLayout decides from them between labels, icons and the lone floating help button, and
 * rebuild() creates the widgets. New buttons, a resize that flips the icon mode and a change of
 * orientation all lead to rebuild(), which ends by announcing itself with rebuilt(). The border
 * line and the middle widget outlive each rebuild; everything else in the row is new.
 */
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/readable_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/buttons/button_disabled_hint.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/buttons/help_buttons.h"
#include "app/ui/shared/views/layout/window_watch.h"
#include "app/utils/configuration_utils.h"

BarBottomBlurred::BarBottomBlurred(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Must exist before rebuild(), which places it through placeBorder().
    border_ = new DividerColored(borderColor(), false, 0, this);
    rebuild();
}

// Called after each rebuild and resize: the line is not in the layout, so nothing else keeps its
// width, and new content added later would lie above it without the raise().
void BarBottomBlurred::placeBorder()
{
    // Over the bar, across its whole width; none for the floating help button.
    border_->setVisible(!floatingHelp_);
    border_->setGeometry(0, 0, width(), 1);
    border_->raise();
}

BarLayout::BottomBarContent BarBottomBlurred::content(bool portrait) const
{
    BarLayout::BottomBarContent content;
    content.hasA = isShown(options_.a);
    content.hasB = isShown(options_.b);
    content.hasMiddle = options_.middle != nullptr;
    content.showBack = portrait && !options_.hideBack;
    content.hasPrimary = hasPrimary(options_.primary);
    // Same order as the buttons stand in the row.
    for (const BarButton* button : {&options_.d, &options_.c, &options_.b, &options_.a}) {
        if (isShown(*button))
            content.labels << button->label;
    }
    // A primary action with only an icon adds an empty label here, which bottomBarNeededWidth
    // still counts with its fixed 74 + 8.
    if (content.hasPrimary)
        content.labels << options_.primary.label;
    return content;
}

QColor BarBottomBlurred::borderColor() const
{
    const QColor bar = options_.barColor.value_or(ThemeHelpers::primaryColor());
    // Dark line on a light bar, light line on a dark one; at 18 % the alpha is qRound(45.9) = 46.
    const QColor line = relativeLuminance(bar) > 0.5 ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary();
    return ThemeHelpers::withAlpha(line, qRound(0.18 * 255));
}

int BarBottomBlurred::preferredHeight() const
{
    if (floatingHelp_)
        return floatingHelp_->sizeHint().height();
    return kBarHeight;
}

QSize BarBottomBlurred::sizeHint() const
{
    return {400, preferredHeight()};
}

// Replaces all five buttons at once: one left empty disappears from the bar. The middle widget,
// the colours and the back action stay as they were.
void BarBottomBlurred::setButtons(BarButton a, BarButton b, BarButton c, BarButton d, BarButton primary)
{
    options_.a = std::move(a);
    options_.b = std::move(b);
    options_.c = std::move(c);
    options_.d = std::move(d);
    options_.primary = std::move(primary);
    rebuild();
}

void BarBottomBlurred::rebuild()
{
    const bool portrait = isPortrait(this);
    const BarLayout::BottomBarContent shown = content(portrait);
    const QColor barColor = options_.barColor.value_or(ThemeHelpers::primaryColor());
    // The middle widget belongs to the owner's options but sits inside the old row. It is moved
    // out to the bar first, or it would be deleted together with that row and options_.middle
    // would dangle.
    if (options_.middle) {
        options_.middle->hide();
        options_.middle->setParent(this);
    }
    // Later: the rebuild may come from a click inside the old content.
    if (content_) {
        // Out of the layout and hidden at once, because the deletion waits for the event loop and
        // the old row would otherwise share the bar with the new one until then.
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = nullptr;
    // The old help button goes with the old content, so the pointer is cleared before
    // placeBorder() and preferredHeight() read it.
    floatingHelp_ = nullptr;
    if (BarLayout::bottomBarIsEmpty(shown)) {
        iconMode_ = false;
        // Remembers the orientation this layout was made for; showEvent and eventFilter compare
        // against it.
        built_ = std::make_pair(portrait, false);
        floatingHelp_ = new HelpFloatingButton(
            {.padding = QMargins(12, 0, 0, 12), .color = barColor, .backgroundColor = options_.outlineColor});
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(floatingHelp_, 0, Qt::AlignLeft | Qt::AlignBottom);
        row->addStretch(1);
        content_ = holder;
        layout()->addWidget(content_);
        placeBorder();
        // After floatingHelp_ is set, so that preferredHeight() gives the help button's height and
        // not kBarHeight.
        setFixedHeight(preferredHeight());
        update();
        emit rebuilt();
        return;
    }
    // The breakpoint is measured against the window, the fit of the labels against the bar itself.
    // Before the bar has a width, only the breakpoint counts; resizeEvent checks the fit later.
    const int screenWidth = window() ? window()->width() : width();
    // The row's width inside the bar's padding of 16.
    const std::optional<qreal> available = width() > 0 ? std::optional<qreal>(width() - 32) : std::nullopt;
    iconMode_ = BarLayout::bottomBarIconMode(shown, screenWidth, available, ThemeHelpers::titleMedium().font);
    built_ = std::make_pair(portrait, iconMode_);

    auto* rowHolder = new QWidget;
    auto* row = new QHBoxLayout(rowHolder);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    if (shown.showBack)
        row->addWidget(new ButtonIconBack(options_.onBack), 0, Qt::AlignVCenter);
    // On the page colour in whichever of white and the dark teal reads on it; without an outline colour, the
    // button's own look.
    row->addWidget(new HelpButton({.color = barColor,
                                   .backgroundColor = options_.outlineColor,
                                   .iconColor = options_.outlineColor
                                                    ? std::optional<QColor>(ReadableColors::textOn(*options_.outlineColor))
                                                    : std::nullopt}),
                   0, Qt::AlignVCenter);
    // Added even without a middle widget: its stretch takes the free room and pushes the buttons
    // to the right end.
    auto* middle = new QWidget;
    auto* middleRow = new QHBoxLayout(middle);
    middleRow->setContentsMargins(0, 0, 0, 0);
    if (options_.middle) {
        middleRow->addWidget(options_.middle, 1, Qt::AlignLeft | Qt::AlignVCenter);
        // Undoes the hide() from the start of the rebuild.
        options_.middle->show();
    }
    row->addWidget(middle, 1);
    const auto secondary = [&](const BarButton& button) -> QWidget* {
        // Dereferencing the icon holds because the loop below passes only buttons for which
        // isShown() is true, and that demands an icon.
        if (iconMode_) {
            if (button.disabledHint)
                return new ButtonDisabledHint(*button.disabledHint, new ButtonIcon(*button.icon));
            return new ButtonIcon(*button.icon, button.onPressed);
        }
        return new ButtonOutlined(button.label, {.onPressed = button.onPressed,
                                                 .outlineColor = options_.outlineColor,
                                                 .icon = button.icon,
                                                 .disabledHint = button.disabledHint});
    };
    for (const BarButton* button : {&options_.d, &options_.c, &options_.b, &options_.a}) {
        if (isShown(*button))
            row->addWidget(secondary(*button), 0, Qt::AlignVCenter);
    }
    if (shown.hasPrimary) {
        const BarButton& primary = options_.primary;
        // The primary action may have a label alone; without an icon it keeps its labelled button
        // even in icon mode.
        if (iconMode_ && primary.icon) {
            if (primary.disabledHint)
                row->addWidget(new ButtonDisabledHint(*primary.disabledHint, new ButtonIcon(*primary.icon)), 0,
                               Qt::AlignVCenter);
            else
                row->addWidget(new ButtonIcon(*primary.icon, primary.onPressed), 0, Qt::AlignVCenter);
        } else {
            row->addWidget(new ButtonPrimary(primary.label, {.onPressed = primary.onPressed,
                                                             .backgroundColor = ThemeHelpers::primaryContainer(),
                                                             .foregroundColor = ThemeHelpers::onPrimaryContainer(),
                                                             .icon = primary.icon,
                                                             .disabledHint = primary.disabledHint}),
                           0, Qt::AlignVCenter);
        }
    }
    content_ = new BarBlurred(rowHolder, {.color = barColor, .alpha = BarBlurred::kBarAlpha, .blur = BarBlurred::kBarBlur});
    layout()->addWidget(content_);
    placeBorder();
    setFixedHeight(kBarHeight);
    update();
    emit rebuilt();
}

void BarBottomBlurred::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBorder();
    // The floating help button has no labels to fit, and whether it stands in for the bar does not
    // depend on the width.
    if (floatingHelp_)
        return;
    const int screenWidth = window() ? window()->width() : width();
    const bool iconMode = BarLayout::bottomBarIconMode(content(isPortrait(this)), screenWidth, qreal(width() - 32),
                                                       ThemeHelpers::titleMedium().font);
    // rebuild() stores the mode it worked out from the same inputs, so the resize its
    // setFixedHeight() can cause finds no difference and does not start another round.
    if (iconMode != iconMode_)
        rebuild();
}

void BarBottomBlurred::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchOwnWindow(this, watchedWindow_);
    // The constructor may have built the bar before it was in its final window, so the orientation
    // is compared again once it is shown.
    if (!built_ || built_->first != isPortrait(this))
        rebuild();
}

bool BarBottomBlurred::eventFilter(QObject* watched, QEvent* event)
{
    // Turning the window changes whether the back button shows, which the icon mode check in
    // resizeEvent would not notice. The event is only observed and passed on.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize && built_ && built_->first != isPortrait(this))
        rebuild();
    return QWidget::eventFilter(watched, event);
}

