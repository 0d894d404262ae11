#include "app/ui/shared/theme/app_theme.h"

#include <QApplication>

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

QString AppTheme::styleSheet() const
{
    const auto hex = [](const QColor& color) { return color.name(QColor::HexRgb); };
    return QStringLiteral("QToolTip { color: %1; background-color: %2; border: none; }\n"
                          "QProgressBar { color: %3; }\n"
                          "QProgressBar::chunk { background-color: %3; }\n")
        .arg(hex(colorScheme.onPrimaryContainer), hex(colorScheme.primaryContainer), hex(progressIndicator));
}

void AppTheme::install() const
{
    QApplication::setPalette(palette());
    QApplication::setFont(textTheme.bodyMedium.font);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(styleSheet());
}
