/*
 * Builds and runs one private PostgreSQL cluster in a temporary folder and hands tests databases
 * on it. The constructor does the slow work in a fixed order: find the programs, pick a port, run
 * initdb, write libpq's password file, start the server, then set up the template that
 * createDatabase() copies. External programs go through run() and SQL through adminStatement(),
 * and both turn a failure into a StateError. The folder, the port and the running flag are shared
 * by start(), stop() and the destructor, so the cluster can be restarted in place.
 */
#include "tests/app/backend/postgres_test_server.h"

#include <cstdlib>
#include <memory>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include "backend/postgres/pg_schema.h"
#include "platform/async/outcome.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace lumrik::test {

namespace {

const QString templateDatabase = u"lumrik_template"_s;

// pg_config's answer counts only if initdb is really in that folder; otherwise the versioned
// folders are tried in reverse name order, 16 before 15. An empty result means nothing was found,
// which the constructor reports.
QString binDirectory()
{
    QProcess config;
    config.start(u"pg_config"_s, {u"--bindir"_s});
    if (config.waitForFinished(10'000) && config.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        if (QFile::exists(dir + u"/initdb"_s))
            return dir;
    }
    for (const QString& version : QDir(u"/usr/lib/postgresql"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
        const QString dir = u"/usr/lib/postgresql/"_s + version + u"/bin"_s;
        if (QFile::exists(dir + u"/initdb"_s))
            return dir;
    }
    return {};
}

std::unique_ptr<PostgresTestServer>& theServer()
{
    static std::unique_ptr<PostgresTestServer> server;
    return server;
}

} // namespace

PostgresTestServer& PostgresTestServer::instance()
{
    std::unique_ptr<PostgresTestServer>& server = theServer();
    // If the constructor throws, the pointer stays empty, so the next caller tries again from the
    // beginning.
    if (!server)
        server.reset(new PostgresTestServer());
    return *server;
}

PostgresTestServer::PostgresTestServer() : folder_(QDir::tempPath() + u"/lumrik-pg-XXXXXX"_s)
{
    if (!folder_.isValid())
        throw StateError(u"cannot create a folder for the test database server"_s);
    binDirectory_ = binDirectory();
    if (binDirectory_.isEmpty())
        throw StateError(u"PostgreSQL's programs (initdb, pg_ctl) are not installed; ./test.sh installs postgresql-15"_s);
    asPostgresUser_ = ::geteuid() == 0;
    if (asPostgresUser_) {
        const passwd* user = ::getpwnam("postgres");
        if (!user)
            throw StateError(u"running as root, but there is no \"postgres\" user to run the test database server as"_s);
        // QTemporaryDir makes the folder accessible to its owner only, so without this the
        // postgres user could not enter it to create the data folder, the log or the socket.
        if (::chown(folder_.path().toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0)
            throw StateError(u"cannot hand the test database folder to the postgres user"_s);
    }
    // A port nobody holds now; the server takes it right after.
    {
        // Port 0 lets the system choose. The probe closes at the end of this block, which it must
        // before the server can bind the port. The number is then kept for good, because the
        // password file and connection texts contain it.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            throw StateError(u"no free TCP port for the test database server"_s);
        port_ = probe.serverPort();
    }
    const QString superuserPasswordFile = folder_.filePath(u"superuser-password"_s);
    {
        QFile file(superuserPasswordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(ownerPassword) < 0)
            throw StateError(u"cannot write the superuser's password for initdb"_s);
    }
    if (asPostgresUser_) {
        const passwd* user = ::getpwnam("postgres");
        [[maybe_unused]] const int ignored = ::chown(superuserPasswordFile.toLocal8Bit().constData(), user->pw_uid, user->pw_gid);
    }
    // Trust on local connections is what lets adminStatement() connect through the socket without
    // a password, while TCP connections must prove theirs. The fixed locale and encoding keep
    // sorting and text independent of the machine.
    run(binDirectory_ + u"/initdb"_s, {u"-D"_s, folder_.filePath(u"data"_s), u"-U"_s, u"postgres"_s, u"--auth-local=trust"_s,
                                        u"--auth-host=scram-sha-256"_s, u"--pwfile"_s, superuserPasswordFile,
                                        u"-E"_s, u"UTF8"_s, u"--locale=C"_s, u"-N"_s});
    QFile::remove(superuserPasswordFile);
    // libpq reads the passwords from here, as from ~/.pgpass on a device.
    const QString passwordFile = folder_.filePath(u"pgpass"_s);
    {
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly))
            throw StateError(u"cannot write the test password file"_s);
        // libpq ignores a password file that group or others can access. The mode is set while the
        // file is still empty.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Must come before addPassword(), which finds the file through this variable.
    qputenv("PGPASSFILE", passwordFile.toLocal8Bit());
    addPassword(u"*"_s, u"postgres"_s, QString::fromLatin1(ownerPassword));
    addPassword(u"*"_s, QString::fromLatin1(appRole), QString::fromLatin1(appPassword));
    start();

    adminStatement(u"CREATE DATABASE %1"_s.arg(templateDatabase));
    PostgresSetupOptions setup;
    setup.admin = ownerAddress(templateDatabase);
    setup.appRole = QString::fromLatin1(appRole);
    setup.appPassword = QString::fromLatin1(appPassword);
    // QCoro::waitFor never returns for a task that ends with an error; its outcome does.
    QCoro::waitFor(outcomeOf(setUpPracticeServer(setup))).take();
    // Passwords are derived on every sign-in: fast in tests. Clients take the count from the server.
    adminStatement(u"UPDATE lumrik_private.settings SET password_iterations = 1000"_s, templateDatabase);
}

PostgresTestServer::~PostgresTestServer()
{
    // Also skips a server that stop() has already shut down. This body runs before folder_ is
    // destroyed, so the server is down before its files are deleted.
    if (!running_)
        return;
    // At the end of the process the Qt objects may be gone already: a plain command.
    const QString command = (asPostgresUser_ ? u"runuser -u postgres -- "_s : QString()) + binDirectory_
                            + u"/pg_ctl -D "_s + folder_.filePath(u"data"_s) + u" -m immediate -w stop > /dev/null 2>&1"_s;
    [[maybe_unused]] const int ignored = std::system(command.toLocal8Bit().constData());
}

void PostgresTestServer::run(const QString& program, const QStringList& arguments, bool asServerUser)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A folder the server's user may enter, whatever the test's own working folder is.
    process.setWorkingDirectory(folder_.path());
    // The "--" ends runuser's own options, so that arguments such as -D reach the program.
    if (asServerUser && asPostgresUser_)
        process.start(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s, program} + arguments);
    else
        process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started or runs longer than
    // two minutes. The merged output puts the program's own error text into the exception.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw StateError(u"%1 failed: %2"_s.arg(program, QString::fromLocal8Bit(process.readAll())));
}

