#include "tests/app/sync/sync_backend.h"

#include "tests/app/backend/backend_world.h"

namespace sync_test {

SyncBackend::SyncBackend() : world_(std::make_unique<backend_test::BackendWorld>()) {}
SyncBackend::~SyncBackend() = default;

FakeClock& SyncBackend::clock() { return world_->clock; }
FakeScheduler& SyncBackend::scheduler() { return world_->scheduler; }
BackendClient& SyncBackend::user() { return world_->a; }
quint64 SyncBackend::userClientId() const { return world_->a.clientId(); }
BackendClient& SyncBackend::service() { return *world_->service; }
LocalBackendControls& SyncBackend::controls() { return world_->a.controls(); }
qint64 SyncBackend::officeA() const { return world_->officeA; }
qint64 SyncBackend::officeB() const { return world_->officeB; }
void SyncBackend::registerDatabaseFunction(const QString& name, DatabaseFunction function)
{
    world_->a.registerDatabaseFunction(name, std::move(function));
}
void SyncBackend::registerServerFunction(const QString& name, ServerFunction function)
{
    world_->a.registerServerFunction(name, std::move(function));
}

QString SyncBackend::createUserOfPracticeA(const QString& email, const QString& password)
{
    const AuthUser user = world_->a.createUser(email, password);
    world_->insert(*world_->service, QStringLiteral("user_profile"), backend_test::BackendWorld::profile(user, world_->officeA));
    return user.id;
}

std::unique_ptr<BackendClient> SyncBackend::signInAnotherUserOfPracticeA(const QString& email)
{
    const QString password = QStringLiteral("geheim-C-789");
    const AuthUser user = world_->a.createUser(email, password);
    world_->insert(*world_->service, QStringLiteral("user_profile"), backend_test::BackendWorld::profile(user, world_->officeA));
    std::unique_ptr<LocalBackend> client = world_->a.newClient();
    backend_test::await(world_->scheduler, client->signInWithPassword(email, password));
    return client;
}

} // namespace sync_test
