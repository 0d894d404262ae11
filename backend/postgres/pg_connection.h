#pragma once

// One libpq connection to the practice server. On the event loop it runs statements with libpq's
// asynchronous calls, resuming the awaiting coroutine when the socket is ready (a QSocketNotifier made for
// each wait), so no statement blocks the UI thread. A worker thread may instead run statements blocking
// (execBlocking) while it holds the connection alone; the pool hands a connection to one user at a time.
//
// Every statement is sent with its values as bound text parameters; SQL text never carries a value.
// Failures arrive as BackendError with the server's SQLSTATE as code and its detail and hint; a broken
// connection as code "08006".

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include "platform/errors/errors.h"

struct pg_conn;
struct pg_result;

// Text values of the parameters $1, $2, ...; nothing for SQL null.
using PgParams = std::vector<std::optional<QByteArray>>;

// The parameters as a function call rather than a braced list: g++ 12 cannot keep the array behind an
// initializer list alive across a co_await in the same expression.
template<class... Values>
PgParams pgParams(Values&&... values)
{
    PgParams params;
    params.reserve(sizeof...(values));
    (params.emplace_back(std::forward<Values>(values)), ...);
    return params;
}

// A statement's answer (rows in text form).
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    const char* value(int row, int column) const;
    int length(int row, int column) const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    // Rows a write touched ("INSERT 0 5" -> 5).
    qint64 affectedRows() const;

private:
    pg_result* result_ = nullptr;
};

class PgConnection : public std::enable_shared_from_this<PgConnection> {
public:
    using Notify = std::function<void(const QString& channel, const QByteArray& payload)>;

    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Opens a connection without blocking: BackendError "08001" when the server cannot be reached within
    // `timeout` or refuses the connection. `password` goes to libpq only, never into a text.
    static QCoro::Task<std::shared_ptr<PgConnection>> open(QByteArray conninfo, QByteArray password,
                                                           std::chrono::milliseconds timeout);

    QCoro::Task<PgResult> exec(QByteArray sql, PgParams params = {});
    // Several statements in one text, without parameters (the schema set-up); answers the last result.
    QCoro::Task<PgResult> execScript(QByteArray sql);
    // The same, blocking the calling thread; for a worker that holds the connection alone.
    PgResult execBlocking(const QByteArray& sql, const PgParams& params = {});

    bool isBroken() const;
    // Whether the server saw a transaction begin that is not over yet.
    bool inTransaction() const;
    // The SCRAM-SHA-256 verifier of `password` for `role`, derived here: the clear password never reaches
    // the server.
    QByteArray scramVerifier(const QByteArray& password, const QByteArray& role) const;

    // While the connection is idle, hands every notification it receives to `onNotify` and reports a lost
    // connection once through `onLost`, also when a statement is the first to find it gone. Notifications
    // that arrive with a statement's answer are handed on after it.
    void watch(Notify onNotify, std::function<void()> onLost);
    void unwatch();

private:
    explicit PgConnection(pg_conn* connection);
    QCoro::Task<PgResult> run(QByteArray sql, PgParams params, bool script);
    QCoro::Task<void> waitForSocket(bool write, std::optional<std::chrono::milliseconds> timeout, bool* timedOut);
    void deliverNotifications();
    void startIdleWatch();
    void stopIdleWatch();
    void onIdleReadable();
    void reportLost();
    BackendError connectionError(const QString& what) const;

    pg_conn* connection_;
    bool busy_ = false;
    Notify onNotify_;
    std::function<void()> onLost_;
    struct IdleWatch;
    std::unique_ptr<IdleWatch> idleWatch_;
};

// libpq looks host names up itself, blocking the thread that connects; the connection therefore looks them
// up first, off the event loop, and gives libpq their addresses (hostaddr) beside the names (host), which it
// still uses for TLS and the password file. A name with several addresses becomes one target per address,
// tried in order as libpq tries a name's addresses.
struct PgHostTargets {
    QByteArray host;
    QByteArray hostaddr;
    std::optional<QByteArray> port; // set when the port list has one entry per host and was widened with it
};
// The host names in the connection text (or PGHOST) that need a look-up: not socket folders, not addresses,
// and nothing when the text gives hostaddr itself. BackendError "08001" for a text libpq cannot read.
QStringList pgHostNamesToLookUp(const QByteArray& conninfo);
// The targets for the connection text with each name's addresses; none when no name needed a look-up.
// BackendError "08001" for a name without an address.
std::optional<PgHostTargets> pgHostTargets(const QByteArray& conninfo, const QHash<QString, QList<QHostAddress>>& addresses);

// libpq's text for a value that is quoted as an identifier ("room" -> "\"room\"").
QString pgIdentifier(const QString& name);
// A text as an SQL string literal ("it's" -> "'it''s'"), for names the catalogue and the program give.
QString pgLiteral(const QString& text);
