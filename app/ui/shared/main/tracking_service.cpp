#include "app/ui/shared/main/tracking_service.h"

#include "app/utils/client_labels.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> insertEvent(std::shared_ptr<BackendClient> client, Row row)
{
    try {
        co_await client->from(u"tracking_event"_s).insert(std::move(row)).execute();
    } catch (...) {
        // Lost on purpose: usage events are never worth an error.
    }
}

} // namespace

TrackingService::TrackingService(std::shared_ptr<BackendClient> client, QString installedVersion)
    : client_(std::move(client)), installedVersion_(std::move(installedVersion))
{
}

QCoro::Task<void> TrackingService::init()
{
    if (initialised_)
        co_return;
    initialised_ = true;
    co_return;
}

void TrackingService::track(const QString& event, Row properties)
{
    // Only a signed-in device may write events; one that is not would only earn a refusal (and, on a
    // practice server, an error in its log) for an event that is lost either way.
    if (!client_->currentSession())
        return;
    if (!properties.is_object())
        properties = Row::object();
    Row row{{"event", rowValue(event)},
            {"properties", std::move(properties)},
            {"platform", rowValue(client_labels::platform())},
            {"app_version", initialised_ && !installedVersion_.isEmpty() ? rowValue(installedVersion_) : Row()},
            {"app_role", rowValue(client_labels::kAppRole)}};
    detach(insertEvent(client_, std::move(row)));
}

void TrackingService::trackAppointmentCreated(int count, std::optional<QString> source)
{
    Row properties{{"count", count}};
    if (!source)
        source = pendingAppointmentSource;
    pendingAppointmentSource.reset();
    if (source)
        properties["source"] = rowValue(*source);
    track(u"appointment_created"_s, std::move(properties));
}
