/*
 * Picks what the process does from its arguments: an account command, one of three set-up tasks,
 * or serving devices. Account commands are tried first, because they have their own arguments and
 * must not reach the settings parser.
 */
#include <QCoreApplication>
#include <QTextStream>

#include "backend/postgres/pg_setup_command.h"
#include "server/server_command.h"

// lumrik-server: the practice server process devices connect to (server_command.h).
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumrik-server"));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream errors(stderr);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The practice's people: the same commands as the program's.
    if (!arguments.isEmpty() && isPracticeAccountCommand(arguments.first()))
        return runPracticeAccountCommand(arguments, in, out, errors);
    PracticeServerSettings settings;
    QString problem;
    if (!parsePracticeServerSettings(arguments, settings, problem)) {
        errors << problem << '\n';
        // Bad arguments end with code 2, before anything is set up or started.
        return 2;
    }
    // The first flag set wins: given with others, the mail password comes before the mail jobs,
    // and those before the setup.
    if (settings.setMailPassword)
        return runSetServerMailPassword(settings, in, out, errors);
    if (settings.enableMailJobs)
        return runEnableMailJobs(settings, in, out, errors);
    if (settings.setup)
        return runPracticeServerSetup(settings, out, errors);
    return runPracticeServer(settings, out, errors);
}
