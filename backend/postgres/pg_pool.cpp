/*
 * Lends connections to coroutines and suspends those that find none free. acquire() takes an idle
 * connection first, opens a new one while open_ is below size_, and otherwise queues a Waiter; the
 * Lease's destructor hands the connection to giveBack(), which wakes one waiter to go round the
 * loop again. The counts and queues have no lock, and waiters resume on the application object's
 * thread, so the pool belongs to that thread.
 */
#include "backend/postgres/pg_pool.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 firstBackOffMicros = 500'000;
constexpr qint64 longestBackOffMicros = 30'000'000;

} // namespace

struct PgPool::Waiter {
    std::coroutine_handle<> handle;
    bool woken = false;

    void wake()
    {
        // Waking twice has no effect; a wake that comes before the coroutine suspends is kept in
        // `woken`, and await_ready() then skips the suspension.
        if (woken)
            return;
        woken = true;
        // Resumed through the event loop, so a waiter does not run inside the lease destructor
        // that woke it.
        if (auto resumed = std::exchange(handle, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [resumed] { resumed.resume(); }, Qt::QueuedConnection);
    }
};

namespace {

// Trivially destructible on purpose (see platform/async/async.h).
template<class W>
struct WaiterAwaiter {
    W* waiter;
    bool await_ready() const noexcept { return waiter->woken; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
    void await_resume() const noexcept {}
};

} // namespace

PgPool::Lease::Lease(std::shared_ptr<PgPool> pool, std::shared_ptr<PgConnection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection))
{
}

PgPool::Lease::~Lease()
{
    // A moved-from lease has a null pool_, so a connection is given back once however often its
    // lease moved.
    if (pool_)
        pool_->giveBack(std::move(connection_));
}

// At least one slot: with none, acquire() would wait with no lease to wake it.
PgPool::PgPool(PgServerAddress address, int size, const Clock& clock, std::chrono::milliseconds connectTimeout)
    : address_(std::move(address)), size_(std::max(1, size)), clock_(clock), connectTimeout_(connectTimeout)
{
}

QCoro::Task<PgPool::Lease> PgPool::acquire(std::shared_ptr<PgPool> pool)
{
    for (;;) {
        while (!pool->idle_.empty()) {
            std::shared_ptr<PgConnection> connection = std::move(pool->idle_.front());
            pool->idle_.pop_front();
            if (!connection->isBroken())
                co_return Lease(pool, std::move(connection));
            --pool->open_;
        }
        if (pool->open_ < pool->size_) {
            if (pool->lastFailure_ && pool->clock_.nowMicros() < pool->retryAtMicros_)
                throw *pool->lastFailure_;
            // The slot is counted before the suspension, so that requests arriving meanwhile
            // cannot open more than size_ connections.
            ++pool->open_;
            std::shared_ptr<PgConnection> connection;
            std::optional<BackendError> failure;
            try {
                connection = co_await PgConnection::open(pool->address_.conninfo, pool->address_.password,
                                                         pool->connectTimeout_);
            } catch (const BackendError& error) {
                failure = error;
            }
            if (failure) {
                --pool->open_;
                ++pool->failures_;
                // The first failure waits 500'000 µs, the second 1'000'000; the seventh would give
                // 32'000'000 and is cut to 30'000'000. The shift stops at 8, so many failures
                // cannot overflow it.
                const qint64 backOff = std::min(longestBackOffMicros, firstBackOffMicros << std::min(pool->failures_ - 1, 8));
                pool->retryAtMicros_ = pool->clock_.nowMicros() + backOff;
                pool->lastFailure_ = failure;
                pool->wakeOne();
                throw *failure;
            }
            pool->failures_ = 0;
            pool->lastFailure_.reset();
            co_return Lease(pool, std::move(connection));
        }
        auto waiter = std::make_shared<Waiter>();
        pool->waiters_.push_back(waiter);
        // Being woken reserves nothing: another request may take the connection first, and the
        // loop then queues this one again.
        co_await WaiterAwaiter<Waiter>{waiter.get()};
    }
}

void PgPool::giveBack(std::shared_ptr<PgConnection> connection)
{
    if (!connection)
        return;
    // A connection left inside a transaction (a request that ended half-way) is not reused.
    if (connection->isBroken() || connection->inTransaction())
        --open_;
    else
        idle_.push_back(std::move(connection));
    wakeOne();
}

void PgPool::wakeOne()
{
    while (!waiters_.empty()) {
        const std::shared_ptr<Waiter> waiter = std::move(waiters_.front());
        waiters_.pop_front();
        if (!waiter->woken) {
            waiter->wake();
            return;
        }
    }
}

void PgPool::reset()
{
    // Leased connections and those being opened stay counted: with open_ 5 and 2 idle, 3 remain.
    open_ -= int(idle_.size());
    idle_.clear();
    failures_ = 0;
    retryAtMicros_ = 0;
    lastFailure_.reset();
}
