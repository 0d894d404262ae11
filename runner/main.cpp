#include <QApplication>

#include "app/app_main_window.h"
#include "app/ui/shared/theme/app_fonts.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumrik"));
    QApplication::setOrganizationName(QStringLiteral("Lumrik"));
    QApplication::setApplicationVersion(QStringLiteral(LUMRIK_VERSION));
    // Before any widget or theme reads a font.
    registerAppFonts();

    AppMainWindow window;
    window.show();
    return QApplication::exec();
}
