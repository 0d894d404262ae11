/*
 * Takes a request from its caller to SQLite and on to the realtime channels. callerFor() turns a
 * client's token into the identity that the table store and storage check against. Table writes,
 * function calls and service work then share one path: stamp() fixes the instant, inTransaction()
 * runs the work while it fills a local RowChanges, and publish() offers those changes. Because
 * publish() comes after inTransaction() has returned, an exception on the way leaves the listeners
 * with nothing to see. The constructor has to finish before the first request, since it creates
 * the schemas and registers the server functions.
 */
#include "backend/local_backend_engine.h"

#include <algorithm>
#include <map>

#include "backend/access_functions.h"
#include "backend/default_treatment_catalogue.h"
#include "backend/local_realtime_channel.h"
#include "platform/async/timeout_error.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// An answer outside 2xx, carried out of the transaction so that it rolls back.
struct RefusedAnswer {
    FunctionResponse response;
};

// An explicit folder wins even over an in-memory database. Without one, "/data/app.db" gives
// "/data/app.db.storage", and an in-memory database gets a temporary folder. QTemporaryDir deletes
// its folder when destroyed, so the caller must keep `temporary` for as long as the returned path
// is in use.
QString storageRootFor(const LocalBackendOptions& options, std::unique_ptr<QTemporaryDir>& temporary)
{
    if (!options.storageDirectory.isEmpty())
        return options.storageDirectory;
    if (options.databasePath.isEmpty() || options.databasePath == u":memory:") {
        temporary = std::make_unique<QTemporaryDir>();
        if (!temporary->isValid())
            throw StateError(u"cannot create a temporary storage folder"_s);
        return temporary->path();
    }
    return options.databasePath + u".storage"_s;
}

} // namespace

// Only the names are folded; "X-Client: Abc" becomes "x-client: Abc". The result is a new map and
// the argument stays as it was.
BackendHeaders normalisedHeaders(const BackendHeaders& headers)
{
    BackendHeaders lower;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        lower.insert(it.key().toLower(), it.value());
    return lower;
}

// Members are built in the order the class declares them, not in the order written here. The two
// callbacks given to tables_ read auth_ and channels_, which do not exist yet at that point, so
// they may run only after construction. temporaryStorage_ must stay declared before storage_,
// because storageRootFor() assigns to it while storage_ is being initialised.
LocalBackendEngine::LocalBackendEngine(LocalBackendOptions options)
    : options_(std::move(options)),
      db_(options_.databasePath.isEmpty() ? u":memory:"_s : options_.databasePath),
      tables_(db_, options_.catalogue, [this](const QString& userId) { return auth_.hasUser(userId); },
              [this] {
                  // A change reaches only listening channels (see publish()).
                  return std::any_of(channels_.begin(), channels_.end(), [](const auto& weak) {
                      const std::shared_ptr<LocalRealtimeChannel> channel = weak.lock();
                      return channel && channel->isListening();
                  });
              }),
      auth_(db_, *options_.clock, options_.auth),
      storage_(db_, *options_.clock, storageRootFor(options_, temporaryStorage_), options_.urlBase),
      controls_(*this)
{
    db_.exec(u"PRAGMA journal_mode = WAL"_s);
    db_.exec(u"PRAGMA synchronous = NORMAL"_s);
    // The functions capture `this` and reach the accounts through logins_. That works because
    // functions_ belongs to the engine and the engine can be neither copied nor moved.
    functions_.addServerFunction(u"delete_own_account"_s, [this](FunctionContext& context, const Row& body) {
        return deleteOwnAccount(context, body, logins_);
    });
    functions_.addServerFunction(u"invite_user_to_office"_s, [this](FunctionContext& context, const Row& body) {
        return inviteUserToOffice(context, body, logins_);
    });
    functions_.addServerFunction(u"delete_office_user"_s, [this](FunctionContext& context, const Row& body) {
        return deleteOfficeUser(context, body, logins_);
    });
    // SQLite rolls back table creation like any other write, so a start that fails halfway leaves
    // no partial schema. The default treatments come last because they need the tables.
    inTransaction(db_, [this] {
        tables_.createSchema();
        auth_.createSchema();
        storage_.createSchema();
        db_.exec(u"CREATE TABLE IF NOT EXISTS \"_client_state\" (\"name\" TEXT PRIMARY KEY, \"session_id\" INTEGER)"_s);
        // Not stamp(): the first request of a client keeps the clock's own time as its stamp.
        fillDefaultTreatmentsOnFirstStart(tables_, clock().nowMicros());
    });
}

