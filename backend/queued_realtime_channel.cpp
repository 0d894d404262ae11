/*
 * Matches row changes against a channel's bindings and hands them, together with status reports,
 * to the callbacks through one queue. offer(), joined() and fail() put messages in; deliver()
 * takes them out later and checks the state again, since the channel may have failed or left in
 * between. A message names its bindings by index, which stays valid because bindings are appended
 * or cleared as a whole.
 */
#include "backend/queued_realtime_channel.h"

#include <utility>

#include "backend/table_store.h"

namespace {

bool eventMatches(ChangeEventFilter filter, ChangeType type)
{
    switch (filter) {
    case ChangeEventFilter::All:
        return true;
    case ChangeEventFilter::Insert:
        return type == ChangeType::Insert;
    case ChangeEventFilter::Update:
        return type == ChangeType::Update;
    case ChangeEventFilter::Delete:
        return type == ChangeType::Delete;
    }
    return false;
}

// The feed compares filter values as text ("device_key=eq.abc", "office_id=eq.7").
bool sameValue(const Row& a, const Row& b)
{
    // Two nulls match by the first comparison; the null checks keep a null from matching a value
    // through its text.
    return a == b || (!a.is_null() && !b.is_null() && textForm(a) == textForm(b));
}

} // namespace

QueuedRealtimeChannel::QueuedRealtimeChannel(QString name) : name_(std::move(name))
{
    delivery_ = messages_.stream().listen([this](const Message& message) { deliver(message); });
}

QueuedRealtimeChannel::~QueuedRealtimeChannel() = default;

RealtimeChannel& QueuedRealtimeChannel::onPostgresChanges(ChangeEventFilter event, const QString& table,
                                                          std::optional<ChangeFilter> filter, ChangeCallback callback)
{
    bindings_.push_back(Binding{event, table, std::move(filter), std::move(callback)});
    return *this;
}

RealtimeChannel& QueuedRealtimeChannel::subscribe(StatusCallback onStatus)
{
    // Subscribing again while listening swaps the status callback but starts no second join.
    onStatus_ = std::move(onStatus);
    if (isListening())
        return *this;
    // Set before join(), which may answer at once: joined() ignores a channel that is not joining.
    state_ = ChannelState::Joining;
    join();
    return *this;
}

void QueuedRealtimeChannel::joined()
{
    if (state_ != ChannelState::Joining)
        return;
    // The state turns Joined on delivery, so changes offered until then line up behind this
    // report.
    messages_.add(Message{std::nullopt, {}, ChannelStatus::Subscribed, std::nullopt});
}

bool QueuedRealtimeChannel::offer(const RowChange& change)
{
    if (!isListening())
        return false;
    Message message;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const Binding& binding = bindings_[i];
        if (binding.table != change.table || !eventMatches(binding.event, change.type))
            continue;
        if (binding.filter) {
            // A delete is filtered by the row as it was before.
            const Row& row = change.type == ChangeType::Delete ? change.oldRow : change.newRow;
            const std::string key = binding.filter->column.toStdString();
            // A row that lacks the filter's column does not match.
            if (!row.contains(key) || !sameValue(row.at(key), binding.filter->value))
                continue;
        }
        message.bindings.push_back(i);
    }
    if (message.bindings.empty())
        return false;
    message.change = ChangeEvent{change.type, QStringLiteral("public"), change.table, change.newRow, change.oldRow,
                                 instantText(change.atMicros)};
    messages_.add(std::move(message));
    return true;
}

void QueuedRealtimeChannel::fail(ChannelStatus status, std::optional<QString> error)
{
    if (state_ == ChannelState::Leaving)
        return;
    // Takes effect at once, while the report waits in the queue: changes queued earlier are
    // dropped by deliver().
    state_ = status == ChannelStatus::Closed ? ChannelState::Closed : ChannelState::Errored;
    messages_.add(Message{std::nullopt, {}, status, std::move(error)});
}

void QueuedRealtimeChannel::leave()
{
    state_ = ChannelState::Closed;
    delivery_.cancel();
    bindings_.clear();
    onStatus_ = {};
}

void QueuedRealtimeChannel::deliver(const Message& message)
{
    if (message.status) {
        if (*message.status == ChannelStatus::Subscribed) {
            if (state_ != ChannelState::Joining)
                return; // failed or left before the join went through
            state_ = ChannelState::Joined;
        }
        // Copied: the callback may remove this channel.
        if (auto callback = onStatus_)
            callback(*message.status, message.error);
        return;
    }
    if (!message.change || !isListening())
        return;
    for (std::size_t index : message.bindings) {
        if (index >= bindings_.size())
            return; // left while delivering
        // Copied, because a callback that leaves the channel clears bindings_ while it runs.
        if (auto callback = bindings_[index].callback)
            callback(*message.change);
    }
}
