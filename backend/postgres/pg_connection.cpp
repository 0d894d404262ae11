/*
 * Runs libpq connections as coroutines on the Qt event loop. Opening first resolves host names,
 * then steps libpq's connect polling; a statement is sent, flushed and its results collected, and
 * the coroutine suspends in a shared socket wait where libpq would block. Between statements a
 * read notifier listens for notifications and for a lost server. A statement takes that listener
 * down and puts it back when it ends, so the two do not read the socket together. One connection
 * carries one coroutine statement at a time, tracked by busy_. Lost connections are reported with
 * SQLSTATE 08006, most failures to open with 08001.
 */
#include "backend/postgres/pg_connection.h"

#include <coroutine>
#include <utility>

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace {

// One wait for the socket: whichever of readiness and time-out comes first resumes the coroutine, through
// the event loop, so that the notifier that fired is not destroyed inside its own signal.
struct SocketWait {
    std::coroutine_handle<> waiter;
    bool fired = false;
    bool timedOut = false;

    void fire(bool byTimeout)
    {
        // The first event wins: a time-out that arrives while the resume is still queued must not
        // resume the coroutine a second time or turn readiness into a time-out.
        if (fired)
            return;
        fired = true;
        timedOut = byTimeout;
        // Without a waiter there is nothing to post: the awaiter then finds `fired` set in
        // await_ready and does not suspend at all.
        if (auto handle = std::exchange(waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

// Trivially destructible on purpose (see platform/async/async.h).
struct SocketWaitAwaiter {
    SocketWait* wait;
    bool await_ready() const noexcept { return wait->fired; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
    void await_resume() const noexcept {}
};

QString fieldOf(const PGresult* result, int field)
{
    const char* text = PQresultErrorField(result, field);
    return text ? QString::fromUtf8(text) : QString();
}

BackendError errorOf(const PGresult* result)
{
    // The texts are copied into QStrings, so the error outlives the result, which the caller may
    // clear right afterwards. The whole message stands in when the result carries no primary
    // field.
    QString message = fieldOf(result, PG_DIAG_MESSAGE_PRIMARY);
    if (message.isEmpty())
        message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    return BackendError(message, fieldOf(result, PG_DIAG_SQLSTATE), fieldOf(result, PG_DIAG_MESSAGE_DETAIL),
                        fieldOf(result, PG_DIAG_MESSAGE_HINT));
}

bool isFailure(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR || status == PGRES_FATAL_ERROR;
}

// Holds pointers into the QByteArrays of `params`, which must therefore outlive it. A null pointer
// means SQL NULL, while an empty array is sent as an empty text. Format 0 is text, for which the
// server goes by the terminating zero and not by the length.
struct ParamArrays {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    explicit ParamArrays(const PgParams& params)
    {
        for (const std::optional<QByteArray>& param : params) {
            values.push_back(param ? param->constData() : nullptr);
            lengths.push_back(param ? int(param->size()) : 0);
            formats.push_back(0);
        }
    }
};

struct HostLookupWait {
    SocketWait wait;
    QHostInfo info;
};

// The options libpq reads from a connection text, by keyword.
QHash<QByteArray, QByteArray> conninfoOptions(const QByteArray& conninfo)
{
    char* problem = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.constData(), &problem);
    if (!options) {
        // Copied before the message is freed in the next step.
        const QString reason = problem ? QString::fromUtf8(problem).trimmed() : QString();
        PQfreemem(problem);
        throw BackendError(u"the address of the practice server cannot be read: "_s + reason, u"08001"_s);
    }
    QHash<QByteArray, QByteArray> values;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        // Only options written in the text have a value here; libpq fills in neither its defaults
        // nor environment variables, which is why hostEntries asks for PGHOST itself.
        if (option->val)
            values.insert(QByteArray(option->keyword), QByteArray(option->val));
    }
    PQconninfoFree(options);
    return values;
}

QList<QByteArray> hostEntries(const QHash<QByteArray, QByteArray>& options)
{
    QByteArray hosts = options.value("host");
    if (hosts.isEmpty())
        hosts = qgetenv("PGHOST");
    // Empty entries stay in the list, so that host number i still matches port number i.
    return hosts.isEmpty() ? QList<QByteArray>() : hosts.split(',');
}

bool needsLookUp(const QByteArray& host)
{
    // Only real names need a look-up: an empty entry means libpq's default, a leading "/" a socket
    // directory, a leading "@" an abstract socket, and a numeric address parses as a QHostAddress.
    return !host.isEmpty() && !host.startsWith('/') && !host.startsWith('@')
           && QHostAddress(QString::fromUtf8(host)).isNull();
}

// The addresses of `name`, looked up on Qt's look-up threads; an empty list when there are none or the
// time ran out.
QCoro::Task<QList<QHostAddress>> lookUp(QString name, std::chrono::milliseconds timeout)
{
    HostLookupWait lookup;
    // Ties the callback to this coroutine: after a time-out the frame ends and destroys `context`,
    // and Qt then drops the late answer instead of writing into the dead `lookup`.
    QObject context;
    QHostInfo::lookupHost(name, &context, [&lookup](const QHostInfo& info) {
        lookup.info = info;
        lookup.wait.fire(false);
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&lookup] { lookup.wait.fire(true); });
    timer.start(timeout);
    co_await SocketWaitAwaiter{&lookup.wait};
    if (lookup.wait.timedOut || lookup.info.error() != QHostInfo::NoError)
        co_return QList<QHostAddress>();
    co_return lookup.info.addresses();
}

} // namespace

struct PgConnection::IdleWatch {
    std::unique_ptr<QSocketNotifier> notifier;
};

PgResult::PgResult(pg_result* result) : result_(result) {}

PgResult::~PgResult()
{
    if (result_)
        PQclear(result_);
}

// The source is left with a null result, so that exactly one object clears it.
PgResult::PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        if (result_)
            PQclear(result_);
        result_ = std::exchange(other.result_, nullptr);
    }
    return *this;
}

int PgResult::rows() const
{
    return result_ ? PQntuples(result_) : 0;
}

int PgResult::columns() const
{
    return result_ ? PQnfields(result_) : 0;
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(result_, row, column) != 0;
}

const char* PgResult::value(int row, int column) const
{
    return PQgetvalue(result_, row, column);
}

int PgResult::length(int row, int column) const
{
    return PQgetlength(result_, row, column);
}

QString PgResult::text(int row, int column) const
{
    // For SQL NULL libpq gives an empty value of length 0, so the text is empty too; only isNull
    // tells the two apart.
    return QString::fromUtf8(value(row, column), length(row, column));
}

QByteArray PgResult::bytes(int row, int column) const
{
    // Results are requested in text format, so a bytea column arrives in the server's escaped text
    // form and is not decoded here.
    return QByteArray(value(row, column), length(row, column));
}

qint64 PgResult::affectedRows() const
{
    // libpq gives the count as text, empty for a command that has none; that converts to 0.
    return result_ ? QByteArray(PQcmdTuples(result_)).toLongLong() : 0;
}

PgConnection::PgConnection(pg_conn* connection) : connection_(connection) {}

PgConnection::~PgConnection()
{
    // The notifier has to go before PQfinish closes the socket it watches.
    idleWatch_.reset();
    PQfinish(connection_);
}

BackendError PgConnection::connectionError(const QString& what) const
{
    const QString reason = QString::fromUtf8(PQerrorMessage(connection_)).trimmed();
    return BackendError(what + (reason.isEmpty() ? QString() : u": "_s + reason), u"08006"_s);
}

QCoro::Task<std::shared_ptr<PgConnection>> PgConnection::open(QByteArray conninfo, QByteArray password,
                                                              std::chrono::milliseconds timeout)
{
    // Later keywords win over what the connection text says; the session always speaks UTC and UTF-8.
    std::vector<const char*> keywords{"dbname", "client_encoding", "options", "application_name"};
    std::vector<const char*> values{conninfo.constData(), "UTF8", "-c TimeZone=UTC", "lumrik"};
    if (!password.isEmpty()) {
        keywords.push_back("password");
        values.push_back(password.constData());
    }
    // Taken before the look-ups, so the time they use is deducted from what is left for
    // connecting.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QHash<QString, QList<QHostAddress>> addresses;
    for (const QString& name : pgHostNamesToLookUp(conninfo)) {
        QCoro::Task<QList<QHostAddress>> looking = lookUp(name, timeout);
        const QList<QHostAddress> found = co_await looking;
        addresses.insert(name, found);
    }
    const std::optional<PgHostTargets> targets = pgHostTargets(conninfo, addresses);
    // The arrays hold bare pointers, so `targets` has to live until PQconnectStartParams has read
    // them. Without targets the host settings of the connection text stand.
    if (targets) {
        keywords.insert(keywords.end(), {"host", "hostaddr"});
        values.insert(values.end(), {targets->host.constData(), targets->hostaddr.constData()});
        if (targets->port) {
            keywords.push_back("port");
            values.push_back(targets->port->constData());
        }
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The final 1 lets libpq expand "dbname" as a whole connection text; with 0 it would be taken
    // for a plain database name.
    pg_conn* raw = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (!raw)
        throw BackendError(u"could not start a connection to the practice server"_s, u"08001"_s);
    // From here the object owns the connection, so each throw below also closes it.
    std::shared_ptr<PgConnection> connection(new PgConnection(raw));
    // connectionError carries 08006, the code of a lost connection; only its text is reused,
    // because a connection that never came up is reported as 08001.
    if (PQstatus(raw) == CONNECTION_BAD)
        throw BackendError(connection->connectionError(u"could not connect to the practice server"_s).message(), u"08001"_s);

    // libpq asks for the first wait to be for writing, as if PQconnectPoll had just returned that
    // state.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED)
            throw BackendError(connection->connectionError(u"could not connect to the practice server"_s).message(),
                               u"08001"_s);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        bool timedOut = left.count() <= 0;
        // The wait asks for the socket afresh each round, because libpq may open another one when
        // it moves on to the next address. Less than one millisecond left rounds down to 0 and
        // counts as timed out.
        if (!timedOut)
            co_await connection->waitForSocket(polling == PGRES_POLLING_WRITING, left, &timedOut);
        if (timedOut)
            throw BackendError(u"the practice server did not answer within %1 s"_s.arg(timeout.count() / 1000.0), u"08001"_s);
        polling = PQconnectPoll(raw);
    }
    if (PQsetnonblocking(raw, 1) != 0)
        throw connection->connectionError(u"could not switch the connection to non-blocking mode"_s);
    co_return connection;
}

QCoro::Task<void> PgConnection::waitForSocket(bool write, std::optional<std::chrono::milliseconds> timeout,
                                              bool* timedOut)
{
    SocketWait wait;
    QSocketNotifier notifier(qintptr(PQsocket(connection_)), write ? QSocketNotifier::Write : QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&wait, &notifier] {
        // The socket stays ready until libpq has dealt with it, and the resume is only queued;
        // left enabled, the notifier would keep firing in between.
        notifier.setEnabled(false);
        wait.fire(false);
    });
    QTimer timer;
    if (timeout) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&wait, &notifier] {
            notifier.setEnabled(false);
            wait.fire(true);
        });
        timer.start(*timeout);
    }
    co_await SocketWaitAwaiter{&wait};
    if (timedOut)
        *timedOut = wait.timedOut;
}