LocalBackendEngine::~LocalBackendEngine() = default;

// The engine is taken by value so that the coroutine holds it alive while it waits; a reference
// could dangle after the delay. The checks at the end run after the wait, so a failure set by the
// controls also arrives late.
QCoro::Task<void> LocalBackendEngine::admit(std::shared_ptr<LocalBackendEngine> engine, LoggedRequest request)
{
    // The time is read before the delay, so the log shows when a request arrived, not when it ran.
    request.atMicros = engine->clock().nowMicros();
    const LocalBackendControls::Admission admission = engine->controls_.admit(std::move(request));
    // Without a delay there is no suspension, and the request goes straight on.
    if (admission.delay.count() > 0)
        co_await engine->scheduler().delay(admission.delay);
    // The delay has already passed here: a timed-out admission with a delay of 5000 waits that
    // long and then reports 5000 ms.
    if (admission.timedOut)
        throw TimeoutError(u"timed out after %1 ms"_s.arg(admission.delay.count()));
    if (admission.error)
        throw *admission.error;
}

// A service context wins over a token and yields no user. With neither, the caller is anonymous
// and carries only its headers. The offices are looked up on each call, so a changed membership
// counts from the next request without a new token.
Caller LocalBackendEngine::callerFor(const CallContext& context)
{
    Caller caller;
    caller.headers = context.headers;
    if (context.service) {
        caller.service = true;
        return caller;
    }
    if (context.accessToken) {
        const LocalAuth::Resolved who = auth_.resolve(*context.accessToken);
        caller.userId = who.userId;
        caller.email = who.email;
        caller.officeIds = tables_.officesOf(who.userId);
    }
    return caller;
}

// Two writes in the same microsecond, or a clock that is set back, still get rising values: after
// 1000, a clock reading of 1000 or 990 gives 1001, while 5000 gives 5000. The order holds for the
// life of one engine, as lastStamp_ starts at 0.
qint64 LocalBackendEngine::stamp()
{
    lastStamp_ = std::max(clock().nowMicros(), lastStamp_ + 1);
    return lastStamp_;
}

TableResult LocalBackendEngine::executeTable(const Caller& caller, const TableRequest& request)
{
    RowChanges changes;
    // A read takes the plain clock time, so it does not advance lastStamp_, and it needs neither a
    // transaction nor publish().
    if (request.method == TableMethod::Select)
        return tables_.execute(caller, request, clock().nowMicros(), changes);
    const qint64 now = stamp();
    TableResult result = inTransaction(db_, [&] { return tables_.execute(caller, request, now, changes); });
    publish(changes);
    return result;
}

// Errors leave this method as exceptions, unlike in callServerFunction(), which turns them into
// answers. An unknown name is refused before a stamp is taken or a transaction opened.
Row LocalBackendEngine::callDatabaseFunction(const Caller& caller, const QString& name, const Row& params)
{
    const DatabaseFunction* function = functions_.databaseFunction(name);
    if (!function)
        throw BackendError(u"Could not find the function public.%1 in the schema cache"_s.arg(name.left(80)),
                           u"PGRST202"_s);
    RowChanges changes;
    const qint64 now = stamp();
    Row result = inTransaction(db_, [&] {
        FunctionContext context(caller, tables_, now, changes, &storage_);
        return (*function)(context, params);
    });
    publish(changes);
    return result;
}

