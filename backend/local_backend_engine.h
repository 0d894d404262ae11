#pragma once

// The server half of the embedded backend: one SQLite file with the tables, accounts, storage index and
// outbox; the folder tree of the storage buckets; the function registry; the realtime fan-out; and the
// test controls. Any number of clients (LocalBackend) share one engine, each with its own session and
// headers, like several devices of a practice on one hosted backend.
//
// Everything runs on the GUI thread. A request is admitted first (logged, possibly delayed or failed by
// the test controls), then runs synchronously: writes in one transaction, and the realtime events of that
// transaction are queued to the matching channels only after it committed, in commit order.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QTemporaryDir>

#include "backend/account_functions.h"
#include "backend/backend_catalogue.h"
#include "backend/caller.h"
#include "backend/function_registry.h"
#include "backend/local_auth.h"
#include "backend/local_backend_controls.h"
#include "backend/local_storage.h"
#include "backend/sqlite_database.h"
#include "backend/table_store.h"
#include "platform/backend/auth_session.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/stream_controller.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class LocalRealtimeChannel;

struct LocalBackendOptions {
    // The backend's own SQLite file (no key); ":memory:" keeps everything in memory.
    QString databasePath = QStringLiteral(":memory:");
    // The storage folder; empty: "<databasePath>.storage" beside the file, or a temporary folder in memory.
    QString storageDirectory;
    // The start of every storage URL.
    QString urlBase = QStringLiteral("lumrik-local://backend");
    Clock* clock = &Clock::system();
    Scheduler* scheduler = &Scheduler::system();
    std::shared_ptr<const BackendCatalogue> catalogue = BackendCatalogue::standard();
    LocalAuthSettings auth;
    // The first client refreshes its session shortly before the access token expires.
    bool autoRefreshToken = true;
    // The first client keeps its session across restarts (by reference to the session; no token is stored).
    bool persistSession = true;
};

// What one client holds: its session, headers and auth-state stream. Shared with the requests in flight,
// which may outlive the client.
struct LocalClientState {
    quint64 id = 0;
    bool service = false;
    bool persistSession = false;
    std::optional<AuthSession> session;
    qint64 sessionId = 0;
    BackendHeaders headers;
    StreamController<AuthChange> authChanges;
    Subscription refreshTimer;
};

// A request's view of its client at the moment it was sent.
struct CallContext {
    std::shared_ptr<LocalClientState> client;
    std::optional<QString> accessToken;
    BackendHeaders headers; // keys in lower case
    bool service = false;
};

class LocalBackendEngine : public std::enable_shared_from_this<LocalBackendEngine> {
public:
    explicit LocalBackendEngine(LocalBackendOptions options);
    ~LocalBackendEngine();
    LocalBackendEngine(const LocalBackendEngine&) = delete;
    LocalBackendEngine& operator=(const LocalBackendEngine&) = delete;

    // Logs the request and applies the test controls: a delay, a failure or a time-out.
    static QCoro::Task<void> admit(std::shared_ptr<LocalBackendEngine> engine, LoggedRequest request);

    // Who sends: BackendError for an expired or ended session.
    Caller callerFor(const CallContext& context);

    TableResult executeTable(const Caller& caller, const TableRequest& request);
    Row callDatabaseFunction(const Caller& caller, const QString& name, const Row& params);
    FunctionResponse callServerFunction(const Caller& caller, const QString& name, const Row& body);
    // Runs `work` as one server-function transaction: a non-2xx answer or an error writes nothing.
    FunctionResponse callInTransaction(const Caller& caller, const QString& name,
                                       const std::function<FunctionResponse(FunctionContext&)>& work);
    // Runs `work` as the backend itself in one transaction; its changes go out over realtime after it.
    void runAsService(const std::function<void(FunctionContext&)>& work);
    // Before the first session of a newcomer's account is handed out: the practice of its own that an
    // uninvited newcomer gets (see providePracticeForNewcomer). Nothing for any other account.
    void welcomeNewcomer(const AuthUser& user);

    LocalAuth& auth() { return auth_; }
    LocalStorage& storage() { return storage_; }
    TableStore& tables() { return tables_; }
    FunctionRegistry& functions() { return functions_; }
    LocalBackendControls& controls() { return controls_; }
    const LocalBackendOptions& options() const { return options_; }
    Clock& clock() { return *options_.clock; }
    Scheduler& scheduler() { return *options_.scheduler; }

    quint64 nextClientId() { return ++lastClientId_; }
    // The session a persisting client had when the backend was last open.
    std::optional<qint64> persistedSession();
    void persistSession(std::optional<qint64> sessionId);

    void addChannel(const std::shared_ptr<LocalRealtimeChannel>& channel);
    std::optional<std::pair<ChannelStatus, QString>> joinRefusal(const QString& channelName);
    void failChannels(const QString& name, ChannelStatus status, std::optional<QString> error);

private:
    // The instant written into this request's rows: the clock, but always after the previous request's.
    qint64 stamp();
    void publish(const RowChanges& changes);

    LocalBackendOptions options_;
    std::unique_ptr<QTemporaryDir> temporaryStorage_;
    SqliteDatabase db_;
    TableStore tables_;
    LocalAuth auth_;
    LocalStorage storage_;
    FunctionRegistry functions_;
    LocalBackendControls controls_;
    // The accounts of `auth_` as the account functions see them.
    struct Logins final : AccountLogins {
        explicit Logins(LocalAuth& auth) : auth(auth) {}
        bool hasLogin(const QString& userId) const override { return auth.hasUser(userId); }
        void removeLogin(const QString& userId) override { auth.deleteUser(userId); }
        void endSessions(const QString& userId) override { auth.endSessions(userId); }
        void mailSignInLink(const QString& email) override { auth.requestLink(email, {}); }
        LocalAuth& auth;
    } logins_{auth_};
    std::vector<std::weak_ptr<LocalRealtimeChannel>> channels_;
    qint64 lastStamp_ = 0;
    quint64 lastClientId_ = 0;
};

// Lower-case header names, as the backend reads them.
BackendHeaders normalisedHeaders(const BackendHeaders& headers);
