/*
 * Carries out the server program's commands: it parses the arguments into a settings struct, then
 * prepares the certificate, stores a mail password, sets up a practice's account for the mailing
 * jobs, or serves devices until a stop signal. The run functions rely on the argument combinations
 * the parser has checked. They share one data folder, through which the one-off commands hand
 * passwords and secrets to the serving process. Serving checks password file, certificate and
 * database in that order before it listens, and installs its signal handlers last. The run
 * functions answer the exit code: 2 when a needed password cannot be had, 1 for other failures.
 */
#include "server/server_command.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include "app/data/services/mail/practice_mail_delivery.h"
#include "backend/postgres/pg_connection.h"
#include "backend/postgres/pg_setup_command.h"
#include "backend/postgres/postgres_backend.h"
#include "backend/server/server_protocol.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "platform/errors/errors.h"
#include "platform/mail/mail_server_settings.h"
#include "server/mail_job_secrets.h"
#include "server/practice_server.h"
#include "server/server_tls.h"

using namespace Qt::StringLiterals;

namespace {

// Index 0 is the read end, watched by the notifier in runPracticeServer, and index 1 the write end
// used by the handler. It sits at file scope because a signal handler receives nothing but the
// signal number.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls, allocation and locks are not allowed but write() is. It
// therefore just wakes the event loop with one byte, and the shutdown itself starts in the
// notifier's slot.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// The first match wins: --data-dir, then STATE_DIRECTORY, then a folder under the home directory.
// A one-off command and the serving process must resolve to the same folder, or the server will
// not find what the command stored. A shell normally lacks the variable systemd sets for the
// service, so --data-dir matters there.
QString dataFolder(const PracticeServerSettings& settings)
{
    if (!settings.dataDir.isEmpty())
        return settings.dataDir;
    // systemd's StateDirectory, else the user's data folder.
    if (const QByteArray state = qgetenv("STATE_DIRECTORY"); !state.isEmpty())
        return QString::fromLocal8Bit(state);
    return QDir::home().filePath(u".local/share/lumrik-server"_s);
}

// Looking at tlsCert alone is enough to tell whether the operator brought a certificate, since the
// parser refuses one of the two TLS paths without the other. The data folder is created just for
// the server's own pair; with given files it is left untouched.
ServerCertificate certificateOf(const PracticeServerSettings& settings)
{
    const bool own = !settings.tlsCert.isEmpty();
    const QString folder = dataFolder(settings);
    if (!own && !QDir().mkpath(folder))
        throw StateError(u"Der Datenordner %1 lässt sich nicht anlegen."_s.arg(folder));
    const QString cert = own ? settings.tlsCert : QDir(folder).filePath(u"server-cert.pem"_s);
    const QString key = own ? settings.tlsKey : QDir(folder).filePath(u"server-key.pem"_s);
    // Must follow the same fallback as the address printed by runPracticeServerSetup, so that the
    // name handed to the certificate loader is the one the devices are told to use.
    const QString host = settings.publicHost.isEmpty() ? QHostInfo::localHostName() : settings.publicHost;
    return loadServerCertificate(cert, key, !own, host);
}

// One connection as the application role, so that a wrong address or password shows at the start rather
// than at the first device's sign-in.
QCoro::Task<void> probeDatabase(QByteArray conninfo, QByteArray password)
{
    // This connection is separate from the engine's pool and is released when the coroutine ends.
    // The parameters are taken by value because the coroutine can suspend here, and references to
    // a caller's temporaries might not outlive that.
    const std::shared_ptr<PgConnection> connection =
        co_await PgConnection::open(std::move(conninfo), std::move(password), std::chrono::seconds(10));
    co_await connection->exec("SELECT 1");
}

// quit() has to wait for shutdown(): it ends the exec() in runPracticeServer, after which the
// server and the engine on that function's stack are destroyed, so quitting earlier would cut off
// requests still in flight.
QCoro::Task<void> stopGracefully(PracticeServer* server)
{
    co_await server->shutdown();
    QCoreApplication::quit();
}

} // namespace