QCoro::Task<PgResult> PgConnection::exec(QByteArray sql, PgParams params)
{
    // `run` takes its arguments by value, so its coroutine frame owns the statement and the
    // parameters while it is suspended.
    return run(std::move(sql), std::move(params), false);
}

QCoro::Task<PgResult> PgConnection::execScript(QByteArray sql)
{
    // The simple query protocol accepts several statements in one text but no parameters; the
    // result handed back is that of the last one.
    return run(std::move(sql), {}, true);
}

QCoro::Task<PgResult> PgConnection::run(QByteArray sql, PgParams params, bool script)
{
    // Keeps the connection alive while the statement is suspended, even if its owner lets go.
    // Declared before `idle`, it is released after that guard has run.
    const std::shared_ptr<PgConnection> keep = shared_from_this();
    // Checked before the guard exists: a refused call must not clear the busy_ flag of the
    // statement that is running.
    if (busy_)
        throw StateError(u"a statement is already running on this connection"_s);
    if (isBroken())
        throw connectionError(u"the connection to the practice server is lost"_s);
    busy_ = true;
    stopIdleWatch();
    // Runs on return and on every throw below, so a failed statement also frees the connection and
    // hands listening back.
    struct Idle {
        PgConnection* connection;
        ~Idle()
        {
            connection->busy_ = false;
            connection->deliverNotifications();
            // A statement that found the connection gone reports it as the idle watch would: the watcher
            // otherwise believes it still hears.
            if (connection->isBroken())
                connection->reportLost();
            else
                connection->startIdleWatch();
        }
    } idle{this};

    PQsetnonblocking(connection_, 1);
    const ParamArrays arrays(params);
    const int sent = script ? PQsendQuery(connection_, sql.constData())
                            : PQsendQueryParams(connection_, sql.constData(), int(params.size()), nullptr,
                                                arrays.values.data(), arrays.lengths.data(), arrays.formats.data(), 0);
    if (!sent)
        throw connectionError(u"could not send the statement"_s);
    for (;;) {
        // 0 means everything is sent, 1 that some data still waits for the socket, and -1 a
        // failure.
        const int flushed = PQflush(connection_);
        if (flushed == 0)
            break;
        if (flushed < 0)
            throw connectionError(u"could not send the statement"_s);
        co_await waitForSocket(true, std::nullopt, nullptr);
        if (!PQconsumeInput(connection_))
            throw connectionError(u"the connection to the practice server is lost"_s);
    }

    PgResult last;
    std::optional<BackendError> failure;
    // Results are read until libpq returns null, even after a failure; otherwise the connection
    // would not accept the next statement. The first failure is kept, and each newer result
    // replaces `last`, which clears the older one.
    for (;;) {
        if (!PQconsumeInput(connection_))
            throw connectionError(u"the connection to the practice server is lost"_s);
        bool done = false;
        while (!PQisBusy(connection_)) {
            PGresult* result = PQgetResult(connection_);
            if (!result) {
                done = true;
                break;
            }
            if (isFailure(result) && !failure) {
                failure = errorOf(result);
                PQclear(result);
            } else {
                last = PgResult(result);
            }
        }
        if (done)
            break;
        co_await waitForSocket(false, std::nullopt, nullptr);
    }
    if (failure) {
        // If the connection went down with the statement, the server's own code gives way to
        // 08006, so that callers recognise the loss by its code.
        if (isBroken())
            throw BackendError(failure->message(), u"08006"_s);
        throw *failure;
    }
    co_return last;
}

