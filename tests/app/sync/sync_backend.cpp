/*
 * Forwards the sync tests' calls to one ConformanceWorld, which owns the clock, the scheduler and
 * the clients. Where the embedded backend and the server differ, isPostgres() picks the branch,
 * and the client is then cast to the concrete backend type without a run-time check. The casts are
 * valid only behind that test.
 */
#include "tests/app/sync/sync_backend.h"

#include "tests/app/backend/backend_world.h"
#include "tests/app/backend/conformance_world.h"

namespace sync_test {

SyncBackend::SyncBackend(backend_test::BackendKind kind)
    : world_(std::make_unique<backend_test::ConformanceWorld>(kind))
{
    // The idle backend runs on the world's clock and scheduler, so the world is built first and,
    // being the earlier member, destroyed last.
    if (kind == backend_test::BackendKind::Postgres)
        idleLocal_ = std::make_unique<LocalBackend>(backend_test::optionsFor(world_->clock, world_->scheduler));
}

// Defined here because the header only forward-declares both pointees, and unique_ptr needs the
// complete types to delete them.
SyncBackend::~SyncBackend() = default;

bool SyncBackend::isPostgres() const { return world_->isPostgres(); }
FakeClock& SyncBackend::clock() { return world_->clock; }
FakeScheduler& SyncBackend::scheduler() { return world_->scheduler; }
BackendClient& SyncBackend::user() { return world_->a; }
quint64 SyncBackend::userClientId() const
{
    // Zero stands in for the server, whose client is no LocalBackend and has no such id to ask
    // for.
    return isPostgres() ? 0 : static_cast<LocalBackend&>(world_->a).clientId();
}
BackendClient& SyncBackend::service() { return *world_->service; }
LocalBackendControls& SyncBackend::controls()
{
    return isPostgres() ? idleLocal_->controls() : static_cast<LocalBackend&>(world_->a).controls();
}
qint64 SyncBackend::officeA() const { return world_->officeA; }
qint64 SyncBackend::officeB() const { return world_->officeB; }
void SyncBackend::registerDatabaseFunction(const QString& name, DatabaseFunction function)
{
    world_->registerDatabaseFunction(name, std::move(function));
}
void SyncBackend::registerServerFunction(const QString& name, ServerFunction function)
{
    if (isPostgres())
        static_cast<PostgresBackend&>(world_->a).registerServerFunction(name, std::move(function));
    else
        static_cast<LocalBackend&>(world_->a).registerServerFunction(name, std::move(function));
}

bool SyncBackend::isBusy() const
{
    return isPostgres() && static_cast<PostgresBackend&>(world_->a).isBusy();
}

void SyncBackend::settleRealtime()
{
    world_->settle();
}

QString SyncBackend::createUserOfPracticeA(const QString& email, const QString& password)
{
    const AuthUser user = world_->createUser(email, password);
    world_->insert(*world_->service, QStringLiteral("user_profile"), backend_test::ConformanceWorld::profile(user, world_->officeA));
    return user.id;
}

std::unique_ptr<BackendClient> SyncBackend::signInAnotherUserOfPracticeA(const QString& email)
{
    const QString password = QStringLiteral("geheim-C-789");
    const AuthUser user = world_->createUser(email, password);
    // The profile row ties the account to practice A, so it is inserted before the client signs
    // in.
    world_->insert(*world_->service, QStringLiteral("user_profile"), backend_test::ConformanceWorld::profile(user, world_->officeA));
    std::unique_ptr<BackendClient> client = world_->newClient();
    world_->await(client->signInWithPassword(email, password));
    return client;
}

} // namespace sync_test
