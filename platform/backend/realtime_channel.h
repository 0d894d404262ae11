#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "platform/values/row.h"

enum class ChangeType { Insert, Update, Delete };

// Which change events a listener wants.
enum class ChangeEventFilter { All, Insert, Update, Delete };

// One change of a table row, as the realtime feed reports it.
struct ChangeEvent {
    ChangeType type = ChangeType::Insert;
    QString schema = QStringLiteral("public");
    QString table;
    Row newRow = Row::object(); // inserts and updates
    Row oldRow = Row::object(); // deletes (and updates)
    QString commitTimestamp;    // UTC ISO-8601 text ending in "Z"
};

// The one equality filter a listener may set ("device_key" equal to the key).
struct ChangeFilter {
    QString column;
    Row value;
};

enum class ChannelStatus { Subscribed, Closed, ChannelError, TimedOut };
enum class ChannelState { Closed, Joining, Joined, Leaving, Errored };

// A realtime channel ("public:" + table by convention). Listeners are added before subscribe(); events and
// status changes arrive on the event loop, in commit order across all channels of a backend.
class RealtimeChannel {
public:
    using ChangeCallback = std::function<void(const ChangeEvent&)>;
    using StatusCallback = std::function<void(ChannelStatus status, const std::optional<QString>& error)>;

    virtual ~RealtimeChannel() = default;

    virtual QString name() const = 0;
    // All change events of `table` in the default schema, or those of the rows matching `filter`.
    virtual RealtimeChannel& onPostgresChanges(ChangeEventFilter event, const QString& table,
                                               std::optional<ChangeFilter> filter, ChangeCallback callback) = 0;
    // Joins the channel; the status callback hears Subscribed, Closed, ChannelError or TimedOut.
    virtual RealtimeChannel& subscribe(StatusCallback onStatus = {}) = 0;
    virtual ChannelState state() const = 0;
};

QString channelStatusName(ChannelStatus status);