PgResult PgConnection::execBlocking(const QByteArray& sql, const PgParams& params)
{
    if (isBroken())
        throw connectionError(u"the connection to the practice server is lost"_s);
    PQsetnonblocking(connection_, 0);
    const ParamArrays arrays(params);
    PGresult* raw = PQexecParams(connection_, sql.constData(), int(params.size()), nullptr, arrays.values.data(),
                                 arrays.lengths.data(), arrays.formats.data(), 0);
    PQsetnonblocking(connection_, 1);
    if (!raw)
        throw connectionError(u"the connection to the practice server is lost"_s);
    PgResult result(raw);
    if (isFailure(raw)) {
        BackendError error = errorOf(raw);
        if (isBroken())
            error.code = u"08006"_s;
        throw error;
    }
    return result;
}

bool PgConnection::isBroken() const
{
    return PQstatus(connection_) != CONNECTION_OK;
}

bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(connection_);
    // A failed transaction still counts, since it has to be rolled back, and so does a statement
    // in progress, even one outside a transaction block.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

QByteArray PgConnection::scramVerifier(const QByteArray& password, const QByteArray& role) const
{
    // libpq derives the verifier only with a connection at hand; the algorithm is named, so it asks the
    // server nothing.
    char* verifier = PQencryptPasswordConn(connection_, password.constData(), role.constData(), "scram-sha-256");
    if (!verifier)
        throw BackendError(u"cannot derive the password verifier: "_s + QString::fromUtf8(PQerrorMessage(connection_)).trimmed(),
                           u"XX000"_s);
    const QByteArray text(verifier);
    PQfreemem(verifier);
    return text;
}

