#include <QApplication>

#include "app/app_main_window.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumrik"));
    QApplication::setOrganizationName(QStringLiteral("Lumrik"));
    QApplication::setApplicationVersion(QStringLiteral(LUMRIK_VERSION));

    AppMainWindow window;
    window.show();
    return QApplication::exec();
}
