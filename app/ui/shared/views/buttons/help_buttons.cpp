/*
 * Builds two round buttons that open the help chat, each a KitButton inside a thin layout widget.
 * Both take their shape from one style helper and differ in size, fill, ring and tooltip. Missing
 * colours are replaced by theme colours while constructing, and the click callback keeps its own
 * copy of the chat colour, so a later theme change does not reach an existing button.
 */
#include "app/ui/shared/views/buttons/help_buttons.h"

#include <QHBoxLayout>

#include "app/ui/shared/views/help/open_help_chat.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"

namespace {

KitButtonStyle roundStyle(const QColor& background, const QColor& foreground, std::optional<QColor> border, int size)
{
    KitButtonStyle style;
    style.background = background;
    style.foreground = foreground;
    style.border = border;
    style.hoverOverlay = ThemeHelpers::withAlpha(foreground, 20);
    style.pressedOverlay = ThemeHelpers::withAlpha(foreground, 26);
    // Padding fills what the 24-pixel icon leaves: 8 on each side for a size of 40, 12 for 48.
    // Content and minimum size then agree, and the button's half-height corner radius makes the
    // square a circle.
    const int pad = (size - 24) / 2;
    style.padding = QMargins(pad, pad, pad, pad);
    style.iconSize = 24;
    style.textStyle = ThemeHelpers::titleMedium();
    style.minimumWidth = size;
    style.minimumHeight = size;
    return style;
}

} // namespace

HelpButton::HelpButton(Options options, QWidget* parent) : QWidget(parent)
{
    const QColor icon = options.iconColor.value_or(ThemeHelpers::onPrimary());
    const QColor chat = options.color.value_or(ThemeHelpers::primaryColor());
    button_ = new KitButton(QString(), kSymbol,
                            roundStyle(options.backgroundColor.value_or(ThemeHelpers::transparent()), icon, std::nullopt, 40),
                            [this, chat] { openHelpChat(this, {.backgroundColor = chat}); });
    tooltip_ = new TooltipDefault(button_, QStringLiteral("KI-Hilfe"), {.waitDuration = std::chrono::milliseconds(500)});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The tooltip wraps the button, so the row takes the wrapper and not button_ itself.
    row->addWidget(tooltip_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

HelpFloatingButton::HelpFloatingButton(Options options, QWidget* parent) : QWidget(parent)
{
    // One colour serves as both the button's fill and the chat's colour; backgroundColor goes into
    // the style's border.
    const QColor fill = options.color.value_or(ThemeHelpers::primaryColor());
    button_ = new KitButton(QString(), HelpButton::kSymbol,
                            roundStyle(fill, ThemeHelpers::onPrimary(), options.backgroundColor, 48),
                            [this, fill] { openHelpChat(this, {.backgroundColor = fill}); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(options.padding);
    row->addWidget(button_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
