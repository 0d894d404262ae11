/*
 * Wires the message page for one patient: it takes the services from the locator, packs them into
 * the view model's dependencies and hands the finished view model to a new screen.
 */
#include "app/ui/office/screens/patients/detail/sendmessage/send_message_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/sendmessage/send_message_screen.h"
#include "platform/backend/backend_client.h"

QWidget* createSendMessageScreen(ServiceLocator& locator, const Patient& patient)
{
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    // The invoke callback holds its own reference to the client, so the client lives as long as
    // the callback does.
    SendMessageViewModel::Dependencies d{
        .templates = entities->observe<EmailTemplate>(),
        .office = locator.getShared<OfficeService>()->observeOffice(),
        .invoke = [client](QString name, Row body) { return client->invoke(std::move(name), std::move(body)); },
        .toasts = locator.getShared<ToastService>(),
    };
    // The screen is created without a parent, so the caller must take ownership.
    return new SendMessageScreen(std::make_shared<SendMessageViewModel>(std::move(d), patient));
}