// Settings are written as the arguments are read, so after a false result the struct may be partly
// filled and must not be used. When an option is repeated, its last value counts.
bool parsePracticeServerSettings(const QStringList& arguments, PracticeServerSettings& settings, QString& problem)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // An option that needs a value but stands last matches none of the branches asking for
        // hasValue and ends in the unknown-argument branch. This test is also what keeps the ++i
        // accesses below within the list.
        const bool hasValue = i + 1 < arguments.size();
        // Consumes the next argument, so it may be called once per option and only after hasValue
        // was checked. toInt gives 0 for text that is no number or does not fit an int; the target
        // is overwritten even then, and the caller must heed the result.
        const auto number = [&](int& into) {
            bool ok = false;
            into = arguments[++i].toInt(&ok);
            return ok && into > 0;
        };
        if (argument == u"--setup") {
            settings.setup = true;
        } else if (argument == u"--set-mail-password") {
            settings.setMailPassword = true;
        } else if (argument == u"--enable-mail-jobs") {
            settings.enableMailJobs = true;
        } else if (argument == u"--admin" && hasValue) {
            settings.admin = arguments[++i];
        } else if (argument == u"--practice" && hasValue) {
            bool ok = false;
            settings.practice = arguments[++i].toLongLong(&ok);
            // Zero is kept for "no practice given", which the checks below and enableMailJobs
            // depend on, so it cannot be accepted as a number here.
            if (!ok || settings.practice <= 0) {
                problem = u"--practice braucht die Nummer einer Praxis (größer 0)."_s;
                return false;
            }
        } else if (argument == u"--mail-password-file" && hasValue) {
            settings.mailPasswordFile = arguments[++i];
        } else if (argument == u"--database" && hasValue) {
            // Looks at the value without advancing i, so that an address with a password is
            // refused before it is stored. The check covers both places in a URL:
            // user:password@host and ?password=.
            const QUrl url(arguments[i + 1]);
            if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(u"password"_s)) {
                problem = u"Die Datenbankadresse darf kein Passwort enthalten; es gehört in die Datei von --password-file."_s;
                return false;
            }
            settings.conninfo = arguments[++i].toUtf8();
        } else if (argument == u"--password-file" && hasValue) {
            settings.passwordFile = arguments[++i];
        } else if (argument == u"--listen" && hasValue) {
            settings.listen = arguments[++i];
        } else if (argument == u"--public-host" && hasValue) {
            settings.publicHost = arguments[++i];
        } else if (argument == u"--data-dir" && hasValue) {
            settings.dataDir = arguments[++i];
        } else if (argument == u"--tls-cert" && hasValue) {
            settings.tlsCert = arguments[++i];
        } else if (argument == u"--tls-key" && hasValue) {
            settings.tlsKey = arguments[++i];
        } else if (argument == u"--port" && hasValue) {
            int port = 0;
            // The upper bound must be tested before the cast to quint16, which would wrap: 65536
            // would become 0 and 65537 would become 1.
            if (!number(port) || port > 65535) {
                problem = u"--port braucht eine Portnummer zwischen 1 und 65535."_s;
                return false;
            }
            settings.port = quint16(port);
        } else if (argument == u"--pool-size" && hasValue) {
            if (!number(settings.poolSize)) {
                problem = u"--pool-size braucht eine positive Zahl."_s;
                return false;
            }
        } else if (argument == u"--statement-timeout" && hasValue) {
            if (!number(settings.statementTimeoutMs)) {
                problem = u"--statement-timeout braucht Millisekunden größer 0."_s;
                return false;
            }
        } else if (argument == u"--lock-timeout" && hasValue) {
            if (!number(settings.lockTimeoutMs)) {
                problem = u"--lock-timeout braucht Millisekunden größer 0."_s;
                return false;
            }
        } else {
            problem = u"Unbekanntes Argument: %1"_s.arg(argument);
            return false;
        }
    }
    if (settings.tlsCert.isEmpty() != settings.tlsKey.isEmpty()) {
        problem = u"--tls-cert und --tls-key gehören zusammen."_s;
        return false;
    }
    // Storing a mail password touches no database, so this returns before the checks that demand
    // --database and --password-file.
    if (settings.setMailPassword) {
        if (settings.practice <= 0) {
            problem = u"Aufruf: lumrik-server --set-mail-password --practice <nummer> [--mail-password-file <datei>] "
                      "(sonst liest es eine Zeile von der Standardeingabe)"_s;
            return false;
        }
        return true;
    }
    if (settings.enableMailJobs && (settings.admin.isEmpty() || settings.conninfo.isEmpty() || settings.passwordFile.isEmpty())) {
        problem = u"Aufruf: lumrik-server --enable-mail-jobs --admin <e-mail> --database postgresql://<rolle>@<server>/<datenbank> "
                  "--password-file <datei> [--practice <nummer>] (das Passwort der Verwaltung liest es von der Standardeingabe)"_s;
        return false;
    }
    // --setup is exempt because it deals with the certificate alone and never connects to the
    // database.
    if (!settings.setup && (settings.conninfo.isEmpty() || settings.passwordFile.isEmpty())) {
        problem = u"Aufruf: lumrik-server --database postgresql://<rolle>@<server>/<datenbank> --password-file <datei> "
                  "[--port <port>] [--tls-cert <pem> --tls-key <pem>]"_s;
        return false;
    }
    return true;
}

