// The realtime half of BaseUniversalService: one channel per table, buffered batch writes, reconnects.
//
// Decided: when the echo of an own write is recognised, a change of the same row that another device made
// earlier and that still waits in the buffer is dropped with it. Events arrive in commit order, so such a
// buffered row is always older than the own write that is already mirrored; writing it at the flush would
// put the older row back over the newer one and leave the mirror wrong until the row changes again.

#include <algorithm>
#include <list>
#include <unordered_map>

#include "app/data/services/universal/base_universal_service.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Ids in the order they first arrived, each with its latest value.
template<class V>
class OrderedIds {
public:
    // A present id keeps its place and takes the new value.
    void put(qint64 id, V value)
    {
        if (const auto found = index_.find(id); found != index_.end()) {
            found->second->second = std::move(value);
            return;
        }
        entries_.emplace_back(id, std::move(value));
        index_.emplace(id, std::prev(entries_.end()));
    }
    void remove(qint64 id)
    {
        if (const auto found = index_.find(id); found != index_.end()) {
            entries_.erase(found->second);
            index_.erase(found);
        }
    }
    const V* find(qint64 id) const
    {
        const auto found = index_.find(id);
        return found == index_.end() ? nullptr : &found->second->second;
    }
    bool empty() const { return entries_.empty(); }
    const std::list<std::pair<qint64, V>>& entries() const { return entries_; }
    void clear()
    {
        entries_.clear();
        index_.clear();
    }

private:
    std::list<std::pair<qint64, V>> entries_;
    std::unordered_map<qint64, typename std::list<std::pair<qint64, V>>::iterator> index_;
};

QString eventTypeName(ChangeType type)
{
    switch (type) {
    case ChangeType::Insert:
        return u"INSERT"_s;
    case ChangeType::Update:
        return u"UPDATE"_s;
    case ChangeType::Delete:
        return u"DELETE"_s;
    }
    return {};
}

// 2 to the power of the failure count, at least 2 and at most 60 seconds (reached at 2^6).
int reconnectWaitSeconds(int attempt)
{
    return std::clamp(1 << std::clamp(attempt, 0, 6), BaseUniversalService::kMinReconnectWaitSeconds,
                      BaseUniversalService::kMaxReconnectWaitSeconds);
}

} // namespace

BaseUniversalService::OpenChannels::iterator BaseUniversalService::findChannel(const QString& table)
{
    return std::find_if(channels_.begin(), channels_.end(), [&](const auto& entry) { return entry.first == table; });
}

struct BaseUniversalService::RealtimeBuffer {
    // Latest inserted or updated row per id. Rows are shared so that a flush can tell whether the row it
    // wrote is still the buffered one (a newer one that arrived meanwhile stays for the next flush).
    OrderedIds<std::shared_ptr<const Row>> upserts;
    // Ids deleted on the backend. An id is never in both.
    OrderedIds<bool> deletes;
    Subscription flushTimer;
    bool flushing = false;
    int failedFlushes = 0;
};

void BaseUniversalService::startTableSubscription(std::shared_ptr<const TableOps> ops, bool force)
{
    const QString table = ops->tableName;
    const auto open = findChannel(table);
    if (open != channels_.end()) {
        const ChannelState state = open->second->state();
        if (!force && (state == ChannelState::Joined || state == ChannelState::Joining)) {
            devLog(u"📡 Subscription for "_s + table + u" already active."_s);
            return;
        }
        devLog(force ? u"📡 Force-restarting subscription for "_s + table + u'.'
                     : u"📡 Subscription for "_s + table + u" is stale. Recreating."_s);
        dropChannel(table);
    }

    devLog(u"📡 Subscribing to realtime changes for "_s + table + u"..."_s);
    std::shared_ptr<RealtimeChannel> channel = client_->channel(u"public:"_s + table);
    const LifeGuard::Token alive = alive_.token();
    const std::weak_ptr<RealtimeChannel> weakChannel = channel;
    channel->onPostgresChanges(ChangeEventFilter::All, table, std::nullopt, [this, alive, ops](const ChangeEvent& event) {
        if (alive)
            handleChange(ops, event);
    });
    channel->subscribe([this, alive, ops, weakChannel](ChannelStatus status, const std::optional<QString>&) {
        if (alive)
            handleStatus(ops, weakChannel, status);
    });
    channels_.emplace_back(table, std::move(channel));
    devLog(u"📡 Service subscribed to changes for "_s + table + u'.');
}

