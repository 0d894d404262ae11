#pragma once

// The backend of the sync tests (tests/app/backend/conformance_world.h: practices A and B with a signed-in
// user each, on a fake clock): the embedded backend, or, for the cases that show the same on the shared
// practice server, a PostgreSQL database of the test process's own. Behind a header that does not include
// the backend's own SQLite layer: its global SqlValue and the local database's SqlValue cannot meet in one
// translation unit.

#include <functional>
#include <memory>

#include <QString>

#include "backend/function_registry.h"
#include "backend/local_backend_controls.h"
#include "platform/backend/backend_client.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_kind.h"
#include "tests/support/fake_time.h"

class LocalBackend;

namespace backend_test {
class ConformanceWorld;
}

namespace sync_test {

class SyncBackend {
public:
    SyncBackend(backend_test::BackendKind kind = backend_test::BackendKind::Local);
    ~SyncBackend();
    SyncBackend(const SyncBackend&) = delete;
    SyncBackend& operator=(const SyncBackend&) = delete;

    bool isPostgres() const;
    FakeClock& clock();
    FakeScheduler& scheduler();
    // The signed-in client of practice A.
    BackendClient& user();
    quint64 userClientId() const;
    // Acts as the backend itself (no row policies), for seeding.
    BackendClient& service();
    // The embedded backend's request log and failure controls. The server has none: there they belong to an
    // idle embedded backend, so that a world that limits or clears the log still builds.
    LocalBackendControls& controls();
    qint64 officeA() const;
    // The other practice, whose user the world signed in on a client of its own.
    qint64 officeB() const;
    // A further user of practice A, signed in on a client of its own (another device of the practice).
    std::unique_ptr<BackendClient> signInAnotherUserOfPracticeA(const QString& email);
    // A further user of practice A, not signed in anywhere; its account id.
    QString createUserOfPracticeA(const QString& email, const QString& password);
    // Replaces (or adds) a database or server function of the backend.
    void registerDatabaseFunction(const QString& name, DatabaseFunction function);
    void registerServerFunction(const QString& name, ServerFunction function);

    // Whether the server is answering or reading changes for a channel (always false for the embedded one).
    bool isBusy() const;
    // Lets every change committed so far reach the channels of every client (the server's arrive in real
    // time; the embedded backend's are queued already).
    void settleRealtime();

    // The task's value on the fake clock; while the server works, the clock stands and the loop waits.
    template<class T>
    T run(QCoro::Task<T> task)
    {
        return lumrik::test::runOnFakeTime(scheduler(), std::move(task), std::nullopt, [this] { return isBusy(); });
    }

private:
    std::unique_ptr<backend_test::ConformanceWorld> world_;
    std::unique_ptr<LocalBackend> idleLocal_;
};

} // namespace sync_test