// An unknown name is answered with 404 instead of an exception, so the caller handles it like any
// other function answer.
FunctionResponse LocalBackendEngine::callServerFunction(const Caller& caller, const QString& name, const Row& body)
{
    const ServerFunction* function = functions_.serverFunction(name);
    if (!function)
        return FunctionResponse{404, Row{{"ok", false}, {"error", u"Die Funktion \"%1\" gibt es nicht."_s.arg(name.left(80)).toStdString()}}};
    return callInTransaction(caller, name, [&](FunctionContext& context) { return (*function)(context, body); });
}

// Each outcome ends in a FunctionResponse. A 204 commits and is published; a 403 from `work` is
// thrown as RefusedAnswer, which undoes the writes, and then returned unchanged. A BackendError
// becomes 400 with its message and code, and another std::exception becomes 500. The handlers
// return before publish(), so changes collected up to the failure are dropped.
FunctionResponse LocalBackendEngine::callInTransaction(const Caller& caller, const QString& name,
                                                       const std::function<FunctionResponse(FunctionContext&)>& work)
{
    RowChanges changes;
    const qint64 now = stamp();
    FunctionResponse response;
    try {
        response = inTransaction(db_, [&] {
            FunctionContext context(caller, tables_, now, changes, &storage_);
            FunctionResponse answer = work(context);
            if (answer.status < 200 || answer.status >= 300)
                throw RefusedAnswer{answer}; // a refusal writes nothing
            return answer;
        });
    } catch (const RefusedAnswer& refused) {
        return refused.response;
    } catch (const BackendError& error) {
        return FunctionResponse{400, Row{{"ok", false}, {"error", error.message().toStdString()},
                                         {"code", error.code.toStdString()}}};
    } catch (const std::exception& error) {
        // The details go to the developer log only; the client gets a general text.
        devLog(u"❌ Serverfunktion %1 fehlgeschlagen: %2"_s.arg(name, QString::fromUtf8(error.what())));
        return FunctionResponse{500, Row{{"ok", false}, {"error", "Interner Fehler der Serverfunktion."}}};
    }
    publish(changes);
    return response;
}

// There is no answer to turn an error into, so an exception from `work` rolls back and passes on
// to whoever called.
void LocalBackendEngine::runAsService(const std::function<void(FunctionContext&)>& work)
{
    RowChanges changes;
    const qint64 now = stamp();
    const Caller service = Caller::serviceRole();
    inTransaction(db_, [&] {
        FunctionContext context(service, tables_, now, changes, &storage_);
        work(context);
    });
    publish(changes);
}

// takeNewcomer() and the new practice share one transaction, so a failure while the practice is
// set up also undoes what the first step wrote to the database. For other accounts the transaction
// stays empty and publish() returns at once.
void LocalBackendEngine::welcomeNewcomer(const AuthUser& user)
{
    runAsService([&](FunctionContext& context) {
        if (auth_.takeNewcomer(user.id))
            providePracticeForNewcomer(context, user.id, user.email);
    });
}

