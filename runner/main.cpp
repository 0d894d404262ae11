#include <QApplication>

#include "app/app_entry.h"
#include "runner/main_window.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumrik"));
    QApplication::setOrganizationName(QStringLiteral("Lumrik"));
    QApplication::setApplicationVersion(QStringLiteral(LUMRIK_VERSION));
    // The program ends with its last window (a scanner window that is still open keeps it running).
    QApplication::setQuitOnLastWindowClosed(true);

    MainWindow window(&appMain);
    window.show();
    return QApplication::exec();
}
