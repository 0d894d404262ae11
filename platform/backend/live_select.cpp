#include "platform/backend/live_select.h"

#include <utility>

#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream_controller.h"

using namespace Qt::StringLiterals;

namespace {

struct LiveRows {
    StreamController<std::vector<Row>> results;
    std::vector<Row> rows;
    std::string primaryKey;
    bool loaded = false;

    void put(const Row& row)
    {
        const Row key = row.value(primaryKey, Row());
        for (Row& existing : rows) {
            if (existing.value(primaryKey, Row()) == key) {
                existing = row;
                return;
            }
        }
        rows.push_back(row);
    }

    void erase(const Row& row)
    {
        const Row key = row.value(primaryKey, Row());
        std::erase_if(rows, [&](const Row& existing) { return existing.value(primaryKey, Row()) == key; });
    }

    void publish()
    {
        if (!results.isClosed())
            results.add(rows);
    }
};

QCoro::Task<void> selectRows(std::shared_ptr<BackendClient> client, std::weak_ptr<LiveRows> target, QString table,
                             QString primaryKey, ChangeFilter filter)
{
    std::vector<Row> rows;
    try {
        rows = co_await client->from(table).select().eq(filter.column, filter.value).order(primaryKey).list();
    } catch (...) {
        if (const auto live = target.lock(); live && !live->results.isClosed())
            live->results.addError(std::current_exception());
        co_return;
    }
    const auto live = target.lock();
    if (!live)
        co_return;
    live->rows = std::move(rows);
    live->loaded = true;
    live->publish();
}

} // namespace

Stream<std::vector<Row>> liveSelect(std::shared_ptr<BackendClient> client, QString table, QString primaryKey,
                                    ChangeFilter filter)
{
    using reactive_detail::Emitter;
    return reactive_detail::derive<std::vector<Row>>([client = std::move(client), table = std::move(table),
                                                      primaryKey = std::move(primaryKey),
                                                      filter = std::move(filter)](const Emitter<std::vector<Row>>& out) {
        auto live = std::make_shared<LiveRows>();
        live->primaryKey = primaryKey.toStdString();
        Subscription forward = live->results.stream().listen([out](const std::vector<Row>& rows) { out.data(rows); },
                                                             [out](std::exception_ptr error) { out.error(error); });
        const std::weak_ptr<LiveRows> weakLive = live;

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
            if (!target || target->results.isClosed())
                return;
            if (status == ChannelStatus::Subscribed) {
                detach(selectRows(client, weakLive, table, primaryKey, filter));
                return;
            }
            target->results.addError(std::make_exception_ptr(
                BackendError(u"realtime channel for "_s + table + u": "_s + channelStatusName(status), channelStatusName(status),
                             error.value_or(QString()))));
        });

        std::vector<Subscription> parts;
        parts.push_back(std::move(forward));
        return reactive_detail::bundle(std::move(parts), [live, client, channel] {
            live->results.close();
            removeChannelDetached(client, channel);
        });
    });
}
