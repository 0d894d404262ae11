/*
 * Carries out the command-line commands that set up the practice server, create a practice with
 * its administrator, and add a user. Each run parses its arguments, checks the owner's address,
 * obtains a password where one is needed, and only then blocks on a coroutine that does the
 * database work. Results go to the `out` stream and refusals to `errors`, both in German. The exit
 * status is 0 for success, 2 for input rejected before any database work, and 1 for a failure
 * during it. Both entry points share the address check and the reader for password files.
 */
#include "backend/postgres/pg_setup_command.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileDevice>
#include <QUrl>
#include <QUrlQuery>

#include <termios.h>
#include <unistd.h>

#include "backend/postgres/pg_practice_accounts.h"
#include "backend/postgres/pg_schema.h"
#include "platform/async/outcome.h"
#include "platform/launch/command_line.h"

using namespace Qt::StringLiterals;

namespace {

QString usage()
{
    return u"Aufruf: lumrik --setup-server postgresql://<eigentümer>@<server>/<datenbank> "
           "[--app-role <name>] [--app-password-file <datei>]"_s;
}

// The owner's connection text from the address; empty (and the reason in `errors`) when it is unusable.
QByteArray ownerConninfo(const QString& address, const QString& usageText, QTextStream& errors)
{
    const QUrl url(address);
    // An address that was left out arrives here as an empty string, which QUrl counts as invalid,
    // so it also ends in the usage text.
    if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres")) {
        errors << usageText << Qt::endl;
        return {};
    }
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(u"password"_s)) {
        // A password in the address would stay in the shell history and the process list.
        errors << u"Das Passwort gehört nicht in die Adresse; libpq liest es aus ~/.pgpass."_s << Qt::endl;
        return {};
    }
    return address.toUtf8();
}