void BaseUniversalService::handleChange(const std::shared_ptr<const TableOps>& ops, const ChangeEvent& event)
{
    const QString& table = ops->tableName;
    try {
        if (event.type == ChangeType::Delete) {
            const std::optional<qint64> id = rowIdOf(event.oldRow);
            if (!id) {
                devLog(u"ℹ️ Subscription: DELETE für "_s + table + u" ohne id im Payload — ignoriert."_s);
                return;
            }
            bufferRealtimeDelete(ops, *id);
            return;
        }
        if (!event.newRow.is_object() || event.newRow.empty() || !event.newRow.contains("id")) {
            // The backend's row policy withheld the row.
            devLog(u"ℹ️ Subscription: "_s + eventTypeName(event.type) + u" für "_s + table
                   + u" ohne lesbare Zeile (RLS-gefiltert) — ignoriert."_s);
            return;
        }
        bufferRealtimeUpsert(ops, event.newRow);
    } catch (...) {
        devLog(u"❌ Failed to process subscription payload for "_s + table + u": "_s
               + errorText(std::current_exception()));
    }
}

void BaseUniversalService::handleStatus(const std::shared_ptr<const TableOps>& ops,
                                        const std::weak_ptr<RealtimeChannel>& channel, ChannelStatus status)
{
    const QString table = ops->tableName;
    // A channel that was already replaced speaks for nobody.
    const auto open = findChannel(table);
    if (open == channels_.end() || open->second != channel.lock())
        return;

    if (status == ChannelStatus::Subscribed) {
        if (reconnectAttempts_.erase(table) > 0 && onChannelRecovered)
            onChannelRecovered(table);
        return;
    }
    const int attempt = ++reconnectAttempts_[table];
    const int seconds = reconnectWaitSeconds(attempt);
    devLog(u"📡 Subscription for "_s + table + u" closed or errored ("_s + channelStatusName(status)
           + u"). Reconnect attempt #"_s + QString::number(attempt) + u" in "_s + QString::number(seconds) + u"s."_s);
    dropChannel(table);
    reconnectTimers_.erase(table);
    const LifeGuard::Token alive = alive_.token();
    reconnectTimers_[table] = scheduler_.singleShot(std::chrono::seconds(seconds), [this, alive, ops] {
        if (!alive)
            return;
        reconnectTimers_.erase(ops->tableName);
        startTableSubscription(ops, false);
    });
}

void BaseUniversalService::dropChannel(const QString& table)
{
    const auto open = findChannel(table);
    if (open == channels_.end())
        return;
    std::shared_ptr<RealtimeChannel> channel = std::move(open->second);
    channels_.erase(open);
    removeChannelDetached(client_, std::move(channel));
}

void BaseUniversalService::bufferRealtimeUpsert(const std::shared_ptr<const TableOps>& ops, Row row)
{
    const QString& table = ops->tableName;
    const std::optional<qint64> id = rowIdOf(row);
    if (echoFilter_.isEcho(table, row)) { // only rows with an integer id are remembered
        devLog(u"⏭️ Realtime-Echo der eigenen Aenderung uebersprungen ("_s + table + u" id "_s + QString::number(*id)
               + u")."_s);
        // An older change of the same row from another device must not overwrite the own write at the flush.
        if (const auto found = realtimeBuffers_.find(table); found != realtimeBuffers_.end())
            found->second->upserts.remove(*id);
        return;
    }
    if (!id)
        throw FormatError(u"The row's \"id\" is not an integer."_s);
    std::shared_ptr<RealtimeBuffer>& buffer = realtimeBuffers_[table];
    if (!buffer)
        buffer = std::make_shared<RealtimeBuffer>();
    buffer->deletes.remove(*id);
    buffer->upserts.put(*id, std::make_shared<const Row>(std::move(row)));
    scheduleRealtimeFlush(ops, *buffer);
}

void BaseUniversalService::bufferRealtimeDelete(const std::shared_ptr<const TableOps>& ops, qint64 id)
{
    std::shared_ptr<RealtimeBuffer>& buffer = realtimeBuffers_[ops->tableName];
    if (!buffer)
        buffer = std::make_shared<RealtimeBuffer>();
    buffer->upserts.remove(id);
    buffer->deletes.put(id, true);
    scheduleRealtimeFlush(ops, *buffer);
}

void BaseUniversalService::scheduleRealtimeFlush(const std::shared_ptr<const TableOps>& ops, RealtimeBuffer& buffer)
{
    // The window is not extended by later changes.
    if (buffer.flushTimer.isActive())
        return;
    const LifeGuard::Token alive = alive_.token();
    buffer.flushTimer = scheduler_.singleShot(kFlushWindow, [this, alive, ops] {
        if (alive)
            detach(flushRealtime(ops));
    });
}

