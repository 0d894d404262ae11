#include <QApplication>
#include <QTextStream>

#include "app/app_entry.h"
#include "platform/launch/app_links.h"
#include "platform/launch/command_line.h"
#include "runner/main_window.h"

int main(int argc, char** argv)
{
    // Commands run without a window, and so without a display: no QApplication before them.
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command_line::isCommand(first)) {
        if (first == QLatin1String(command_line::kHelp)) {
            QTextStream(stdout) << command_line::helpText();
            return 0;
        }
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("lumrik"));
        QCoreApplication::setOrganizationName(QStringLiteral("Lumrik"));
        QTextStream in(stdin);
        QTextStream out(stdout);
        QTextStream errors(stderr);
        return appCommand(QCoreApplication::arguments().mid(1), in, out, errors);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumrik"));
    QApplication::setOrganizationName(QStringLiteral("Lumrik"));
    QApplication::setApplicationVersion(QStringLiteral(LUMRIK_VERSION));
    // The program ends with its last window (a scanner window that is still open keeps it running).
    QApplication::setQuitOnLastWindowClosed(true);

    // Opened with a "lumrik:" address while the program already runs: the running one takes it.
    const QString link = AppLinks::fromArguments(QCoreApplication::arguments());
    const QString linkSocket = AppLinks::serverName();
    if (!link.isEmpty() && AppLinks::handOver(linkSocket, link))
        return 0;
    AppLinks::system().setAddress(link);
    AppLinks::system().listen(linkSocket);

    MainWindow window(&appMain);
    window.show();
    return QApplication::exec();
}
