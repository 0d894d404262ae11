/*
 * Joins a realtime channel first and selects the rows only once it reports Subscribed, then merges
 * change events into that list and emits the whole list after each one. One `LiveRows` per
 * connection is the shared state: the subscription owns it, while the channel callbacks and the
 * running select hold weak pointers and do nothing once it is gone. Events count only after the
 * first select has filled the list. Failures go out as errors and leave the rows as they are.
 */
#include "platform/backend/live_select.h"

#include <utility>

#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "platform/reactive/operators.h"

using namespace Qt::StringLiterals;

namespace {

using reactive_detail::Emitter;

// The rows of one connection; what reaches `out` after the connection ended is dropped by the emitter.
struct LiveRows {
    LiveRows(Emitter<std::vector<Row>> out, std::string primaryKey) : out(std::move(out)), primaryKey(std::move(primaryKey)) {}

    const Emitter<std::vector<Row>> out;
    std::vector<Row> rows;
    std::string primaryKey;
    bool loaded = false;

    void put(const Row& row)
    {
        // A missing key column reads as null, so rows without one count as the same row.
        const Row key = row.value(primaryKey, Row());
        for (Row& existing : rows) {
            if (existing.value(primaryKey, Row()) == key) {
                existing = row;
                return;
            }
        }
        // An update for a key not in the list lands here as well and is appended like an insert.
        rows.push_back(row);
    }

    void erase(const Row& row)
    {
        const Row key = row.value(primaryKey, Row());
        std::erase_if(rows, [&](const Row& existing) { return existing.value(primaryKey, Row()) == key; });
    }

    void publish() { out.data(rows); }
};

QCoro::Task<void> selectRows(std::shared_ptr<BackendClient> client, std::weak_ptr<LiveRows> target, QString table,
                             QString primaryKey, ChangeFilter filter)
{
    std::vector<Row> rows;
    try {
        // The client and the filter are held by the coroutine itself, so they outlive the wait
        // even if the connection ends meanwhile.
        rows = co_await client->from(table).select().eq(filter.column, filter.value).order(primaryKey).list();
    } catch (...) {
        // The target is locked only after the wait: a lock held across it would keep the rows of
        // an ended connection alive.
        if (const auto live = target.lock())
            live->out.error(std::current_exception());
        co_return;
    }
    const auto live = target.lock();
    if (!live)
        co_return;
    // The answer replaces the list as a whole, so a select after a repeated Subscribed also drops
    // rows that vanished in between.
    live->rows = std::move(rows);
    live->loaded = true;
    live->publish();
}

} // namespace

Stream<std::vector<Row>> liveSelect(std::shared_ptr<BackendClient> client, QString table, QString primaryKey,
                                    ChangeFilter filter)
{
    return reactive_detail::derive<std::vector<Row>>([client = std::move(client), table = std::move(table),
                                                      primaryKey = std::move(primaryKey),
                                                      filter = std::move(filter)](const Emitter<std::vector<Row>>& out) {
        auto live = std::make_shared<LiveRows>(out, primaryKey.toStdString());
        const std::weak_ptr<LiveRows> weakLive = live;

        // For table "t", column "device_key" and the text "abc" the name is
        // "public:t:device_key=eq.abc"; values other than text go in as JSON.
        const QString channelName = u"public:"_s + table + u':' + filter.column + u"=eq."_s
                                    + (filter.value.is_string() ? rowString(filter.value) : compactJson(filter.value));
        std::shared_ptr<RealtimeChannel> channel = client->channel(channelName);
        channel->onPostgresChanges(ChangeEventFilter::All, table, filter, [weakLive](const ChangeEvent& event) {
            const auto target = weakLive.lock();
            // Before the first select answered, its rows are the newer state anyway.
            if (!target || !target->loaded)
                return;
            if (event.type == ChangeType::Delete)
                target->erase(event.oldRow);
            else
                target->put(event.newRow);
            target->publish();
        });
        channel->subscribe([weakLive, client, table, primaryKey, filter](ChannelStatus status,
                                                                          const std::optional<QString>& error) {
            const auto target = weakLive.lock();
            if (!target)
                return;
            if (status == ChannelStatus::Subscribed) {
                // The callback cannot wait for the select, so it runs detached and reports through
                // `weakLive`.
                detach(selectRows(client, weakLive, table, primaryKey, filter));
                return;
            }
            // Closed, ChannelError and TimedOut all end here.
            target->out.error(std::make_exception_ptr(
                BackendError(u"realtime channel for "_s + table + u": "_s + channelStatusName(status), channelStatusName(status),
                             error.value_or(QString()))));
        });

        // The rows live as long as the connection.
        return Subscription([live = std::move(live), client, channel] { removeChannelDetached(client, channel); });
    });
}
