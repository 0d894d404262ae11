/*
 * Lets a client's channel join through the engine, which may refuse. Engine and client are held
 * weakly, so an open channel keeps neither alive.
 */
#include "backend/local_realtime_channel.h"

#include <utility>

#include "backend/local_backend_engine.h"

LocalRealtimeChannel::LocalRealtimeChannel(QString name, std::weak_ptr<LocalBackendEngine> engine,
                                           std::weak_ptr<LocalClientState> client)
    : QueuedRealtimeChannel(std::move(name)), engine_(std::move(engine)), client_(std::move(client))
{
}

void LocalRealtimeChannel::join()
{
    std::optional<std::pair<ChannelStatus, QString>> refusal;
    if (auto engine = engine_.lock())
        refusal = engine->joinRefusal(name());
    else
        refusal = std::make_pair(ChannelStatus::ChannelError, QStringLiteral("the backend is gone"));
    if (refusal) {
        // An empty text is passed on as no error, so listeners never receive a blank message.
        fail(refusal->first, refusal->second.isEmpty() ? std::nullopt : std::optional<QString>(refusal->second));
        return;
    }
    joined();
}
