// The program's command line as a user meets it: `lumrik --help` on a machine without a display lists
// exactly the options the commands' parsers take, and an option of another command is refused.

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <gtest/gtest.h>

#include "backend/postgres/pg_setup_command.h"
#include "platform/launch/command_line.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// The built program beside the test binary's folder (build/bin/lumrik).
QString programPath()
{
    return QCoreApplication::applicationDirPath() + u"/../bin/lumrik"_s;
}

} // namespace

TEST(CommandLine, HelpListsEveryOptionTheParsersTakeAndNeedsNoDisplay)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With all three variables gone the child finds no display server and no platform choice such
    // as "offscreen", even when the test machine sets them. A program that needed a display before
    // answering --help would therefore fail here.
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(programPath(), {u"--help"_s});
    // waitForFinished() is also false when the program never started, so the message gives the
    // path that was tried and QProcess's own error text.
    ASSERT_TRUE(program.waitForFinished(60'000)) << programPath().toStdString() << ": " << program.errorString().toStdString();
    const QString shown = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << QString::fromUtf8(program.readAllStandardError()).toStdString();
    // The whole output is compared, so one extra line on standard output fails the test just as a
    // missing one does.
    EXPECT_EQ(shown, command_line::helpText());

    QSet<QString> named;
    // The lookbehind skips two hyphens that follow a word character or another hyphen, so "a--b"
    // yields nothing. A name ends at the first character that is neither a lower-case letter nor a
    // hyphen: "--email <x>" gives "--email".
    const QRegularExpression option(u"(?<![\\w-])--[a-z][a-z-]*"_s);
    for (auto match = option.globalMatch(shown); match.hasNext();)
        named.insert(match.next().captured());
    QSet<QString> listed;
    for (const command_line::Entry& entry : command_line::entries()) {
        SCOPED_TRACE(entry.name);
        // Entries of kind address stay out of this set, which is compared with the names the
        // pattern found; their description is still checked below.
        if (entry.kind != command_line::Entry::Kind::address)
            listed.insert(QString::fromUtf8(entry.name));
        EXPECT_TRUE(shown.contains(QString::fromUtf8(entry.description))) << "each with its description";
    }
    // Two sets are compared, so repeats in the text do not matter, but an option named only in the
    // text or only in the entries fails.
    EXPECT_EQ(named, listed);
    for (const char* expected : {"--setup-server", "--create-practice", "--add-user", "--set-mail-password", "--help"})
        EXPECT_TRUE(command_line::isCommand(QString::fromLatin1(expected))) << expected;
    EXPECT_TRUE(shown.contains(u"lumrik:<…>"_s));
}

TEST(CommandLine, AnOptionOfAnotherCommandIsRefusedWithTheUsageBeforeAnyConnection)
{
    // Port 1 on the local machine normally has no server behind it, so a command that tried to
    // connect would fail there and would not return the usage.
    const QString owner = u"postgresql://praxis_admin@127.0.0.1:1/lumrik"_s;
    const struct {
        const char* name;
        QStringList arguments;
    } cases[] = {
        {"a practice's name for a new account", {u"--add-user"_s, owner, u"--email"_s, u"tom@praxis.de"_s, u"--name"_s, u"X"_s}},
        {"a role for a new practice", {u"--create-practice"_s, owner, u"--name"_s, u"X"_s, u"--admin"_s, u"a@praxis.de"_s, u"--role"_s, u"admin"_s}},
        {"an account's address for the set-up", {u"--setup-server"_s, owner, u"--email"_s, u"tom@praxis.de"_s}},
        {"an option without its value", {u"--add-user"_s, owner, u"--email"_s}},
    };
    // Each case must end the same way: exit code 2 and an error text that begins with the usage
    // line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString typed;
        QString out;
        QString errors;
        QTextStream in(&typed, QIODevice::ReadOnly);
        QTextStream outStream(&out);
        QTextStream errorStream(&errors);
        // Only the account command takes an input stream. It reads from an empty string, so a
        // prompt would meet the end of input at once and could not hang the test.
        const int exitCode = c.arguments.first() == u"--setup-server"_s
                                 ? runServerSetupCommand(c.arguments, outStream, errorStream)
                                 : runPracticeAccountCommand(c.arguments, in, outStream, errorStream);
        errorStream.flush();
        EXPECT_EQ(exitCode, 2);
        EXPECT_TRUE(errors.startsWith(u"Aufruf: lumrik "_s)) << errors.toStdString();
    }
}