void LocalBackendEngine::publish(const RowChanges& changes)
{
    if (changes.empty())
        return;
    // The engine holds channels weakly and does not keep them alive, so entries of destroyed
    // channels are swept out here.
    std::erase_if(channels_, [](const std::weak_ptr<LocalRealtimeChannel>& channel) { return channel.expired(); });
    // Each client's caller once per publish: what its session may see now.
    std::map<const LocalClientState*, Caller> callers;
    auto callerOf = [&](const std::shared_ptr<LocalClientState>& client) -> const Caller& {
        if (const auto found = callers.find(client.get()); found != callers.end())
            return found->second;
        // A client without a valid session keeps this empty Caller. It is not skipped: canRead()
        // decides which rows an anonymous listener sees.
        Caller caller;
        if (client->service) {
            caller.service = true;
        } else if (client->session) {
            if (const auto who = auth_.tryResolve(client->session->accessToken)) {
                caller.userId = who->userId;
                caller.officeIds = tables_.officesOf(who->userId);
            }
        }
        // References into a std::map stay valid when more entries are added, so the returned
        // caller may be used while others are cached.
        return callers.emplace(client.get(), std::move(caller)).first->second;
    };

    // Queues `change` for every listening channel whose client may see the row.
    const auto offer = [&](const RowChange& change) {
        const TableDef* table = tables_.catalogue().table(change.table);
        // A deleted row has no new state, so the right to see it is judged by its old one.
        const Row& visibleRow = change.type == ChangeType::Delete ? change.oldRow : change.newRow;
        // The loop holds iterators into channels_, so nothing called from it may add or remove a
        // channel.
        for (const std::weak_ptr<LocalRealtimeChannel>& weak : channels_) {
            const std::shared_ptr<LocalRealtimeChannel> channel = weak.lock();
            if (!channel || !channel->isListening())
                continue;
            const std::shared_ptr<LocalClientState> client = channel->client().lock();
            if (!client || !table)
                continue;
            const Caller& caller = callerOf(client);
            // An update is judged by the row's new state first. If a row moves from practice 1 to
            // practice 2 and reading goes by practice, a listener in 1 hears nothing, one in 2
            // gets the new row with only the old id, and a member of both gets both rows in full.
            if (!tables_.canRead(caller, *table, visibleRow))
                continue;
            if (change.type == ChangeType::Update && !tables_.canRead(caller, *table, change.oldRow)) {
                // A row that came over from a practice the listener may not see: its old values stay hidden.
                RowChange moved = change;
                moved.oldRow = Row{{"id", change.oldRow.value("id", Row())}};
                channel->offer(moved);
                continue;
            }
            channel->offer(change);
        }
    };
    // The controls are asked once per change, not per channel, so a drop hits all listeners alike.
    // A dropped change does not ask for a repeat, and a repeated one follows directly on its first
    // copy.
    for (const RowChange& change : changes) {
        if (controls_.takeEventDrop(change.table))
            continue;
        offer(change);
        if (controls_.takeEventRepeat(change.table))
            offer(change);
    }
}

// The caller must keep the channel alive, as only a weak reference is stored. Sweeping here too
// keeps the list short when channels come and go without any writes.
void LocalBackendEngine::addChannel(const std::shared_ptr<LocalRealtimeChannel>& channel)
{
    std::erase_if(channels_, [](const std::weak_ptr<LocalRealtimeChannel>& existing) { return existing.expired(); });
    channels_.push_back(channel);
}

// The name plays no part: a refusal set in the controls meets whichever channel asks next.
std::optional<std::pair<ChannelStatus, QString>> LocalBackendEngine::joinRefusal(const QString& /*channelName*/)
{
    return controls_.takeJoinRefusal();
}

// Channels are matched by name across all clients; those not listening are left alone.
void LocalBackendEngine::failChannels(const QString& name, ChannelStatus status, std::optional<QString> error)
{
    for (const std::weak_ptr<LocalRealtimeChannel>& weak : channels_) {
        if (const auto channel = weak.lock(); channel && channel->name() == name && channel->isListening())
            channel->fail(status, error);
    }
}

// No row yet and a row with NULL both mean that there is no session to restore.
std::optional<qint64> LocalBackendEngine::persistedSession()
{
    SqliteQuery query = db_.query(u"SELECT \"session_id\" FROM \"_client_state\" WHERE \"name\" = 'default'"_s);
    if (!query.next() || query.isNull(0))
        return std::nullopt;
    return query.integer(0);
}

// The table keeps a single row named 'default'. Passing nothing stores NULL in it instead of
// deleting it, so persistSession(7) followed by persistSession(std::nullopt) makes
// persistedSession() return nothing.
void LocalBackendEngine::persistSession(std::optional<qint64> sessionId)
{
    SqliteQuery query = db_.query(u"INSERT INTO \"_client_state\" (\"name\", \"session_id\") VALUES ('default', ?) "
                                  "ON CONFLICT (\"name\") DO UPDATE SET \"session_id\" = excluded.\"session_id\""_s);
    query.bind(1, sessionId ? SqlValue(std::int64_t(*sessionId)) : SqlValue(std::monostate{}));
    query.run();
}