// Typing a password shows nothing on the terminal while this lives.
class EchoOff {
public:
    EchoOff()
    {
        // With piped input isatty fails, `active_` stays false, and the destructor leaves the
        // stream alone.
        if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            // Only ECHO is cleared. Line mode stays on, so Backspace and Enter still work while
            // typing.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH drops input typed before the switch, so keys pressed ahead of the prompt
            // don't become part of the password.
            active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff()
    {
        if (active_)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    // A copy would restore the terminal a second time, possibly while the original still needs
    // echo off.
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// The new account's password, typed twice.
std::optional<QString> typedPassword(QTextStream& in, QTextStream& out, QString& problem)
{
    // Lives until the function returns, so echo comes back on the refusals below as well as on
    // success.
    const EchoOff quiet;
    out << u"Passwort: "_s << Qt::flush;
    const QString first = in.readLine();
    // The user's Enter isn't echoed either, so the line break has to be printed here.
    out << Qt::endl << u"Passwort wiederholen: "_s << Qt::flush;
    const QString second = in.readLine();
    out << Qt::endl;
    // Covers end of input too: readLine then gives a null string, which counts as empty.
    if (first.isEmpty()) {
        problem = u"Kein Passwort eingegeben."_s;
        return std::nullopt;
    }
    if (first != second) {
        problem = u"Die beiden Passwörter stimmen nicht überein."_s;
        return std::nullopt;
    }
    return first;
}

QString accountUsage()
{
    return u"Aufruf: lumrik --create-practice postgresql://<eigentümer>@<server>/<datenbank> --name \"<praxis>\" "
           "--admin <e-mail> [--password-file <datei>]\n"
           "        lumrik --add-user postgresql://<eigentümer>@<server>/<datenbank> --email <e-mail> "
           "[--role admin|therapist|receptionist] [--password-file <datei>]"_s;
}

// The German text of a refusal of the account commands.
QString accountRefusal(const BackendError& error, const QString& email)
{
    if (error.code == u"email_exists")
        return u"Für %1 gibt es schon ein Konto."_s.arg(email);
    if (error.code == u"no_invitation")
        return u"Keine Praxis hat %1 eingeladen. Mit --role admin, therapist oder receptionist tritt das Konto der "
               "Praxis des Servers bei."_s.arg(email);
    // For this code `details` is put into the text as the number of practices.
    if (error.code == u"no_single_practice")
        return u"Der Server führt %1 Praxen; --role ordnet ein Konto nur zu, wenn es genau eine gibt. Eine Einladung "
               "der Praxis im Programm ordnet es zu."_s.arg(error.details);
    if (error.code == u"validation_failed")
        return u"Angaben nicht verwendbar: die E-Mail-Adresse braucht ein @, der Name der Praxis darf nicht leer sein, "
               "das Passwort braucht mindestens 6 Zeichen."_s;
    // A code without its own text above falls back to the message the error carries.
    return error.message();
}

} // namespace

bool isPracticeAccountCommand(const QString& argument)
{
    return argument == QLatin1String(command_line::kCreatePractice) || argument == QLatin1String(command_line::kAddUser);
}

int runPracticeAccountCommand(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& errors)
{
    QString command;
    QString address;
    QString name;
    QString email;
    std::optional<QString> role;
    std::optional<QString> passwordFile;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // The command counts only as the first argument, since the options allowed later depend on
        // it. For `--add-user <address> --email <e-mail>`, i goes from 0 to 1 here, and the loop
        // then continues at 2 with `--email`.
        if (i == 0 && isPracticeAccountCommand(argument) && hasValue) {
            command = argument;
            address = arguments[++i];
            continue;
        }
        // Only what the command line's list gives this command.
        if (!hasValue || !command_line::isOptionOf(command, argument)) {
            // A trailing option without a value ends here as well.
            errors << accountUsage() << Qt::endl;
            return 2;
        }
        // Options are read in pairs; when one is repeated, the last value wins.
        const QString value = arguments[++i];
        if (argument == QLatin1String(command_line::kName))
            name = value;
        else if (argument == QLatin1String(command_line::kAdmin) || argument == QLatin1String(command_line::kEmail))
            email = value;
        else if (argument == QLatin1String(command_line::kRole))
            role = value;
        else if (argument == QLatin1String(command_line::kPasswordFile))
            passwordFile = value;
    }
    const bool creatingPractice = command == QLatin1String(command_line::kCreatePractice);
    // `command` is still empty when no arguments were given, because the loop never ran.
    if (command.isEmpty() || email.isEmpty() || (creatingPractice && name.trimmed().isEmpty())) {
        errors << accountUsage() << Qt::endl;
        return 2;
    }
    // Checked before the password prompt, so a mistyped role doesn't cost the user two entries.
    if (role && !isPracticeRole(*role)) {
        errors << u"Unbekannte Rolle \"%1\": admin, therapist oder receptionist."_s.arg(*role) << Qt::endl;
        return 2;
    }
    PgServerAddress owner;
    owner.conninfo = ownerConninfo(address, accountUsage(), errors);
    if (owner.conninfo.isEmpty())
        return 2;
    QString problem;
    // A password file replaces the prompt, which lets the command run without a terminal. Either
    // way `problem` holds the reason when no password comes back.
    const std::optional<QString> password = passwordFile ? passwordFromPrivateFile(*passwordFile, problem) : typedPassword(in, out, problem);
    if (!password) {
        errors << problem << Qt::endl;
        return 2;
    }
    try {
        if (creatingPractice) {
            // QCoro::waitFor never returns for a task that ends with an error; its outcome does.
            const CreatedPractice created = QCoro::waitFor(outcomeOf(createPracticeWithAdmin(owner, name, email, *password))).take();
            // Passing the three strings in one arg() call substitutes them in a single pass; with
            // chained calls, a practice name containing "%2" would itself be filled in.
            out << u"Praxis \"%1\" angelegt (Nr. %2); %3 verwaltet sie und kann sich jetzt anmelden."_s.arg(
                       name.trimmed(), QString::number(created.officeId), email.trimmed().toLower())
                << Qt::endl;
        } else {
            const AddedUser added = QCoro::waitFor(outcomeOf(addPracticeUser(owner, email, *password, role))).take();
            // Reading `*role` relies on `officeId` being set only when a role was passed in.
            if (added.officeId)
                out << u"Konto %1 angelegt und der Praxis Nr. %2 als %3 zugeordnet."_s.arg(
                           email.trimmed().toLower(), QString::number(*added.officeId), *role)
                    << Qt::endl;
            else
                out << u"Konto %1 angelegt; die erste Anmeldung nimmt die Einladung der Praxis an."_s.arg(email.trimmed().toLower())
                    << Qt::endl;
        }
        return 0;
    } catch (const BackendError& error) {
        errors << u"Nicht angelegt: "_s << accountRefusal(error, email.trimmed().toLower()) << Qt::endl;
        return 1;
    } catch (const LumrikError& error) {
        errors << u"Nicht angelegt: "_s << error.message() << Qt::endl;
        return 1;
    }
}

int runServerSetupCommand(const QStringList& arguments, QTextStream& out, QTextStream& errors)
{
    PostgresSetupOptions options;
    QString address;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // Unlike the account commands, this one is accepted at any position, so options may come
        // before it.
        if (argument == QLatin1String(command_line::kSetupServer) && hasValue) {
            address = arguments[++i];
        } else if (!hasValue || !command_line::isOptionOf(QString::fromLatin1(command_line::kSetupServer), argument)) {
            errors << usage() << Qt::endl;
            return 2;
        } else if (argument == QLatin1String(command_line::kAppRole)) {
            options.appRole = arguments[++i];
        } else if (argument == QLatin1String(command_line::kAppPasswordFile)) {
            QString problem;
            // Read while parsing, so an unusable file stops the command before it contacts the
            // server.
            options.appPassword = passwordFromPrivateFile(arguments[++i], problem);
            if (!options.appPassword) {
                errors << problem << Qt::endl;
                return 2;
            }
        } else {
            // Reached by an option that the command line's list grants this command but no branch
            // above handles.
            errors << usage() << Qt::endl;
            return 2;
        }
    }
    options.admin.conninfo = ownerConninfo(address, usage(), errors);
    if (options.admin.conninfo.isEmpty())
        return 2;
    try {
        // QCoro::waitFor never returns for a task that ends with an error; its outcome does.
        const int before = QCoro::waitFor(outcomeOf(setUpPracticeServer(options))).take();
        // The role name is filled in last, after the two numbers, so nothing in it can be taken
        // for a placeholder.
        out << u"Praxisserver eingerichtet: Schema-Version %1 (vorher %2), Anwendungsrolle \"%3\"."_s.arg(
                   pg_schema::currentVersion())
                   .arg(before)
                   .arg(options.appRole)
            << Qt::endl;
        return 0;
    } catch (const LumrikError& error) {
        errors << u"Einrichtung des Praxisservers fehlgeschlagen: "_s << error.message() << Qt::endl;
        return 1;
    }
}

std::optional<QString> passwordFromPrivateFile(const QString& path, QString& problem)
{
    QFile file(path);
    if (!file.exists()) {
        problem = u"Die Passwortdatei %1 gibt es nicht."_s.arg(path);
        return std::nullopt;
    }
    // Only read and write bits for group and others count: mode 0640 is refused because of the
    // group's read bit, while 0600 and 0700 pass.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther;
    // Tested before opening, so the content of a file that others can read is not used.
    if (file.permissions() & others) {
        problem = u"Die Passwortdatei %1 darf nur für ihren Eigentümer lesbar sein (chmod 600)."_s.arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        problem = u"Die Passwortdatei %1 lässt sich nicht lesen."_s.arg(path);
        return std::nullopt;
    }
    // Trimming removes the newline editors add at the end, so "geheim\n" gives "geheim". Spaces at
    // either end are lost too, and a file of nothing but whitespace counts as empty.
    const QString password = QString::fromUtf8(file.readAll()).trimmed();
    if (password.isEmpty()) {
        problem = u"Die Passwortdatei %1 ist leer."_s.arg(path);
        return std::nullopt;
    }
    return password;
}