QCoro::Task<void> BaseUniversalService::flushRealtime(std::shared_ptr<const TableOps> ops)
{
    const QString table = ops->tableName;
    const auto found = realtimeBuffers_.find(table);
    if (found == realtimeBuffers_.end())
        co_return;
    const std::shared_ptr<RealtimeBuffer> buffer = found->second;
    buffer->flushTimer = Subscription();
    if (buffer->flushing) {
        scheduleRealtimeFlush(ops, *buffer);
        co_return;
    }

    std::vector<std::pair<qint64, std::shared_ptr<const Row>>> upserts(buffer->upserts.entries().begin(),
                                                                       buffer->upserts.entries().end());
    std::vector<qint64> deletes;
    for (const auto& entry : buffer->deletes.entries())
        deletes.push_back(entry.first);
    if (upserts.empty() && deletes.empty())
        co_return;

    buffer->flushing = true;
    const LifeGuard::Token alive = alive_.token();
    std::exception_ptr failure;
    try {
        if (!deletes.empty()) {
            QCoro::Task<void> deleting = ops->deleteLocalByIds(deletes);
            co_await deleting;
        }
        if (!upserts.empty()) {
            std::vector<Row> rows;
            rows.reserve(upserts.size());
            for (const auto& entry : upserts)
                rows.push_back(*entry.second);
            QCoro::Task<StoredRows> storing = ops->storeRows(std::move(rows));
            co_await storing;
            devLog(u"✅ Subscription: "_s + QString::number(upserts.size()) + u" Zeile(n) fuer "_s + table
                   + u" gebuendelt geschrieben."_s);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;

    // What this flush took out of the buffer; a row that arrived meanwhile stays for the next flush.
    const auto removeFlushed = [&] {
        for (const qint64 id : deletes)
            buffer->deletes.remove(id);
        for (const auto& [id, row] : upserts) {
            const std::shared_ptr<const Row>* buffered = buffer->upserts.find(id);
            if (buffered && *buffered == row)
                buffer->upserts.remove(id);
        }
    };
    if (!failure) {
        removeFlushed();
        buffer->failedFlushes = 0;
    } else {
        devLog(u"❌ Failed to flush realtime buffer for "_s + table + u": "_s + errorText(failure));
        if (++buffer->failedFlushes >= kFlushAttempts) {
            devLog(u"⚠️ Realtime-Puffer fuer "_s + table + u" nach "_s + QString::number(kFlushAttempts)
                   + u" Versuchen verworfen ("_s + QString::number(deletes.size()) + u" Loeschungen, "_s
                   + QString::number(upserts.size()) + u" Zeilen)."_s);
            removeFlushed();
            buffer->failedFlushes = 0;
        } else {
            scheduleRealtimeFlush(ops, *buffer);
        }
    }
    buffer->flushing = false;
}

void BaseUniversalService::cancelRealtimeTimers()
{
    reconnectTimers_.clear();
    for (auto& [table, buffer] : realtimeBuffers_)
        buffer->flushTimer.cancel();
    realtimeBuffers_.clear();
}

QCoro::Task<void> BaseUniversalService::pauseSubscriptions()
{
    cancelRealtimeTimers();
    const LifeGuard::Token alive = alive_.token();
    const auto channels = channels_;
    for (const auto& [table, channel] : channels) {
        try {
            QCoro::Task<void> removal = client_->removeChannel(channel);
            co_await removal;
        } catch (...) {
            devLog(u"⚠️ Failed to remove channel: "_s + errorText(std::current_exception()));
        }
        if (!alive)
            co_return;
    }
    channels_.clear();
    reconnectAttempts_.clear();
}

QCoro::Task<void> BaseUniversalService::disposeAll()
{
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<void> pausing = pauseSubscriptions();
    co_await pausing;
    if (!alive)
        co_return;
    for (auto* keepAlive : {&keepAliveSubscriptions_, &keepAliveSubscriptionsIncludingDeleted_}) {
        for (auto& [type, subscription] : *keepAlive) {
            try {
                subscription.cancel();
            } catch (...) {
                devLog(u"⚠️ Failed to cancel keep-alive subscription: "_s + errorText(std::current_exception()));
            }
        }
        keepAlive->clear();
    }
    liveStreams_.clear();
    liveStreamsIncludingDeleted_.clear();
}
