/*
 * Builds the practice that the load benchmark reads from, once on an embedded SQLite backend and
 * once on a PostgreSQL database. Both builders run the same chain: the admin client inserts the
 * office, an account is created, a profile row ties the two together, and the user client signs
 * in. The caller then seeds rows through the admin client and calls the analyse step last, because
 * its statistics describe the rows present at that moment.
 */
#include "bench/app_initial_load_bench_backend.h"

#include "backend/local_backend.h"
#include "backend/postgres/postgres_backend.h"
#include "bench/app_bench_support.h"
#include "tests/app/backend/postgres_test_server.h"

PracticeBenchBackend practiceBenchBackend(const QString& directory)
{
    LocalBackendOptions options;
    // The device keeps its local.db in the same directory, so the two file names must stay
    // different.
    options.databasePath = directory + QStringLiteral("/backend.db");
    options.auth.passwordHashIterations = 1000;
    options.autoRefreshToken = false;
    auto user = std::make_shared<LocalBackend>(options);
    user->controls().setRequestLogLimit(0);
    std::shared_ptr<LocalBackend> admin = user->newServiceClient();
    const qint64 office =
        QCoro::waitFor(admin->from(QStringLiteral("office")).insert(Row{{"name", "Praxis"}}).single())["id"].get<qint64>();
    const AuthUser account = user->createUser(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort"));
    // The profile needs both generated keys, the account's id and the office's id, so it can only
    // follow those two steps.
    QCoro::waitFor(admin->from(QStringLiteral("user_profile"))
                       .insert(Row{{"uuid", account.id.toStdString()}, {"office_id", office}, {"email", "bench@praxis.de"}})
                       .single());
    QCoro::waitFor(user->signInWithPassword(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort")));
    // The admin client shares the engine; keep the user's client alive as long as either is used.
    std::shared_ptr<BackendClient> adminHandle(admin.get(), [admin, user](BackendClient*) {});
    return {user, adminHandle, office};
}

PracticeBenchBackend practicePostgresBenchBackend()
{
    lumrik::test::PostgresTestServer& server = lumrik::test::PostgresTestServer::instance();
    // A new database per call keeps the fixed e-mail address from meeting an account of an earlier
    // call.
    const QString database = server.createDatabase();
    PostgresBackendOptions options;
    options.address = server.appAddress(database);
    options.serviceAddress = server.ownerAddress(database);
    options.autoRefreshToken = false;
    auto user = std::make_shared<PostgresBackend>(options);
    std::shared_ptr<PostgresBackend> admin = user->newServiceClient();
    const qint64 office =
        bench::finish(admin->from(QStringLiteral("office")).insert(Row{{"name", "Praxis"}}).single())["id"].get<qint64>();
    const AuthUser account = bench::finish(admin->createUser(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort")));
    bench::finish(admin->from(QStringLiteral("user_profile"))
                       .insert(Row{{"uuid", account.id.toStdString()}, {"office_id", office}, {"email", "bench@praxis.de"}})
                       .single());
    bench::finish(user->signInWithPassword(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort")));
    // The deleter body is empty because the captured admin pointer already owns the object;
    // destroying the deleter releases both captures.
    std::shared_ptr<BackendClient> adminHandle(admin.get(), [admin, user](BackendClient*) {});
    return {user, adminHandle, office, database};
}

void analyzeSeededBackend(const PracticeBenchBackend& backend)
{
    // The database name doubles as the backend switch: the embedded builder leaves it empty, so
    // nothing runs there.
    if (!backend.postgresDatabase.isEmpty())
        lumrik::test::PostgresTestServer::instance().adminStatement(QStringLiteral("ANALYZE"), backend.postgresDatabase);
}