void PostgresTestServer::start()
{
    // Durability does not matter for a cluster that lives as long as one test run.
    const QString options = u"-k %1 -c listen_addresses=127.0.0.1 -p %2 -c fsync=off -c synchronous_commit=off -c full_page_writes=off "
                            "-c max_connections=300 -c unix_socket_permissions=0777"_s.arg(folder_.path()).arg(port_);
    // -w returns only once the server accepts connections, so a statement may follow at once. -l
    // names the file that serverLog() reads.
    run(binDirectory_ + u"/pg_ctl"_s, {u"-D"_s, folder_.filePath(u"data"_s), u"-l"_s, folder_.filePath(u"server.log"_s),
                                        u"-o"_s, options, u"-w"_s, u"start"_s});
    running_ = true;
    // A test process that aborts (a sanitizer report, a crash) runs no destructor: a watcher stops the
    // cluster and removes its folder once this process is gone. Its own output goes nowhere, so it never
    // holds the test runner's pipe open.
    const QString stop = (asPostgresUser_ ? u"runuser -u postgres -- "_s : QString()) + binDirectory_ + u"/pg_ctl -D '"_s
                         + folder_.filePath(u"data"_s) + u"' -m immediate -w stop"_s;
    // kill -0 sends no signal and only tests whether the process exists. The steps are joined by
    // semicolons, so the folder is removed even when pg_ctl fails because the server is already
    // stopped. Each start() adds a watcher; a later one finding nothing left to do is harmless.
    const QString watcher = u"exec </dev/null >/dev/null 2>&1; while kill -0 %1; do sleep 1; done; %2; rm -rf '%3'"_s.arg(
        QString::number(::getpid()), stop, folder_.path());
    QProcess::startDetached(u"sh"_s, {u"-c"_s, watcher});
}

