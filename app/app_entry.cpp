#include "app/app_entry.h"

#include <QWidget>

#include "app/ui/shared/main/app_lifecycle_bridge.h"
#include "app/ui/shared/theme/app_fonts.h"

QWidget* appMain(BinaryMessenger& /*messenger*/, QWidget* host)
{
    // Before any widget or theme reads a font.
    registerAppFonts();
    // Not filled in: the runner's background and splash show through until the screens are drawn here.
    auto* root = new QWidget(host);
    root->setObjectName(QStringLiteral("AppRoot"));
    // The one source of foreground/background states for the services that observe AppLifecycle.
    new AppLifecycleBridge(AppLifecycle::instance(), root);
    return root;
}
