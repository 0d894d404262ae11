/*
 * Removes a realtime channel in the background; a failure goes to the uncaught-error handler.
 */
#include "platform/backend/backend_client.h"

#include <utility>

#include "platform/async/detach.h"

namespace {

// The by-value client lives in this coroutine's frame, so it stays valid until the awaited removal
// ends.
QCoro::Task<void> removeChannelKeepingClient(std::shared_ptr<BackendClient> client,
                                             std::shared_ptr<RealtimeChannel> channel)
{
    QCoro::Task<void> removal = client->removeChannel(std::move(channel));
    co_await removal;
}

} // namespace

void removeChannelDetached(std::shared_ptr<BackendClient> client, std::shared_ptr<RealtimeChannel> channel)
{
    detach(removeChannelKeepingClient(std::move(client), std::move(channel)));
}