QByteArray limitedConninfo(const QByteArray& conninfo, int statementTimeoutMs, int lockTimeoutMs)
{
    // With the defaults this gives statement_timeout=15000, lock_timeout=5000 and
    // idle_in_transaction_session_timeout=60000, all in milliseconds. The idle limit is at least a
    // minute and grows with the statement limit: a statement timeout of 90000 makes it 90000 too.
    const QByteArray options = "-c statement_timeout=" + QByteArray::number(statementTimeoutMs) + " -c lock_timeout="
                               + QByteArray::number(lockTimeoutMs) + " -c idle_in_transaction_session_timeout="
                               + QByteArray::number(std::max(statementTimeoutMs, 60'000));
    if (conninfo.startsWith("postgresql://") || conninfo.startsWith("postgres://")) {
        QUrl url(QString::fromUtf8(conninfo));
        QUrlQuery query(url);
        // Any options already in the address are dropped, so that they cannot compete with the
        // limits set here.
        query.removeAllQueryItems(u"options"_s);
        // The value contains spaces and equals signs, which would break up the query. Encoded
        // beforehand, "-c statement_timeout=15000" travels as "-c%20statement_timeout%3D15000" and
        // stays a single parameter.
        query.addQueryItem(u"options"_s, QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(options))));
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded).toUtf8();
    }
    // In the keyword=value form the quotes hold the value together despite its spaces.
    return conninfo + " options='" + options + "'";
}

int runPracticeServerSetup(const PracticeServerSettings& settings, QTextStream& out, QTextStream& errors)
{
    try {
        const ServerCertificate certificate = certificateOf(settings);
        const QString host = settings.publicHost.isEmpty() ? QHostInfo::localHostName() : settings.publicHost;
        out << u"Adresse für die Geräte: lumrik-server://%1:%2\n"_s.arg(host).arg(settings.port);
        out << u"Fingerabdruck des Praxisservers: %1\n"_s.arg(server_protocol::certificateFingerprint(certificate.certificate));
        out << u"Die Geräte zeigen diesen Fingerabdruck beim ersten Anmelden; vergleiche ihn dort.\n"_s;
        out.flush();
        return 0;
    } catch (const LumrikError& error) {
        errors << error.message() << '\n';
        return 1;
    }
}

// Both the command that stores a password and the serving process take the folder from here;
// changing it would leave passwords already stored behind.
QString serverMailPasswordFolder(const PracticeServerSettings& settings)
{
    return QDir(dataFolder(settings)).filePath(u"mail-passwords"_s);
}

