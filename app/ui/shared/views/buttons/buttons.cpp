/*
 * Builds the button widgets as thin shells around one KitButton: the constructors turn their
 * options into a KitButtonStyle, create the KitButton with the callback, and let place() lay it
 * out inside the shell. A disabled hint changes two of these steps: the callback is dropped, and
 * place() puts a ButtonDisabledHint between shell and button. FloatingActionOverlay works
 * differently, positioning a ButtonPrimary by hand over another widget.
 */
#include "app/ui/shared/views/buttons/buttons.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/button_disabled_hint.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "platform/errors/error_hook.h"

namespace {

// A button's own icon size: the same whether small or not.
constexpr int kButtonIconSize = 18;

QColor withOpacity(QColor color, qreal opacity)
{
    // Replaces the alpha rather than scaling it: a colour already at 0.5 comes out at 0.08 when
    // asked for 0.08.
    color.setAlphaF(float(opacity));
    return color;
}

// Puts `button` (wrapped in the hint when there is one) into `owner`, at the end of a full-width row when
// `alignEnd`.
void place(QWidget* owner, KitButton* button, const std::optional<QString>& hint, bool alignEnd, Scheduler& scheduler)
{
    QWidget* shown = button;
    if (hint)
        shown = new ButtonDisabledHint(*hint, button, scheduler, owner);
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (alignEnd) {
        row->addStretch();
        owner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        // The shell adopts the policy of what it holds, which with a hint is the wrapper's copy of
        // the button's own.
        owner->setSizePolicy(shown->sizePolicy());
    }
    row->addWidget(shown);
}

void fillWidth(QWidget* owner, KitButton* button)
{
    // Widens the button and each wrapper above it, up to and including the shell, because one
    // fixed link in between would hold the rest narrow. The walk stops at the shell's parent, or
    // at null when it has none; vertical policies stay as they were.
    for (QWidget* widget = button; widget && widget != owner->parentWidget(); widget = widget->parentWidget())
        widget->setSizePolicy(QSizePolicy::Expanding, widget->sizePolicy().verticalPolicy());
}

// A hover or press shade that keeps the label readable: under a light label the ground darkens rather than
// lightens.
QColor shadeUnder(const QColor& foreground, qreal opacity)
{
    // White has luminance 1, so it gets black at the given opacity; a black label, at 0, gets its
    // own colour at that opacity.
    return relativeLuminance(foreground) > 0.5 ? ThemeHelpers::black(opacity) : withOpacity(foreground, opacity);
}

KitButtonStyle filledStyle(const QColor& background, const QColor& foreground, bool small)
{
    KitButtonStyle style;
    style.background = background;
    style.foreground = foreground;
    style.hoverOverlay = shadeUnder(foreground, 0.08);
    style.pressedOverlay = shadeUnder(foreground, 0.1);
    style.padding = small ? QMargins(16, 8, 16, 8) : QMargins(20, 12, 20, 12);
    style.iconSize = kButtonIconSize;
    style.gap = small ? 4 : 8;
    style.textStyle = (small ? ThemeHelpers::titleSmall() : ThemeHelpers::titleMedium()).withColor(foreground);
    return style;
}

} // namespace

