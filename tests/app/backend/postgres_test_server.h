#pragma once

// A throw-away PostgreSQL cluster for the tests of this process: initdb into a temporary folder, started on
// first use and stopped and removed when the process ends. The devices and the owner connect as a practice
// would: over TCP on 127.0.0.1 (a free port of its own) with scram-sha-256, their passwords in a password
// file of mode 600 that libpq reads (PGPASSFILE, as ~/.pgpass). The tests' own administration goes through a
// Unix socket in the folder. PostgreSQL refuses to run as root, so as root the cluster belongs to the "postgres"
// system user (created by Debian's postgresql package) and its programs run through runuser.
//
// The practice server's schema is set up once in a template database; each test gets a fresh copy of it.

#include <QString>
#include <QTemporaryDir>

#include "backend/postgres/pg_pool.h"

namespace lumrik::test {

class PostgresTestServer {
public:
    // The server of this process, started when first asked for; fails the calling test when it cannot start.
    static PostgresTestServer& instance();

    ~PostgresTestServer();
    PostgresTestServer(const PostgresTestServer&) = delete;
    PostgresTestServer& operator=(const PostgresTestServer&) = delete;

    // A new database with the practice server's schema; its name.
    QString createDatabase();
    // A new database without the schema (to set up as a test needs it).
    QString createEmptyDatabase();
    void dropDatabase(const QString& name);
    // The application role's and the schema owner's (superuser's) connections to `database`.
    PgServerAddress appAddress(const QString& database) const;
    PgServerAddress ownerAddress(const QString& database) const;

    // The port on 127.0.0.1 and a connection text for any role and database over it.
    int port() const { return port_; }
    QByteArray tcpConninfo(const QString& database, const QString& user) const;
    // Adds a line "127.0.0.1:<port>:<database>:<user>:<password>" to the password file.
    void addPassword(const QString& database, const QString& user, const QString& password);
    // Runs a statement as the cluster's superuser (through the socket).
    void adminStatement(const QString& sql, const QString& database = QStringLiteral("postgres"));
    // The server's log up to now.
    QString serverLog() const;

    // Stops and starts the server again (a restart of the practice server while devices are connected).
    void stop();
    void start();

    static constexpr const char* appRole = "lumrik_app";
    static constexpr const char* appPassword = "app-password-of-the-tests";
    static constexpr const char* ownerPassword = "owner-password-of-the-tests";

private:
    PostgresTestServer();
    void run(const QString& program, const QStringList& arguments, bool asServerUser = true);

    QTemporaryDir folder_;
    QString binDirectory_;
    bool asPostgresUser_ = false;
    bool running_ = false;
    int databases_ = 0;
    int port_ = 0;
};

} // namespace lumrik::test
