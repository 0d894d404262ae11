#pragma once

// The backend contract's world, for either backend: two practices with one user each. Practice A (office 1)
// is used through `a`, practice B through `b`; `service` acts as the backend itself and seeds data. The
// conformance suites run every case once on the embedded backend (on a fake clock) and once on a
// PostgreSQL server of their own (in real time), with the same expectations; where the two must differ,
// the test says why.

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QString>

#include "backend/local_backend.h"
#include "backend/postgres/postgres_backend.h"
#include "backend/server/server_backend.h"
#include "platform/async/outcome.h"
#include "platform/errors/errors.h"
#include "platform/time/fake_scheduler.h"
#include "server/practice_server.h"
#include "tests/app/backend/backend_kind.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"
#include "tests/support/qt_printers.h"

namespace backend_test {

std::string backendKindName(const ::testing::TestParamInfo<BackendKind>& info);

class ConformanceWorld {
public:
    // `limits`: the practice server's (throughServer() only).
    explicit ConformanceWorld(BackendKind kind, PracticeServerLimits limits = {});
    ~ConformanceWorld();

    const BackendKind kind;
    // PostgreSQL stores the data, directly or behind the practice server process.
    bool isPostgres() const { return kind != BackendKind::Local; }
    bool throughServer() const { return kind == BackendKind::PostgresServer; }

    FakeClock clock{1'700'000'000'000'000};
    FakeScheduler scheduler{clock};

    // The practice server's log lines (throughServer() only); declared before the server that writes them.
    std::vector<QString> serverLog;

private:
    QString database_;
    // Through the server: the engine it serves with (the direct client) and the server in this process.
    std::unique_ptr<PostgresBackend> engine_;
    std::unique_ptr<PracticeServer> server_;
    std::unique_ptr<BackendClient> first_;

public:
    BackendClient& a;
    std::unique_ptr<BackendClient> service;
    std::unique_ptr<BackendClient> b;
    AuthUser userA;
    AuthUser userB;
    qint64 officeA = 0;
    qint64 officeB = 0;

    // The task's value; its error rethrown. The embedded backend's tasks run on the fake clock, the
    // server's in real time.
    template<class T>
    T await(QCoro::Task<T> task)
    {
        if (!isPostgres())
            return lumrik::test::runOnFakeTime(scheduler, std::move(task));
        QCoro::Task<Outcome<T>> ended = outcomeOf(std::move(task));
        if (!lumrik::test::runUntil([&] { return ended.isReady(); }, std::chrono::seconds(120)))
            throw StateError(QStringLiteral("the request to the test database server never finished"));
        return QCoro::waitFor(std::move(ended)).take();
    }

    // The BackendError a task ends with; nullopt when it succeeds.
    template<class T>
    std::optional<BackendError> errorOf(QCoro::Task<T> task)
    {
        try {
            await(std::move(task));
        } catch (const BackendError& error) {
            return error;
        }
        return std::nullopt;
    }

    // Delivers what is on its way to channels and auth listeners.
    void settle();

    std::unique_ptr<BackendClient> newClient();
    AuthUser createUser(const QString& email, const QString& password);
    std::vector<OutboxMail> outbox();
    void registerDatabaseFunction(const QString& name, DatabaseFunction function);
    // Makes practice `office` a test practice (LocalBackendControls::markTestPractice), as the backend itself.
    void markTestPractice(qint64 office);
    // Makes every access token issued so far expire now.
    void expireAccessTokens();
    // Makes every signed URL issued so far expire now.
    void expireSignedUrls();

    static Row profile(const AuthUser& user, qint64 office);
    Row insert(BackendClient& client, const QString& table, Row row);
    std::vector<Row> rowsOf(const QString& table);

    // The server's database (PostgreSQL only) and a statement run there as its owner.
    QString database() const { return database_; }
    void ownerStatement(const QString& sql);

    // The practice server the devices of this world talk to (throughServer() only).
    PracticeServer& server() const { return *server_; }
    // A device of the practice server; `configure` may change its options first.
    std::unique_ptr<ServerBackend> newServerDevice(const std::function<void(ServerBackendOptions&)>& configure = {});

private:
    std::unique_ptr<BackendClient> firstClient(BackendKind kind, const PracticeServerLimits& limits);
    LocalBackend* local() const;
    PostgresBackend* postgres() const;

    std::vector<std::unique_ptr<BackendClient>> extraClients_;
};

// Parameterised conformance suites derive from this.
class ConformanceTest : public ::testing::TestWithParam<BackendKind> {
protected:
    ConformanceWorld world{GetParam()};
};

} // namespace backend_test

// Runs a suite on every backend: "Local/Suite.Case/local", "Postgres/Suite.Case/postgres" and
// "PostgresServer/Suite.Case/server" (through the practice server process).
#define LUMRIK_BACKEND_CONFORMANCE(Suite)                                                                               \
    INSTANTIATE_TEST_SUITE_P(Local, Suite, ::testing::Values(::backend_test::BackendKind::Local),                     \
                             ::backend_test::backendKindName);                                                         \
    INSTANTIATE_TEST_SUITE_P(Postgres, Suite, ::testing::Values(::backend_test::BackendKind::Postgres),               \
                             ::backend_test::backendKindName);                                                         \
    INSTANTIATE_TEST_SUITE_P(PostgresServer, Suite, ::testing::Values(::backend_test::BackendKind::PostgresServer),   \
                             ::backend_test::backendKindName)

// Suites of the mail functions as a device registers them with its own mail server: on the embedded
// backend and against PostgreSQL directly. The practice server process queues and delivers with each
// practice's settings instead (PracticeMailServerPostgres).
#define LUMRIK_DEVICE_BACKEND_CONFORMANCE(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Local, Suite, ::testing::Values(::backend_test::BackendKind::Local),                     \
                             ::backend_test::backendKindName);                                                         \
    INSTANTIATE_TEST_SUITE_P(Postgres, Suite, ::testing::Values(::backend_test::BackendKind::Postgres),               \
                             ::backend_test::backendKindName)
