/*
 * Turns PostgreSQL notifications into row changes for realtime channels over one listening
 * connection. The first join() starts connect(), which listens for the current session and then
 * watches the connection; sessionChanged() has it listen anew. onNotify() queues each message and
 * a single drain() takes them in order, parses them, reads rows where needed and offers the change
 * to the live channels. settled() sends a numbered marker through the same queue and waits until
 * drain() reaches it. The state has no lock and relies on running on the event loop.
 */
#include "backend/postgres/pg_realtime.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>

#include "backend/postgres/pg_table_sql.h"
#include "backend/password_hash.h"
#include "platform/async/detach.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// Trivially destructible on purpose (see platform/async/async.h).
template<class S>
struct SignalAwaiter {
    // A raw pointer: the coroutine that waits must hold the Signal's shared_ptr itself until it is
    // resumed.
    S* signal;
    bool await_ready() const noexcept { return signal->fired; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { signal->waiter = handle; }
    void await_resume() const noexcept {}
};

// An operation other than "I" or "U", even an unknown one, counts as a deletion.
ChangeType changeTypeOf(const std::string& operation)
{
    if (operation == "I")
        return ChangeType::Insert;
    if (operation == "U")
        return ChangeType::Update;
    return ChangeType::Delete;
}

// The keys the notification carried, in the row form the embedded backend gives.
Row carriedRow(const TableDef& table, const Row& row)
{
    // A missing or null row becomes an empty object, so callers can use find() on it without a
    // check.
    return row.is_object() ? normalisedPgRow(table, row) : Row::object();
}

// The channel of tables without practice. Every connection may notify on it, so nothing it carries is
// believed: a change counts only once the listener's own read confirms it.
constexpr auto kPublicChannel = "lumrik_public";

Row idOf(const Row& row)
{
    const auto found = row.is_object() ? row.find("id") : row.end();
    return found == row.end() ? Row() : *found;
}

} // namespace

// Reads two forms of message. With "id" it only names the row: {"o":"D","id":7,"k":"a","v":3}
// gives the old row {"id":7,"a":3}, while an insert or update sets needsRow and leaves the row to
// be read. Without "id" the new and old rows come in "n" and "d". Text that is not JSON, lacks "t"
// or "o" as strings, or names a table the catalogue does not have gives nothing.
std::optional<PgAnnouncedChange> parseAnnouncedChange(const BackendCatalogue& catalogue, const QByteArray& payload)
{
    const Row message = Row::parse(payload.toStdString(), nullptr, false);
    if (!message.is_object() || !message.contains("t") || !message.contains("o") || !message["t"].is_string()
        || !message["o"].is_string())
        return std::nullopt;
    const TableDef* table = catalogue.table(QString::fromStdString(message["t"].get<std::string>()));
    if (!table)
        return std::nullopt;
    PgAnnouncedChange announced;
    RowChange& change = announced.change;
    change.table = table->name;
    change.type = changeTypeOf(message["o"].get<std::string>());
    // The message's own stamp, or 0 when it is missing or not an integer; a row's updated_at
    // replaces it where one is at hand.
    change.atMicros = message.value("ts", Row(0)).is_number_integer() ? message["ts"].get<qint64>() : 0;
    if (message.contains("id")) {
        announced.id = message["id"];
        announced.needsRow = change.type != ChangeType::Delete;
        Row keys{{"id", message["id"]}};
        if (message.value("k", Row()).is_string() && !message["k"].get<std::string>().empty())
            keys[message["k"].get<std::string>()] = message.value("v", Row());
        if (change.type == ChangeType::Delete)
            change.oldRow = keys;
        return announced;
    }
    change.newRow = carriedRow(*table, message.value("n", Row()));
    change.oldRow = carriedRow(*table, message.value("d", Row()));
    // The event's instant is the row's own stamp, the one the writer got back.
    if (const auto updated = change.newRow.find("updated_at"); updated != change.newRow.end() && updated->is_string()) {
        if (const std::optional<DateTime> at = DateTime::tryParse(rowString(*updated)))
            change.atMicros = at->microsecondsSinceEpoch();
    }
    return announced;
}