int runSetServerMailPassword(const PracticeServerSettings& settings, QTextStream& in, QTextStream& out, QTextStream& errors)
{
    QString password;
    if (!settings.mailPasswordFile.isEmpty()) {
        // The same rule as for the server's own password files: readable by its owner only.
        QString problem;
        const std::optional<QString> read = readMailPasswordFile(settings.mailPasswordFile, problem);
        if (!read) {
            errors << problem << '\n';
            return 2;
        }
        password = *read;
    } else {
        // readLine removes the line end, and the loop any carriage returns still left at the end.
        // Other characters, spaces included, stay part of the password. An empty line or an input
        // that has already ended leaves it empty, which means removal.
        password = in.readLine();
        while (password.endsWith(u'\r'))
            password.chop(1);
    }
    const ServerMailPasswords passwords(serverMailPasswordFolder(settings));
    QString problem;
    if (!passwords.store(settings.practice, password, problem)) {
        errors << problem << '\n';
        return 1;
    }
    out << (password.isEmpty() ? u"Das Passwort des Mailservers der Praxis %1 wurde entfernt.\n"_s.arg(settings.practice)
                               : u"Das Passwort des Mailservers der Praxis %1 ist auf dem Praxisserver gespeichert.\n"_s.arg(settings.practice));
    out.flush();
    return 0;
}

QString serverMailJobsFolder(const PracticeServerSettings& settings)
{
    return QDir(dataFolder(settings)).filePath(u"mail-jobs"_s);
}

namespace {

// Signs the administrator in, makes the account with a new secret and signs out again; answers the practice.
QCoro::Task<qint64> enableMailJobs(PostgresBackend& engine, QString admin, QString password, qint64 practice, QString secret)
{
    // A failed sign-in leaves the function here, when there is no session to close yet.
    const AuthSession session = co_await engine.signInWithPassword(admin, password);
    // Without --practice the practice comes from the signed-in account's own metadata; 0 stands
    // for an account that has none.
    const qint64 officeId = practice > 0 ? practice : session.user.appMetadata.value("office_id", qint64(0));
    // co_await is not allowed inside a catch block, so the error is kept here, the sign-out runs
    // after the handler, and the error is thrown again at the end.
    std::optional<BackendError> refused;
    try {
        // Thrown inside the try so that this refusal also passes through the sign-out. Its code is
        // the one runEnableMailJobs turns into the message that the account does not manage the
        // practice.
        if (officeId <= 0)
            throw BackendError(u"the account belongs to no practice"_s, u"admin_required"_s);
        co_await engine.setMailJobAccount(officeId, secret);
    } catch (const BackendError& error) {
        refused = error;
    }
    try {
        co_await engine.signOut(SignOutScope::Local);
    } catch (const BackendError&) {
        // The session runs out by itself.
    }
    if (refused)
        throw *refused;
    co_return officeId;
}

} // namespace

int runEnableMailJobs(const PracticeServerSettings& settings, QTextStream& in, QTextStream& out, QTextStream& errors)
{
    QString problem;
    const std::optional<QString> databasePassword = passwordFromPrivateFile(settings.passwordFile, problem);
    if (!databasePassword) {
        errors << problem << '\n';
        return 2;
    }
    QString password = in.readLine();
    while (password.endsWith(u'\r'))
        password.chop(1);
    if (password.isEmpty()) {
        errors << u"Kein Passwort der Verwaltung eingegeben (eine Zeile auf der Standardeingabe)."_s << '\n';
        return 2;
    }
    PostgresBackendOptions engineOptions;
    engineOptions.address.conninfo = limitedConninfo(settings.conninfo, settings.statementTimeoutMs, settings.lockTimeoutMs);
    engineOptions.address.password = databasePassword->toUtf8();
    // The steps of enableMailJobs run one after another, so a single connection is enough.
    engineOptions.poolSize = 1;
    engineOptions.autoRefreshToken = false;
    PostgresBackend engine(std::move(engineOptions));
    const MailJobSecrets secrets(serverMailJobsFolder(settings));
    const QString secret = MailJobSecrets::newSecret();
    qint64 officeId = 0;
    try {
        // QCoro::waitFor never returns for a task that ends with an error; its outcome does.
        officeId = QCoro::waitFor(outcomeOfCall([&] {
                       return enableMailJobs(engine, settings.admin, password, settings.practice, secret);
                   })).take();
    } catch (const BackendError& error) {
        if (error.code == u"invalid_credentials")
            errors << u"Nicht eingerichtet: E-Mail-Adresse oder Passwort der Verwaltung stimmen nicht."_s << '\n';
        else if (error.code == u"admin_required")
            errors << u"Nicht eingerichtet: %1 verwaltet diese Praxis nicht."_s.arg(settings.admin) << '\n';
        else
            errors << u"Nicht eingerichtet: "_s << error.message() << '\n';
        return 1;
    } catch (const LumrikError& error) {
        errors << u"Nicht eingerichtet: "_s << error.message() << '\n';
        return 1;
    }
    // The database account comes first, and the secret is kept once it is accepted; a refused
    // attempt thus leaves an earlier stored secret as it was. If storing fails, the account
    // already has the new secret while the folder does not, hence the advice to repeat the
    // command, which makes another one.
    if (!secrets.store(officeId, secret, problem)) {
        errors << problem << u" Das Konto ist angelegt; ruf den Befehl noch einmal auf."_s << '\n';
        return 1;
    }
    out << u"Die automatischen E-Mails der Praxis %1 laufen jetzt auch ohne angemeldetes Gerät auf dem Praxisserver."_s.arg(officeId)
        << '\n';
    out.flush();
    return 0;
}

