#pragma once

// The embedded backend of the sync tests (tests/app/backend/backend_world.h: practices A and B with a
// signed-in user each, on a fake clock) behind a header that does not include the backend's own SQLite
// layer: its global SqlValue and the local database's SqlValue cannot meet in one translation unit.

#include <memory>

#include <QString>

#include "backend/function_registry.h"
#include "backend/local_backend_controls.h"
#include "platform/backend/backend_client.h"
#include "platform/time/fake_scheduler.h"

namespace backend_test {
struct BackendWorld;
}

namespace sync_test {

class SyncBackend {
public:
    SyncBackend();
    ~SyncBackend();
    SyncBackend(const SyncBackend&) = delete;
    SyncBackend& operator=(const SyncBackend&) = delete;

    FakeClock& clock();
    FakeScheduler& scheduler();
    // The signed-in client of practice A.
    BackendClient& user();
    quint64 userClientId() const;
    // Acts as the backend itself (no row policies), for seeding.
    BackendClient& service();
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

private:
    std::unique_ptr<backend_test::BackendWorld> world_;
};

} // namespace sync_test