PgRealtimeChannel::PgRealtimeChannel(QString name, std::weak_ptr<PgRealtime> realtime)
    : QueuedRealtimeChannel(std::move(name)), realtime_(std::move(realtime))
{
}

void PgRealtimeChannel::join()
{
    if (const std::shared_ptr<PgRealtime> realtime = realtime_.lock())
        realtime->join(this);
    else
        fail(ChannelStatus::ChannelError, QStringLiteral("the backend is gone"));
}

// Stays fired, so a coroutine that waits afterwards goes on without suspending. The handle is
// taken out before it is queued and is therefore resumed once; there is room for one waiter per
// signal.
void PgRealtime::Signal::fire()
{
    if (fired)
        return;
    fired = true;
    if (auto handle = std::exchange(waiter, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

// The name is "rtb_" and 24 hex digits, 28 characters, well under PostgreSQL's limit of 63 bytes,
// beyond which LISTEN would cut it and pg_notify would refuse it.
PgRealtime::PgRealtime(Environment environment) : environment_(std::move(environment))
{
    // A channel of this connection alone, for marking points in the commit order.
    barrierChannel_ = u"rtb_"_s + QString::fromLatin1(QByteArray(secureRandomBytes(12)).toHex());
}

PgRealtime::~PgRealtime()
{
    if (connection_)
        connection_->unwatch();
    releaseBarriers();
}

// Only a weak reference is kept: the channel lives as long as its caller holds it, and entries of
// channels that are gone are dropped here.
std::shared_ptr<RealtimeChannel> PgRealtime::channel(const QString& name)
{
    auto channel = std::make_shared<PgRealtimeChannel>(name, weak_from_this());
    std::erase_if(channels_, [](const std::weak_ptr<PgRealtimeChannel>& existing) { return existing.expired(); });
    channels_.push_back(channel);
    return channel;
}

void PgRealtime::remove(const std::shared_ptr<RealtimeChannel>& channel)
{
    if (auto* ours = dynamic_cast<PgRealtimeChannel*>(channel.get()))
        ours->leave();
    std::erase_if(channels_, [&](const std::weak_ptr<PgRealtimeChannel>& existing) {
        const auto locked = existing.lock();
        return !locked || locked.get() == channel.get();
    });
}

// The strong references and the separate list let a channel's callback add, remove or release
// channels while a caller iterates.
std::vector<std::shared_ptr<PgRealtimeChannel>> PgRealtime::liveChannels()
{
    std::vector<std::shared_ptr<PgRealtimeChannel>> live;
    for (const std::weak_ptr<PgRealtimeChannel>& weak : channels_) {
        if (auto channel = weak.lock())
            live.push_back(std::move(channel));
    }
    return live;
}

// While Connecting, nothing needs doing: connect() answers every channel that is still joining
// when it ends.
void PgRealtime::join(PgRealtimeChannel* channel)
{
    if (state_ == State::Listening) {
        // Through the event loop, as a join over the network would answer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = weak_from_this(), channel] {
                const auto self = weak.lock();
                if (!self)
                    return;
                // The captured pointer is only compared, never dereferenced, because the channel
                // may be gone by the time the event loop gets here.
                for (const auto& live : self->liveChannels()) {
                    if (live.get() == channel)
                        live->joined();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    if (state_ == State::Idle)
        detach(connect(shared_from_this()));
}

QCoro::Task<void> PgRealtime::connect(std::shared_ptr<PgRealtime> self)
{
    // Set before the first suspension, so that a second join() does not open a second connection.
    self->state_ = State::Connecting;
    self->listenWanted_ = false;
    std::shared_ptr<PgConnection> connection;
    std::optional<BackendError> failure;
    try {
        connection = co_await PgConnection::open(self->environment_.address.conninfo, self->environment_.address.password,
                                                 self->environment_.connectTimeout);
        co_await listenOn(self, connection);
    } catch (const BackendError& error) {
        failure = error;
    }
    // Done on success and failure alike, or settled() would hang. The waiters resume through the
    // event loop, after state_ has left Connecting below.
    self->wakeListenWaiters();
    // SQLSTATE class 08 stands for connection failures. With another code the server did answer,
    // so nothing is reported about its reach.
    if (self->environment_.reachable && (!failure || failure->code.startsWith(u"08"_s)))
        self->environment_.reachable(!failure);
    if (failure) {
        self->state_ = State::Idle;
        // The time-out is recognised by the words of the message; rewording that message would
        // turn TimedOut into ChannelError here.
        const bool timedOut = failure->message().contains(u"did not answer"_s);
        for (const auto& channel : self->liveChannels()) {
            if (channel->state() == ChannelState::Joining)
                channel->fail(timedOut ? ChannelStatus::TimedOut : ChannelStatus::ChannelError, failure->message());
        }
        co_return;
    }
    self->connection_ = connection;
    self->state_ = State::Listening;
    // Weak, because this object owns the connection and the connection keeps the callbacks; a
    // strong reference would keep both alive for good.
    const std::weak_ptr<PgRealtime> weak = self;
    connection->watch(
        [weak](const QString& channel, const QByteArray& payload) {
            if (const auto realtime = weak.lock())
                realtime->onNotify(channel, payload);
        },
        [weak] {
            if (const auto realtime = weak.lock())
                realtime->onLost();
        });
    for (const auto& channel : self->liveChannels()) {
        if (channel->state() == ChannelState::Joining)
            channel->joined();
    }
    // The session changed while the connection was being made, perhaps after listenOn() had read
    // the token.
    if (self->listenWanted_)
        detach(listenAgain(self));
}

// Replaces what the connection listens to in one transaction. LISTEN and UNLISTEN take effect at
// COMMIT, so a failure half-way leaves the earlier channels in place and there is no gap between
// the old set and the new one.
QCoro::Task<void> PgRealtime::listenOn(std::shared_ptr<PgRealtime> self, std::shared_ptr<PgConnection> connection)
{
    const std::optional<QString> token = self->environment_.accessToken ? self->environment_.accessToken() : std::nullopt;
    co_await connection->exec(QByteArrayLiteral("BEGIN"));
    std::exception_ptr failure;
    try {
        co_await connection->exec(QByteArrayLiteral("UNLISTEN *"));
        // Without a session the parameter stays unset and goes out as SQL null, not as an empty
        // text.
        std::optional<QByteArray> tokenText;
        if (token)
            tokenText = token->toUtf8();
        PgParams params = pgParams(std::move(tokenText));
        co_await connection->exec(QByteArrayLiteral("SELECT r_status FROM lumrik_api.begin_request($1, NULL, NULL, NULL)"),
                                  std::move(params));
        const QByteArray listen = self->environment_.service ? QByteArrayLiteral("SELECT lumrik_api.listen_realtime_all()")
                                                             : QByteArrayLiteral("SELECT lumrik_api.listen_realtime()");
        co_await connection->exec(listen);
        // UNLISTEN * drops the barrier channel too; without this line the markers of settled()
        // would no longer arrive.
        const QByteArray listenBarrier = (u"LISTEN "_s + pgIdentifier(self->barrierChannel_)).toUtf8();
        co_await connection->exec(listenBarrier);
        co_await connection->exec(QByteArrayLiteral("COMMIT"));
    } catch (...) {
        // Kept for later because the ROLLBACK has to be awaited, which C++ does not allow inside a
        // catch handler.
        failure = std::current_exception();
    }
    if (failure) {
        if (!connection->isBroken())
            co_await connection->exec(QByteArrayLiteral("ROLLBACK"));
        std::rethrow_exception(failure);
    }
}

// Nothing to do when Idle: the next connect() asks for the token itself.
void PgRealtime::sessionChanged()
{
    if (state_ == State::Connecting) {
        listenWanted_ = true;
        return;
    }
    if (state_ == State::Listening)
        detach(listenAgain(shared_from_this()));
}

QCoro::Task<void> PgRealtime::listenAgain(std::shared_ptr<PgRealtime> self)
{
    // Only one run at a time, since two would mix their transactions on the same connection. A
    // later call leaves its wish in listenWanted_ for the run under way.
    if (self->relistening_) {
        self->listenWanted_ = true;
        co_return;
    }
    self->relistening_ = true;
    do {
        const std::shared_ptr<PgConnection> connection = self->connection_;
        // Lost meanwhile: the wish stays for the connection under way, which listens for the session it
        // finds and then looks at the wish again.
        if (!connection || self->state_ != State::Listening)
            break;
        // Cleared before the await, so that a change of session during listenOn() sets it again
        // and the loop takes another round with the new token.
        self->listenWanted_ = false;
        try {
            co_await listenOn(self, connection);
        } catch (const BackendError&) {
            // A broken connection reports itself as lost; the channels end there.
        }
    } while (self->listenWanted_);
    self->relistening_ = false;
    self->wakeListenWaiters();
}

void PgRealtime::wakeListenWaiters()
{
    for (const std::shared_ptr<Signal>& waiter : std::exchange(listenWaiters_, {}))
        waiter->fire();
}

void PgRealtime::onNotify(const QString& channel, const QByteArray& payload)
{
    // Queued rather than handled at once: drain() may be waiting for a row, and a later message
    // must not overtake the one before it.
    pending_.push_back(Pending{channel, payload});
    if (!draining_)
        detach(drain(shared_from_this()));
}

QCoro::Task<void> PgRealtime::drain(std::shared_ptr<PgRealtime> self)
{
    self->draining_ = true;
    while (!self->pending_.empty()) {
        const Pending next = std::move(self->pending_.front());
        self->pending_.pop_front();
        if (next.channel == self->barrierChannel_) {
            // The maximum keeps a late marker from moving the mark back after onLost() has raised
            // it; a payload that is not a number reads as 0 and releases nothing.
            self->passedBarrier_ = std::max(self->passedBarrier_, next.payload.toULongLong());
            self->releaseBarriers();
            continue;
        }
        std::optional<PgAnnouncedChange> announced;
        try {
            announced = parseAnnouncedChange(*self->environment_.catalogue, next.payload);
        } catch (const std::exception&) {
            // Anybody may notify on the public channel; a malformed message must not end the listening.
        }
        if (!announced)
            continue;
        const bool publicChannel = next.channel == QLatin1StringView(kPublicChannel);
        const TableDef* table = self->environment_.catalogue->table(announced->change.table);
        // A practice table's change never comes on the public channel (and a public table's never on a
        // practice's own).
        if (!table || table->practiceColumn().isEmpty() != publicChannel)
            continue;
        if (publicChannel) {
            if (announced->id.is_null())
                announced->id = idOf(announced->change.type == ChangeType::Delete ? announced->change.oldRow
                                                                                   : announced->change.newRow);
            if (announced->id.is_null())
                continue;
            // The row is looked up before a deletion on the public channel is passed on: if it
            // still exists, or the read fails, the message is dropped. When confirmed, the old row
            // is cut down to its id, the only value the read has borne out.
            if (announced->change.type == ChangeType::Delete) {
                std::optional<Row> still;
                try {
                    still = co_await self->environment_.readRow(announced->change.table, announced->id);
                } catch (const std::exception&) {
                    continue;
                }
                if (still)
                    continue;
                announced->change.oldRow = Row{{"id", announced->id}};
            } else {
                // Has the row a public message carried replaced by the listener's own read below.
                announced->needsRow = true;
            }
        }
        if (announced->needsRow) {
            std::optional<Row> row;
            try {
                row = co_await self->environment_.readRow(announced->change.table, announced->id);
            } catch (const std::exception&) {
                // Not readable now (or no row id at all): the next change of the row or the next load brings it.
            }
            // A row that is gone or cannot be read by now is passed over, without a change being
            // offered.
            if (!row)
                continue;
            announced->change.newRow = std::move(*row);
            if (const auto updated = announced->change.newRow.find("updated_at");
                updated != announced->change.newRow.end() && updated->is_string()) {
                if (const std::optional<DateTime> at = DateTime::tryParse(rowString(*updated)))
                    announced->change.atMicros = at->microsecondsSinceEpoch();
            }
        }
        self->offer(announced->change);
    }
    self->draining_ = false;
}

void PgRealtime::offer(const RowChange& change)
{
    for (const auto& channel : liveChannels())
        channel->offer(change);
}

void PgRealtime::onLost()
{
    // Not reported as unreachable: the server also ends the connection of a session that signs out. The
    // next join finds out.
    state_ = State::Idle;
    if (connection_)
        connection_->unwatch();
    connection_.reset();
    for (const auto& channel : liveChannels()) {
        if (channel->isListening())
            channel->fail(ChannelStatus::ChannelError, QStringLiteral("the connection to the practice server is lost"));
    }
    // Markers already sent can no longer arrive on this connection, so each of them counts as
    // passed. With lastBarrier_ 5 and passedBarrier_ 3, the waits for 4 and 5 end here instead of
    // hanging.
    passedBarrier_ = lastBarrier_;
    releaseBarriers();
}

void PgRealtime::releaseBarriers()
{
    // Numbers rise with each call of settled(), so one marker also releases the waits with lower
    // numbers.
    std::erase_if(barriers_, [this](const std::pair<quint64, std::shared_ptr<Signal>>& barrier) {
        if (barrier.first > passedBarrier_)
            return false;
        barrier.second->fire();
        return true;
    });
}

// Returns once the changes committed before the call have been through drain(). PostgreSQL
// delivers notifications in commit order, so a marker sent now arrives behind them. It also
// returns when nothing is listening or the connection is lost meanwhile, and throws when the
// marker cannot be sent.
QCoro::Task<void> PgRealtime::settled()
{
    const std::shared_ptr<PgRealtime> self = shared_from_this();
    // A connection under way or listening anew answers the marker only after it listens for the session
    // now; a marker sent in between could pass while a change waits on a channel about to be dropped.
    while (self->state_ == State::Connecting || self->relistening_) {
        auto listened = std::make_shared<Signal>();
        self->listenWaiters_.push_back(listened);
        co_await SignalAwaiter<Signal>{listened.get()};
    }
    if (self->state_ != State::Listening)
        co_return;
    const quint64 number = ++self->lastBarrier_;
    auto signal = std::make_shared<Signal>();
    // Entered before the marker is sent, since the notification may arrive before exec() has
    // returned.
    self->barriers_.emplace_back(number, signal);
    // An idle connection of the pool may have gone stale with a restarted server: the next one is tried.
    for (int attempt = 0;; ++attempt) {
        std::optional<BackendError> failure;
        try {
            PgPool::Lease lease = co_await PgPool::acquire(self->environment_.pool);
            PgParams params = pgParams(self->barrierChannel_.toUtf8(), QByteArray::number(number));
            co_await lease->exec(QByteArrayLiteral("SELECT pg_notify($1, $2)"), std::move(params));
        } catch (const BackendError& error) {
            failure = error;
        }
        if (!failure)
            break;
        if (failure->code != u"08006" || attempt >= 4) {
            // Nobody waits for this number any more; left in the list, it would keep isBusy()
            // true.
            std::erase_if(self->barriers_, [number](const auto& barrier) { return barrier.first == number; });
            throw *failure;
        }
    }
    co_await SignalAwaiter<Signal>{signal.get()};
}

// A barrier stays in its list until its marker has passed, so a settled() still waiting for one
// counts as busy too.
bool PgRealtime::isBusy() const
{
    return state_ == State::Connecting || relistening_ || draining_ || !pending_.empty() || !barriers_.empty();
}
