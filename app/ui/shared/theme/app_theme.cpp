#include "app/ui/shared/theme/app_theme.h"

#include <QApplication>
#include <QToolTip>

QPalette AppTheme::palette() const
{
    const AppColorScheme& c = colorScheme;
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, scaffoldBackground);
        p.setColor(group, QPalette::WindowText, c.onSurface);
        p.setColor(group, QPalette::Base, c.primaryContainer);
        p.setColor(group, QPalette::AlternateBase, c.primaryContainer);
        p.setColor(group, QPalette::Text, c.onPrimaryContainer);
        p.setColor(group, QPalette::PlaceholderText, c.onSecondaryContainer);
        p.setColor(group, QPalette::Button, c.primary);
        p.setColor(group, QPalette::ButtonText, c.onPrimary);
        p.setColor(group, QPalette::BrightText, c.onError);
        p.setColor(group, QPalette::Highlight, c.secondary);
        p.setColor(group, QPalette::HighlightedText, c.onSecondary);
        p.setColor(group, QPalette::Link, c.tertiary);
        p.setColor(group, QPalette::ToolTipBase, c.primaryContainer);
        p.setColor(group, QPalette::ToolTipText, c.onPrimaryContainer);
        p.setColor(group, QPalette::Shadow, c.shadow);
    }
    return p;
}

void AppTheme::install() const
{
    // No application style sheet: it puts every widget under the style-sheet style, which fills frameless
    // line edits with an opaque base whatever their palette says (typed text vanished on the dark forms).
    const QPalette themed = palette();
    QApplication::setPalette(themed);
    QToolTip::setPalette(themed);
    QApplication::setFont(textTheme.bodyMedium.font);
}