void PgConnection::watch(Notify onNotify, std::function<void()> onLost)
{
    onNotify_ = std::move(onNotify);
    onLost_ = std::move(onLost);
    // While a statement runs, its guard does both steps at the end. Notifications already in libpq
    // go out first: they were read from the socket before and would not make the notifier fire.
    if (!busy_) {
        deliverNotifications();
        startIdleWatch();
    }
}

void PgConnection::unwatch()
{
    onNotify_ = {};
    onLost_ = {};
    stopIdleWatch();
}

void PgConnection::startIdleWatch()
{
    if (!onNotify_ || idleWatch_ || isBroken())
        return;
    idleWatch_ = std::make_unique<IdleWatch>();
    idleWatch_->notifier = std::make_unique<QSocketNotifier>(qintptr(PQsocket(connection_)), QSocketNotifier::Read);
    QObject::connect(idleWatch_->notifier.get(), &QSocketNotifier::activated, idleWatch_->notifier.get(),
                     [this] { onIdleReadable(); });
}

void PgConnection::stopIdleWatch()
{
    idleWatch_.reset();
}

void PgConnection::onIdleReadable()
{
    // The listener may drop its reference when called; this one keeps the object alive until the
    // method returns.
    const std::shared_ptr<PgConnection> keep = shared_from_this();
    if (!PQconsumeInput(connection_) || isBroken()) {
        // A closed socket stays readable, so the notifier would fire again and again until the
        // queued report runs.
        idleWatch_->notifier->setEnabled(false);
        reportLost();
        return;
    }
    deliverNotifications();
}

