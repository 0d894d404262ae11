#pragma once

// A throw-away PostgreSQL cluster for the tests of this process: initdb into a temporary folder, the server
// listening on a Unix socket in that folder only (no TCP port), started on first use and stopped and removed
// when the process ends. PostgreSQL refuses to run as root, so as root the cluster belongs to the "postgres"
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

    // Stops and starts the server again (a restart of the practice server while devices are connected).
    void stop();
    void start();

    static constexpr const char* appRole = "lumrik_app";

private:
    PostgresTestServer();
    void run(const QString& program, const QStringList& arguments, bool asServerUser = true);
    void adminStatement(const QString& sql, const QString& database = QStringLiteral("postgres"));

    QTemporaryDir folder_;
    QString binDirectory_;
    bool asPostgresUser_ = false;
    bool running_ = false;
    int databases_ = 0;
};

} // namespace lumrik::test
