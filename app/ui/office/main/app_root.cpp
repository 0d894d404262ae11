/*
 * Shows one page at a time, filling the whole widget; passing null to runApp leaves it empty.
 */
#include "app/ui/office/main/app_root.h"

#include <QVBoxLayout>

AppRoot::AppRoot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AppRoot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void AppRoot::runApp(QWidget* app)
{
    if (QWidget* old = app_.data()) {
        layout()->removeWidget(old);
        // deleteLater takes effect only back in the event loop, so the old page is hidden at once.
        old->hide();
        old->deleteLater();
    }
    app_ = app;
    if (app) {
        layout()->addWidget(app);
        app->show();
    }
}
