#pragma once

// A small pool of connections to the practice server. A request leases one connection for its whole
// transaction; when all are leased, it waits for the next one given back. A connection that broke is
// dropped and a new one opened on demand. After a failed attempt to connect, further attempts wait with
// growing back-off (0.5 s doubling up to 30 s): meanwhile requests fail at once with the last error
// instead of piling up on an unreachable server.

#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>

#include "backend/postgres/pg_connection.h"
#include "platform/time/clock.h"

struct PgServerAddress {
    QByteArray conninfo; // libpq connection text or postgresql:// URI, without the password
    QByteArray password; // empty: libpq finds it itself (password file, peer or trust authentication)
};

class PgPool : public std::enable_shared_from_this<PgPool> {
public:
    // A leased connection, given back when the lease ends. A lease whose statement failed because the
    // connection broke gives back nothing.
    class Lease {
    public:
        Lease(std::shared_ptr<PgPool> pool, std::shared_ptr<PgConnection> connection);
        ~Lease();
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;

        PgConnection& operator*() const { return *connection_; }
        PgConnection* operator->() const { return connection_.get(); }
        const std::shared_ptr<PgConnection>& connection() const { return connection_; }

    private:
        std::shared_ptr<PgPool> pool_;
        std::shared_ptr<PgConnection> connection_;
    };

    PgPool(PgServerAddress address, int size, const Clock& clock,
           std::chrono::milliseconds connectTimeout = std::chrono::seconds(10));

    static QCoro::Task<Lease> acquire(std::shared_ptr<PgPool> pool);
    // Drops every idle connection (the next request opens a new one) and forgets the back-off.
    void reset();

    const PgServerAddress& address() const { return address_; }
    std::chrono::milliseconds connectTimeout() const { return connectTimeout_; }
    int leased() const { return open_ - int(idle_.size()); }

private:
    struct Waiter;
    void giveBack(std::shared_ptr<PgConnection> connection);
    void wakeOne();

    PgServerAddress address_;
    int size_;
    const Clock& clock_;
    std::chrono::milliseconds connectTimeout_;
    int open_ = 0; // leased, idle and being opened
    std::deque<std::shared_ptr<PgConnection>> idle_;
    std::deque<std::shared_ptr<Waiter>> waiters_;
    int failures_ = 0;
    qint64 retryAtMicros_ = 0;
    std::optional<BackendError> lastFailure_;
};