int runPracticeServer(const PracticeServerSettings& settings, QTextStream& out, QTextStream& errors)
{
    QString problem;
    const std::optional<QString> password = passwordFromPrivateFile(settings.passwordFile, problem);
    if (!password) {
        errors << problem << '\n';
        return 2;
    }
    ServerCertificate certificate;
    try {
        certificate = certificateOf(settings);
    } catch (const LumrikError& error) {
        errors << error.message() << '\n';
        return 1;
    }
    // The probe and the engine use this same text, so limits the database does not accept show up
    // at the start as well.
    const QByteArray conninfo = limitedConninfo(settings.conninfo, settings.statementTimeoutMs, settings.lockTimeoutMs);
    try {
        // QCoro::waitFor never returns for a task that ends with an error; its outcome does.
        QCoro::waitFor(outcomeOfCall([&] { return probeDatabase(conninfo, password->toUtf8()); })).take();
    } catch (const LumrikError& error) {
        errors << u"Die Datenbank des Praxisservers ist nicht erreichbar: %1\n"_s.arg(error.message());
        return 1;
    }
    PostgresBackendOptions engineOptions;
    engineOptions.address.conninfo = conninfo;
    engineOptions.address.password = password->toUtf8();
    engineOptions.poolSize = settings.poolSize;
    engineOptions.autoRefreshToken = false; // each device refreshes its own session
    // Declared before the server, which holds a plain pointer to it, so that it is destroyed after
    // the server.
    PostgresBackend engine(std::move(engineOptions));

    PracticeServerOptions options;
    options.engine = &engine;
    options.tls = serverTlsConfiguration(certificate);
    // The practices whose administrators made the server's account for their mailing jobs.
    options.mailJobSecrets = [secrets = std::make_shared<MailJobSecrets>(serverMailJobsFolder(settings))](QStringList& problems) {
        return secrets->read(problems);
    };
    PracticeServer server(std::move(options));
    // Every mail of its practices leaves from here, with each practice's settings and the password kept here.
    registerServerMailFunctions(server, std::make_shared<ServerMailPasswords>(serverMailPasswordFolder(settings)));
    if (!server.listen(QHostAddress(settings.listen), settings.port)) {
        errors << u"Der Praxisserver kann nicht auf %1:%2 lauschen: %3\n"_s.arg(settings.listen).arg(settings.port).arg(server.errorString());
        return 1;
    }
    out << u"Fingerabdruck des Praxisservers: %1\n"_s.arg(server_protocol::certificateFingerprint(certificate.certificate));
    out.flush();

    // The pair must exist before the handlers are installed below; otherwise an early signal would
    // write to descriptor -1 and be lost.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        errors << u"Signale lassen sich nicht einrichten.\n"_s;
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    bool stopping = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&] {
        char byte = 0;
        // The byte has to be taken out even when already stopping, because the notifier keeps
        // firing while data is waiting.
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        // A second Ctrl+C or SIGTERM during the grace period starts no second shutdown.
        if (stopping)
            return;
        stopping = true;
        // The slot cannot wait for the task, so it runs detached while the event loop goes on
        // serving the requests in flight. What the lambda captures by reference lives until exec()
        // returns.
        detach(stopGracefully(&server));
    });
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    return QCoreApplication::exec();
}
