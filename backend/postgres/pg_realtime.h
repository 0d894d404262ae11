#pragma once

// Realtime for one client of the practice server: one connection that LISTENs on the channels of the
// session's practices. The database names those channels at random per practice and makes the connection
// listen through a function, so the names never reach a client; triggers NOTIFY each committed row change
// there (pg_schema.h). Notifications arrive in commit order; each is turned into a change event and offered
// to every channel of the client in that order. A row too large for a notification is read back under the
// client's own session before it is offered, and the changes behind it wait for it.
//
// A channel joins once the connection listens (SUBSCRIBED), fails with CHANNEL_ERROR (TIMED_OUT when the
// server did not answer in time) when it cannot, and a lost connection ends every joined channel with
// CHANNEL_ERROR; the next subscribe connects anew. When the session changes, the connection listens again
// for the new session's practices.

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "backend/backend_catalogue.h"
#include "backend/postgres/pg_pool.h"
#include "backend/queued_realtime_channel.h"

class PgRealtime;

class PgRealtimeChannel final : public QueuedRealtimeChannel {
public:
    PgRealtimeChannel(QString name, std::weak_ptr<PgRealtime> realtime);

protected:
    void join() override;

private:
    std::weak_ptr<PgRealtime> realtime_;
};

class PgRealtime : public std::enable_shared_from_this<PgRealtime> {
public:
    struct Environment {
        PgServerAddress address;
        std::chrono::milliseconds connectTimeout{10'000};
        bool service = false; // listens on every practice's channel
        std::shared_ptr<const BackendCatalogue> catalogue;
        // Sends the notification that marks a point in the commit order (realtimeSettled).
        std::shared_ptr<PgPool> pool;
        // The session's access token now; none while signed out.
        std::function<std::optional<QString>()> accessToken;
        // Reads a row by id as the client's session may see it; none when it may not (or it is gone).
        std::function<QCoro::Task<std::optional<Row>>(QString table, Row id)> readRow;
        // Told whether the server could be reached, each time the connection is made, fails or is lost.
        std::function<void(bool)> reachable;
    };

    explicit PgRealtime(Environment environment);
    ~PgRealtime();

    std::shared_ptr<RealtimeChannel> channel(const QString& name);
    void remove(const std::shared_ptr<RealtimeChannel>& channel);
    // The session changed: listen for the new one's practices.
    void sessionChanged();
    QCoro::Task<void> settled();
    bool isBusy() const;

private:
    friend class PgRealtimeChannel;
    enum class State { Idle, Connecting, Listening };
    struct Pending {
        QString channel;
        QByteArray payload;
    };
    struct Signal {
        std::coroutine_handle<> waiter;
        bool fired = false;
        void fire();
    };

    void join(PgRealtimeChannel* channel);
    static QCoro::Task<void> connect(std::shared_ptr<PgRealtime> self);
    static QCoro::Task<void> listenAgain(std::shared_ptr<PgRealtime> self);
    static QCoro::Task<void> listenOn(std::shared_ptr<PgRealtime> self, std::shared_ptr<PgConnection> connection);
    static QCoro::Task<void> drain(std::shared_ptr<PgRealtime> self);
    void onNotify(const QString& channel, const QByteArray& payload);
    void onLost();
    void offer(const RowChange& change);
    void releaseBarriers();
    void wakeListenWaiters();
    std::vector<std::shared_ptr<PgRealtimeChannel>> liveChannels();

    Environment environment_;
    State state_ = State::Idle;
    std::shared_ptr<PgConnection> connection_;
    QString barrierChannel_;
    bool listenWanted_ = false;
    bool relistening_ = false;
    std::vector<std::weak_ptr<PgRealtimeChannel>> channels_;
    std::deque<Pending> pending_;
    bool draining_ = false;
    quint64 lastBarrier_ = 0;
    quint64 passedBarrier_ = 0;
    std::vector<std::pair<quint64, std::shared_ptr<Signal>>> barriers_;
    // Waiting for a connection or a new listen to end.
    std::vector<std::shared_ptr<Signal>> listenWaiters_;
};

// A notification of the practice server as a row change; none for one that is not a change, or a table the
// catalogue does not know. `needsRow`: the row did not fit and must be read by id.
struct PgAnnouncedChange {
    RowChange change;
    bool needsRow = false;
    Row id;
};
std::optional<PgAnnouncedChange> parseAnnouncedChange(const BackendCatalogue& catalogue, const QByteArray& payload);
