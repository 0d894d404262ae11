/*
 * Builds the insurers screen and wires its view model to the services from the locator. The view
 * model receives callables instead of most services: each lambda holds a shared pointer and
 * forwards to one of the small coroutines, which awaits a single service call. The screen is
 * returned without a parent, so the caller has to take ownership of it.
 */
#include "app/ui/office/screens/accident_insurers/accident_insurers_screens_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/accident_insurers/accident_insurers_screen.h"
#include "platform/backend/backend_client.h"

namespace {

// These helpers are free functions because their by-value parameters live in the coroutine frame,
// which keeps service and arguments valid while the call is suspended. The captures of a coroutine
// lambda would die with the lambda object.
QCoro::Task<std::optional<AccidentInsurer>> addInsurer(std::shared_ptr<UniversalEntityService> entities, AccidentInsurer insurer)
{
    co_return co_await entities->add(std::move(insurer));
}

QCoro::Task<bool> updateInsurer(std::shared_ptr<UniversalEntityService> entities, AccidentInsurer insurer)
{
    co_return co_await entities->update(std::move(insurer));
}

QCoro::Task<bool> removeInsurer(std::shared_ptr<UniversalEntityService> entities, qint64 id)
{
    // The type is spelled out because a bare id does not tell which entity to remove.
    co_return co_await entities->remove<AccidentInsurer>(id);
}

QCoro::Task<qint64> officeIdOf(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOfficeId();
}

QCoro::Task<Row> callFunction(std::shared_ptr<BackendClient> client, QString name, Row params)
{
    co_return co_await client->rpc(std::move(name), std::move(params));
}

} // namespace

QWidget* createAccidentInsurersScreen(ServiceLocator& locator)
{
    const auto entities = locator.getShared<UniversalEntityService>();
    const auto office = locator.getShared<OfficeService>();
    const auto client = locator.getShared<BackendClient>();
    AccidentInsurersViewModel::Dependencies d{.insurers = entities->observe<AccidentInsurer>()};
    d.add = [entities](AccidentInsurer insurer) { return addInsurer(entities, std::move(insurer)); };
    d.update = [entities](AccidentInsurer insurer) { return updateInsurer(entities, std::move(insurer)); };
    d.remove = [entities](qint64 id) { return removeInsurer(entities, id); };
    d.getOfficeId = [office] { return officeIdOf(office); };
    d.rpc = [client](QString name, Row params) { return callFunction(client, std::move(name), std::move(params)); };
    d.toasts = locator.getShared<ToastService>();
    return new AccidentInsurersScreen(std::make_shared<AccidentInsurersViewModel>(std::move(d)));
}