void PgConnection::reportLost()
{
    if (!onLost_)
        return;
    // Not from inside a notifier's signal or a statement: the owner may drop this connection when told.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            // A weak reference, so the queued report does not prolong the connection's life; if it
            // is gone by then, nobody is told.
            const std::shared_ptr<PgConnection> connection = weak.lock();
            if (!connection)
                return;
            connection->stopIdleWatch();
            // Taken out before the call, so one watch reports the loss at most once, even when
            // several reports are queued.
            if (auto onLost = std::exchange(connection->onLost_, {}))
                onLost();
        },
        Qt::QueuedConnection);
}

void PgConnection::deliverNotifications()
{
    // Without a listener they stay queued in libpq until one is set.
    if (!onNotify_)
        return;
    while (PGnotify* notify = PQnotifies(connection_)) {
        const QString channel = QString::fromUtf8(notify->relname);
        const QByteArray payload(notify->extra);
        PQfreemem(notify);
        // Checked each time, because an earlier call may have ended the watch; what is still
        // queued is then taken off and dropped.
        if (onNotify_)
            onNotify_(channel, payload);
    }
}

QString pgIdentifier(const QString& name)
{
    // A quote inside the name is doubled: a"b becomes "a""b".
    QString escaped = name;
    escaped.replace(u'"', u"\"\""_s);
    return u'"' + escaped + u'"';
}

QString pgLiteral(const QString& text)
{
    // it's becomes 'it''s'. A backslash stays as it is, which a server takes literally with
    // standard_conforming_strings on, its default.
    QString escaped = text;
    escaped.replace(u'\'', u"''"_s);
    return u'\'' + escaped + u'\'';
}

QStringList pgHostNamesToLookUp(const QByteArray& conninfo)
{
    const QHash<QByteArray, QByteArray> options = conninfoOptions(conninfo);
    QStringList names;
    // With "hostaddr" given, libpq connects by it and needs no names resolved.
    if (!options.value("hostaddr").isEmpty())
        return names;
    for (const QByteArray& host : hostEntries(options)) {
        if (needsLookUp(host) && !names.contains(QString::fromUtf8(host)))
            names << QString::fromUtf8(host);
    }
    return names;
}

std::optional<PgHostTargets> pgHostTargets(const QByteArray& conninfo, const QHash<QString, QList<QHostAddress>>& addresses)
{
    const QHash<QByteArray, QByteArray> options = conninfoOptions(conninfo);
    if (!options.value("hostaddr").isEmpty())
        return std::nullopt;
    const QList<QByteArray> hosts = hostEntries(options);
    const QList<QByteArray> ports = options.value("port").split(',');
    // A single port applies to all hosts and can stay in the connection text; only a list matching
    // several hosts has to grow along with them.
    const bool portPerHost = hosts.size() > 1 && ports.size() == hosts.size();
    QList<QByteArray> host;
    QList<QByteArray> hostaddr;
    QList<QByteArray> port;
    bool lookedUp = false;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QByteArray& entry = hosts[i];
        if (!needsLookUp(entry)) {
            host << entry;
            // An empty address makes libpq use the host entry itself; the place must still be
            // filled, because both lists need the same length.
            hostaddr << QByteArray();
            port << (portPerHost ? ports[i] : QByteArray());
            continue;
        }
        // A look-up that timed out also left an empty list, so either way the attempt ends here.
        const QList<QHostAddress> found = addresses.value(QString::fromUtf8(entry));
        if (found.isEmpty())
            throw BackendError(u"the address of the practice server \"%1\" cannot be found"_s.arg(QString::fromUtf8(entry)),
                               u"08001"_s);
        lookedUp = true;
        // One entry per address, so libpq tries them in turn. Hosts "db1,/run/pg" with ports
        // "5432,5433", where db1 has addresses A and B, become hosts "db1,db1,/run/pg", addresses
        // "A,B," and ports "5432,5432,5433". The name stays beside its address because libpq
        // checks the server certificate against it.
        for (const QHostAddress& address : found) {
            host << entry;
            hostaddr << address.toString().toLatin1();
            port << (portPerHost ? ports[i] : QByteArray());
        }
    }
    if (!lookedUp)
        return std::nullopt;
    PgHostTargets targets{host.join(','), hostaddr.join(','), std::nullopt};
    if (portPerHost)
        targets.port = port.join(',');
    return targets;
}
