/*
 * Sends readable PIN copies to the backend function and fetches them back. Both calls build a JSON
 * body with an action, the kind of owner and the row id, and both catch every exception from the
 * call, so a failed copy does not stop the caller's own work.
 */
#include "app/data/services/access/unlock_pin_service.h"

#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFunction = u"unlock_pin"_s;

} // namespace

QString wireValue(UnlockPinOwner owner)
{
    return owner == UnlockPinOwner::therapist ? u"therapist"_s : u"user"_s;
}

UnlockPinService::UnlockPinService(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

// The PIN is taken by value because a coroutine can still need it after the caller's string is
// gone.
QCoro::Task<void> UnlockPinService::storeCopy(qint64 id, UnlockPinOwner owner, QString pin)
{
    // Held here: the call may outlive the service.
    const std::shared_ptr<BackendClient> client = client_;
    Row body{{"action", "store"}, {"kind", wireValue(owner).toStdString()}, {"id", id}, {"pin", pin.toStdString()}};
    try {
        co_await client->invoke(kFunction, std::move(body));
    } catch (...) {
        // The task still completes normally, so a caller cannot tell from it whether the copy was
        // stored.
        devLog(u"⚠️ unlock_pin store failed: "_s + describeError(std::current_exception()));
    }
}

QCoro::Task<std::optional<QString>> UnlockPinService::reveal(qint64 id, UnlockPinOwner owner)
{
    const std::shared_ptr<BackendClient> client = client_;
    Row body{{"action", "reveal"}, {"kind", wireValue(owner).toStdString()}, {"id", id}};
    try {
        const FunctionResponse response = co_await client->invoke(kFunction, std::move(body));
        // The order matters: the reply must be an object before the key is looked up, and the key
        // must exist before it is read. A reply without a text PIN gives none and is not logged.
        if (response.data.is_object() && response.data.contains("pin") && response.data.at("pin").is_string())
            co_return rowString(response.data.at("pin"));
    } catch (...) {
        devLog(u"⚠️ unlock_pin reveal failed: "_s + describeError(std::current_exception()));
    }
    co_return std::nullopt;
}
