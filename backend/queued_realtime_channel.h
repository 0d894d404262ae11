#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "backend/caller.h"
#include "platform/backend/realtime_channel.h"
#include "platform/reactive/stream_controller.h"
#include "platform/reactive/subscription.h"

// A realtime channel of a backend in this process. Changes and status reports go through one stream
// controller, so they share the kit's single delivery queue: every channel hears the changes in the order
// its backend offers them, after its SUBSCRIBED, and nothing at all once it was removed. How a join is made
// is the backend's (join()).
class QueuedRealtimeChannel : public RealtimeChannel {
public:
    explicit QueuedRealtimeChannel(QString name);
    ~QueuedRealtimeChannel() override;

    QString name() const override { return name_; }
    RealtimeChannel& onPostgresChanges(ChangeEventFilter event, const QString& table, std::optional<ChangeFilter> filter,
                                       ChangeCallback callback) override;
    RealtimeChannel& subscribe(StatusCallback onStatus) override;
    ChannelState state() const override { return state_; }

    // Backend side.
    bool isListening() const { return state_ == ChannelState::Joining || state_ == ChannelState::Joined; }
    // Queues `change` for the listeners whose table, event and filter match; false when none does.
    bool offer(const RowChange& change);
    // Ends the channel from the server's side with `status` (Closed, ChannelError or TimedOut).
    void fail(ChannelStatus status, std::optional<QString> error);
    // Leaves quietly: no status, no further events.
    void leave();
    // The join went through: SUBSCRIBED is queued (unless the channel failed or left meanwhile).
    void joined();

protected:
    // Called by subscribe() with the channel joining: answer with joined() or fail(), now or later.
    virtual void join() = 0;

private:
    struct Binding {
        ChangeEventFilter event;
        QString table;
        std::optional<ChangeFilter> filter;
        ChangeCallback callback;
    };
    struct Message {
        std::optional<ChangeEvent> change;
        std::vector<std::size_t> bindings;
        std::optional<ChannelStatus> status;
        std::optional<QString> error;
    };

    void deliver(const Message& message);

    QString name_;
    std::vector<Binding> bindings_;
    StatusCallback onStatus_;
    ChannelState state_ = ChannelState::Closed;
    StreamController<Message> messages_;
    Subscription delivery_;
};
