#include <QApplication>
#include <QTextStream>

#include "app/app_entry.h"
#include "app/data/di/app_environment.h"
#include "backend/postgres/pg_setup_command.h"
#include "platform/launch/app_links.h"
#include "platform/launch/command_line.h"
#include "platform/mail/mail_password_command.h"
#include "platform/secure/secure_store.h"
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
        // Setting up a practice server for several devices, and its first people.
        if (first == QLatin1String(command_line::kSetupServer))
            return runServerSetupCommand(QCoreApplication::arguments().mid(1), out, errors);
        if (isPracticeAccountCommand(first))
            return runPracticeAccountCommand(QCoreApplication::arguments().mid(1), in, out, errors);
        // The mail server's password into the keyring the program reads it from.
        if (first == QLatin1String(command_line::kSetMailPassword))
            return runSetMailPasswordCommand(in, out, errors, *AppEnvironment::standard().secureStore);
        errors << command_line::helpText();
        return 2;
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
