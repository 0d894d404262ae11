/*
 * Wraps a single forced-update screen in a window without margins, so the screen fills it
 * completely.
 */
#include "app/ui/office/main/force_update/force_update_app.h"

#include <QVBoxLayout>

ForceUpdateApp::ForceUpdateApp(const std::optional<QString>& message, const QString& downloadPage,
                               ForceUpdateScreen::Dependencies dependencies, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ForceUpdateApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new ForceUpdateScreen(message, downloadPage, std::move(dependencies));
    layout->addWidget(screen_);
    // Key presses go to the focused widget, so the screen needs the focus to handle Escape itself.
    screen_->setFocus();
}
