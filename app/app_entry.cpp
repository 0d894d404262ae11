#include "app/app_entry.h"

#include <QWidget>

QWidget* appMain(BinaryMessenger& /*messenger*/, QWidget* host)
{
    // Not filled in: the runner's background and splash show through until the screens are drawn here.
    auto* root = new QWidget(host);
    root->setObjectName(QStringLiteral("AppRoot"));
    return root;
}