ButtonPrimary::ButtonPrimary(const QString& label, Options options, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
{
    const QColor foreground = options.foregroundColor.value_or(ThemeHelpers::onPrimary());
    KitButtonStyle style =
        filledStyle(options.backgroundColor.value_or(ThemeHelpers::primaryColor()), foreground, options.small);
    style.disabledBackgroundOpacity = 0.72;
    style.disabledForegroundOpacity = 0.92;
    // With a hint the callback is discarded even when given, and a KitButton without one is
    // disabled.
    button_ = new KitButton(label, options.icon, style, options.disabledHint ? nullptr : std::move(options.onPressed));
    place(this, button_, options.disabledHint, options.alignEnd, scheduler);
}

void ButtonPrimary::setFullWidth()
{
    fillWidth(this, button_);
}

ButtonOutlined::ButtonOutlined(const QString& label, Options options, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
{
    const QColor foreground = options.foregroundColor.value_or(ThemeHelpers::onPrimary());
    // The same option has two fallbacks: when it is unset, the line is translucent white while the
    // press shade uses the secondary colour.
    const QColor overlay = options.outlineColor.value_or(ThemeHelpers::secondaryColor());
    KitButtonStyle style = filledStyle(ThemeHelpers::transparent(), foreground, options.small);
    style.border = options.outlineColor.value_or(ThemeHelpers::white(0.25));
    style.pressedOverlay = overlay;
    // Overrides the hover shade from filledStyle(). A light label hovers on black at 0.08, a dark
    // one on the outline colour at half opacity; the press shade is that colour at its own alpha
    // either way.
    style.hoverOverlay = relativeLuminance(foreground) > 0.5 ? shadeUnder(foreground, 0.08) : withOpacity(overlay, 0.5);
    style.disabledForegroundOpacity = 0.38;
    style.labelMayShrink = true;
    style.labelWrapWidth = options.labelWrapWidth;
    if (options.labelWeight)
        style.textStyle.font.setWeight(*options.labelWeight);
    button_ = new KitButton(label, options.icon, style, options.disabledHint ? nullptr : std::move(options.onPressed));
    place(this, button_, options.disabledHint, options.alignEnd, scheduler);
}

void ButtonOutlined::setFullWidth()
{
    fillWidth(this, button_);
}

ButtonSecondary::ButtonSecondary(const QString& label, Options options, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
{
    KitButtonStyle style =
        filledStyle(options.backgroundColor.value_or(ThemeHelpers::secondaryColor()), ThemeHelpers::onPrimary(), false);
    style.disabledBackgroundOpacity = 0.72;
    style.disabledForegroundOpacity = 0.92;
    // A custom icon widget suppresses the symbol, so the two are not both handed to the button.
    button_ = new KitButton(label, options.iconWidget ? std::nullopt : options.icon, style,
                            options.disabledHint ? nullptr : std::move(options.onPressed));
    if (options.iconWidget)
        button_->setIconWidget(options.iconWidget);
    place(this, button_, options.disabledHint, false, scheduler);
}

ButtonIcon::ButtonIcon(Symbol icon, std::function<void()> onPressed, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
{
    const QColor foreground = color.value_or(ThemeHelpers::onSecondary());
    KitButtonStyle style;
    style.background = ThemeHelpers::transparent();
    style.foreground = foreground;
    style.hoverOverlay = shadeUnder(foreground, 0.08);
    style.pressedOverlay = shadeUnder(foreground, 0.1);
    // With the icon, 8 + 24 + 8 gives the 40 of minimumWidth.
    style.padding = QMargins(8, 8, 8, 8);
    style.iconSize = 24;
    style.textStyle = ThemeHelpers::titleMedium();
    style.disabledForegroundOpacity = 0.38;
    style.minimumWidth = 40;
    button_ = new KitButton(QString(), icon, style, std::move(onPressed));
    place(this, button_, std::nullopt, false, Scheduler::system());
    // Has to follow place(), which sets the shell's policy from the button's.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::function<void()> ButtonIconBack::popOr(std::function<void()> onPressed, ButtonIconBack* self)
{
    if (onPressed)
        return onPressed;
    // The router is looked up at the click, not now: popOr() runs while the button is still being
    // constructed, so `self` may be stored but not used yet. Exceptions are reported here, as they
    // must not pass through Qt's event handling.
    return [self] {
        try {
            routerOf(self).maybePop();
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    };
}

ButtonIconBack::ButtonIconBack(std::function<void()> onPressed, QWidget* parent)
    : ButtonIcon(Symbols::arrowBack, popOr(std::move(onPressed), this), std::nullopt, parent)
{
}

ButtonIconNext::ButtonIconNext(std::function<void()> onPressed, QWidget* parent)
    : ButtonIcon(Symbols::arrowForward, std::move(onPressed), std::nullopt, parent)
{
}

ButtonIconText::ButtonIconText(std::optional<Symbol> icon, const QString& label, std::function<void()> onPressed,
                               QWidget* parent)
    : QWidget(parent)
{
    const QColor foreground = ThemeHelpers::onSecondary();
    KitButtonStyle style;
    style.background = ThemeHelpers::transparent();
    style.foreground = foreground;
    style.hoverOverlay = shadeUnder(foreground, 0.08);
    style.pressedOverlay = shadeUnder(foreground, 0.1);
    style.padding = QMargins(16, 0, 16, 0);
    style.labelPadding = QMargins(12, 12, 12, 12);
    style.iconSize = kButtonIconSize;
    style.textStyle = ThemeHelpers::titleMedium().withColor(foreground);
    style.disabledForegroundOpacity = 0.38;
    button_ = new KitButton(label, icon, style, std::move(onPressed));
    place(this, button_, std::nullopt, false, Scheduler::system());
}

ButtonIconTextSmall::ButtonIconTextSmall(std::optional<Symbol> icon, const QString& label,
                                         std::optional<QColor> backgroundColor, std::function<void()> onPressed,
                                         QWidget* parent)
    : QWidget(parent)
{
    const QColor foreground = ThemeHelpers::onPrimary();
    KitButtonStyle style = filledStyle(backgroundColor.value_or(ThemeHelpers::primaryColor()), foreground, false);
    // Replaces filledStyle()'s padding, and the next line its text style; the gap of 8 and the
    // icon size stay.
    style.padding = QMargins(16, 12, 16, 12);
    style.textStyle = ThemeHelpers::bodyMedium().withColor(foreground);
    style.disabledBackgroundOpacity = 0.72;
    style.disabledForegroundOpacity = 0.92;
    button_ = new KitButton(label, icon, style, std::move(onPressed));
    place(this, button_, std::nullopt, false, Scheduler::system());
}

FloatingActionOverlay::FloatingActionOverlay(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), child_(child)
{
    // No layout manages these two children, so their size and place come from resizeEvent(). The
    // action is created after the child and raised to stay on top. A null child leaves the button
    // alone.
    if (child_)
        child_->setParent(this);
    action_ = new ButtonPrimary(options.label,
                                {.onPressed = std::move(options.onPressed),
                                 .backgroundColor = ThemeHelpers::primaryContainer(),
                                 .foregroundColor = ThemeHelpers::onPrimaryContainer(),
                                 .icon = options.icon},
                                Scheduler::system(), this);
    action_->raise();
}

void FloatingActionOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (child_)
        child_->setGeometry(rect());
    const QSize hint = action_->sizeHint().expandedTo(action_->minimumSize());
    // In a 400 × 300 area a 120 × 44 button lands at x = 400 − 24 − 120 = 256 and y = 300 − 24 −
    // 44 = 232. It keeps its size in a smaller area, where the offsets can turn negative.
    action_->setGeometry(width() - kInset - hint.width(), height() - kInset - hint.height(), hint.width(), hint.height());
    action_->raise();
}
