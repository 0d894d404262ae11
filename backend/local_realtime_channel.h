#pragma once

#include <memory>

#include <QString>

#include "backend/queued_realtime_channel.h"

class LocalBackendEngine;
struct LocalClientState;

// A channel of the embedded backend: joins at once unless the test controls refuse the join.
class LocalRealtimeChannel final : public QueuedRealtimeChannel {
public:
    LocalRealtimeChannel(QString name, std::weak_ptr<LocalBackendEngine> engine, std::weak_ptr<LocalClientState> client);

    std::weak_ptr<LocalClientState> client() const { return client_; }

protected:
    void join() override;

private:
    std::weak_ptr<LocalBackendEngine> engine_;
    std::weak_ptr<LocalClientState> client_;
};