void PostgresTestServer::stop()
{
    // Fast mode ends the open sessions but shuts down cleanly, so committed data is there after
    // the next start(); the destructor can use immediate mode because its data is thrown away.
    run(binDirectory_ + u"/pg_ctl"_s, {u"-D"_s, folder_.filePath(u"data"_s), u"-m"_s, u"fast"_s, u"-w"_s, u"stop"_s});
    running_ = false;
}

void PostgresTestServer::adminStatement(const QString& sql, const QString& database)
{
    // A host that begins with a slash is taken by libpq as the folder of the Unix socket, and the
    // port selects the socket file in it.
    const QByteArray conninfo = "host=" + folder_.path().toLocal8Bit() + " port=" + QByteArray::number(port_) + " dbname="
                                + database.toLocal8Bit() + " user=postgres";
    PGconn* connection = PQconnectdb(conninfo.constData());
    const bool connected = PQstatus(connection) == CONNECTION_OK;
    // Copied before PQfinish() frees libpq's text. From here on a non-empty error means failure:
    // it keeps the connection's message, or is replaced or cleared by the statement's result.
    QString error = QString::fromUtf8(PQerrorMessage(connection));
    if (connected) {
        PGresult* result = PQexec(connection, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            error = QString::fromUtf8(PQresultErrorMessage(result));
        else
            error.clear();
        PQclear(result);
    }
    PQfinish(connection);
    if (!error.isEmpty())
        throw StateError(u"the test database server refused \"%1\": %2"_s.arg(sql, error));
}

QString PostgresTestServer::createDatabase()
{
    // The counter is shared with createEmptyDatabase() and never goes back, so names run
    // practice_1, practice_2 and are not reused after a drop.
    const QString name = u"practice_%1"_s.arg(++databases_);
    // PostgreSQL refuses to copy a template that other sessions are connected to, so no connection
    // to it may stay open.
    adminStatement(u"CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY"_s.arg(name, templateDatabase));
    // The copy starts with the default rights on the database (TEMPORARY for everybody); the set-up's are
    // the template's.
    adminStatement(u"UPDATE pg_database SET datacl = (SELECT t.datacl FROM pg_database t WHERE t.datname = '%1') "
                   "WHERE datname = '%2'"_s.arg(templateDatabase, name));
    return name;
}

QString PostgresTestServer::createEmptyDatabase()
{
    const QString name = u"practice_%1"_s.arg(++databases_);
    adminStatement(u"CREATE DATABASE %1"_s.arg(name));
    return name;
}

void PostgresTestServer::dropDatabase(const QString& name)
{
    // FORCE ends sessions a test left connected, which would otherwise block the drop. An unknown
    // name is no error.
    adminStatement(u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(name));
}

QByteArray PostgresTestServer::tcpConninfo(const QString& database, const QString& user) const
{
    return (u"host=127.0.0.1 port=%1 dbname=%2 user=%3"_s.arg(port_).arg(database, user)).toUtf8();
}

void PostgresTestServer::addPassword(const QString& database, const QString& user, const QString& password)
{
    QFile file(QString::fromLocal8Bit(qgetenv("PGPASSFILE")));
    // libpq takes the first line that matches, so a line added later cannot override the
    // constructor's "*" lines for the superuser and the application role.
    if (!file.open(QIODevice::Append) || file.write((u"127.0.0.1:%1:%2:%3:%4\n"_s.arg(port_).arg(database, user, password)).toUtf8()) < 0)
        throw StateError(u"cannot add to the test password file"_s);
}

QString PostgresTestServer::serverLog() const
{
    QFile file(folder_.filePath(u"server.log"_s));
    // A log that cannot be opened gives an empty text, not an error.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

PgServerAddress PostgresTestServer::appAddress(const QString& database) const
{
    return PgServerAddress{tcpConninfo(database, QString::fromLatin1(appRole)), {}};
}

PgServerAddress PostgresTestServer::ownerAddress(const QString& database) const
{
    return PgServerAddress{tcpConninfo(database, u"postgres"_s), {}};
}

} // namespace lumrik::test
