#pragma once

// The one generic, table-driven service through which features read and write a synchronised table.
// Reads are local-first (live lists of the local mirror, shared per entity type and kept alive); writes are
// backend-first (the row goes to the backend, the row it answers with is stored locally and remembered by
// the echo filter). Loading pulls a table in pages of 1000 rows, in full or from its sync marker. Between
// loads one realtime channel per table keeps the mirror current: other devices' changes are buffered per
// table and written as one batch 0.3 s after the first; the echoes of own writes are dropped.
//
// Decided: every operation is a member template over the entity type and finds its table through the
// registration of that type; the load machinery itself works on the type-erased TableOps of a registration.
// The member templates are defined in base_universal_service_impl.h and instantiated once for the 37
// registered entity types (one .cpp per service kind), so that callers include only this header.

#include <any>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include "app/data/services/universal/entity_config.h"
#include "app/data/services/universal/own_write_echo_filter.h"
#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/date_time.h"

class SyncStateService;

// The table a failed write referenced but the backend does not have (a foreign-key violation, code
// "23503"): from the details ("Key is not present in table "patient".") or else from the constraint name
// in the message ("appointment_patient_id_fkey" -> "patient"). Nothing for any other error.
std::optional<QString> foreignKeyViolationTable(std::exception_ptr error);

struct AddOptions {
    // Show a placeholder row with a negative id locally until the backend answered.
    bool optimistic = false;
};

class BaseUniversalService {
public:
    using RowsLoadedHook = std::function<void(const QString& table, qint64 rowCount)>;
    // Table name -> row count, in registration order.
    using RemoteRowCounts = std::vector<std::pair<QString, qint64>>;

    static constexpr int kPageSize = 1000;
    static constexpr int kAttempts = 3;
    static constexpr std::chrono::seconds kRequestTimeout{90};
    static constexpr std::chrono::milliseconds kFirstRetryWait{500};
    static constexpr std::size_t kLocalDeleteChunk = 500;
    static constexpr std::size_t kFetchByIdChunk = 300;
    static constexpr std::chrono::milliseconds kFlushWindow{300};
    static constexpr int kFlushAttempts = 3;
    static constexpr int kMinReconnectWaitSeconds = 2;
    static constexpr int kMaxReconnectWaitSeconds = 60;

    // Fails with StateError when no backend client or sync-state service is given (the backend client must
    // be initialised before the services are built).
    BaseUniversalService(std::shared_ptr<BackendClient> client, std::shared_ptr<SyncStateService> syncState,
                         Clock& clock = Clock::system(), Scheduler& scheduler = Scheduler::system());
    virtual ~BaseUniversalService();
    BaseUniversalService(const BaseUniversalService&) = delete;
    BaseUniversalService& operator=(const BaseUniversalService&) = delete;

    // --- Registry ---

    // Stores the configuration under T (replacing an earlier one of T in its place) and a reload action
    // (a full or incremental load of T on this instance) under its table name.
    template<class T>
    void registerEntity(std::shared_ptr<const EntityConfig<T>> config);
    // The registration of T; StateError "Entity type T is not registered. Call registerEntity<T>() first.".
    template<class T>
    const EntityConfig<T>& getConfig() const
    {
        return *configFor<T>();
    }
    // Every registration, in registration order.
    std::vector<std::shared_ptr<const TableOps>> registrations() const;
    // Table names with a reload action on this instance.
    QStringList tableReloaderNames() const;

    // --- Reads: live lists of the local mirror, one shared stream per type ---

    // Without soft-deleted rows. Every call returns the same stream; a late listener first gets the latest
    // list. The stream stays active while nobody listens.
    template<class T>
    Stream<std::vector<T>> observe();
    template<class T>
    Stream<std::vector<T>> observeAllIncludingDeleted();

    // --- Writes: backend first, the answered row mirrored locally ---

    // The stored entity with the backend's id, or nothing when the write failed (never throws once the
    // type is registered). The entity's own id is not sent.
    template<class T>
    QCoro::Task<std::optional<T>> add(T entity, AddOptions options = {});
    // Sends the whole row. False when no row was changed (gone or not visible) or the request failed;
    // ArgumentError for an entity without id.
    template<class T>
    QCoro::Task<bool> update(T entity);
    // As update, but fails: StateError when no row was changed, the backend's error when it failed.
    template<class T>
    QCoro::Task<void> updateOrThrow(T entity);
    // All updates at once; true when every one changed its row. An empty list sends nothing.
    template<class T>
    QCoro::Task<bool> updateAll(std::vector<T> entities);
    // Soft delete: sets "deleted" on the backend and keeps the local row with it set.
    template<class T>
    QCoro::Task<bool> remove(qint64 id);

    // Hands a row this service wrote to the echo filter.
    void rememberOwnWrite(const QString& table, const Row& row);
    // Rows a database function stored on the caller's behalf, parsed (throws on the first that does not
    // read), stored locally in one batch and remembered as own writes, as addAll does with its answer.
    template<class T>
    QCoro::Task<std::vector<T>> mirrorStoredRows(std::vector<Row> rows);
    // After a write that failed on a foreign key: clears the referenced table's sync state and reloads it
    // in full, when this instance serves that table; otherwise only a warning.
    QCoro::Task<void> repairCacheAfterForeignKeyViolation(std::exception_ptr error);

    // --- Loads ---

    // Loads T's table (full without sync state, else the rows newer than the marker; hard-delete tables by
    // id reconciliation). False when the load failed (logged, never thrown).
    template<class T>
    QCoro::Task<bool> initialLoadFromRemote();
    // Remote row counts since each table's load start; tables whose count failed are left out.
    QCoro::Task<RemoteRowCounts> countAllRemoteRows(bool includeHardDeleteTables = true);

    // --- Realtime ---

    // Opens the channel "public:" + T's table, or leaves a joined or joining one alone unless `force`.
    template<class T>
    void startSubscription(bool force = false)
    {
        startTableSubscription(configFor<T>(), force);
    }
    // The same for a registration at hand (callers that walk registrations()).
    void startTableSubscription(std::shared_ptr<const TableOps> ops, bool force = false);
    // Closes every channel of this service and drops pending reconnects and buffered changes unwritten.
    QCoro::Task<void> pauseSubscriptions();
    // As pauseSubscriptions, and also ends the shared live lists of observe (the next call makes new ones).
    QCoro::Task<void> disposeAll();

    // Told about every fetched page with rows (and every fetched id chunk of a reconciliation); set by the
    // orchestrator while a counted load runs.
    RowsLoadedHook onRowsLoaded;
    // Told when a table's channel joins again after it ended with an error: changes made while it was down
    // never arrive over it. Set by the orchestrator.
    std::function<void(const QString& table)> onChannelRecovered;

    OwnWriteEchoFilter& echoFilter() { return echoFilter_; }

protected:
    template<class T>
    std::shared_ptr<const EntityConfig<T>> configFor() const
    {
        return std::static_pointer_cast<const EntityConfig<T>>(registeredOps(typeid(T)));
    }
    std::shared_ptr<const TableOps> registeredOps(const std::type_info& type) const;

    BackendClient& client() const { return *client_; }
    // The backend function that makes a parent's child or link rows in `table` exactly `rows`, in one
    // transaction; its answer.
    QCoro::Task<Row> replaceChildRowsRequest(QString table, QString parentColumn, qint64 parentId, Row rows);
    SyncStateService& syncState() const { return *syncState_; }
    Clock& clock() const { return clock_; }
    Scheduler& scheduler() const { return scheduler_; }

    // Error text for the log lines (backend errors with their code).
    static QString errorText(std::exception_ptr error);
    // Parses a row the backend answered a write with, stores it locally and remembers it as an own write.
    template<class T>
    QCoro::Task<T> mirror(std::shared_ptr<const EntityConfig<T>> config, Row row);
    // Parses rows the backend answered with; throws on the first one that does not read.
    template<class T, class Rows>
    static std::vector<T> parseRows(const EntityConfig<T>& config, const Rows& rows);
    // Stores the entities parsed from `rows` locally in one batch, then remembers the rows as own writes.
    template<class T>
    QCoro::Task<void> storeOwnWrites(std::shared_ptr<const EntityConfig<T>> config, std::vector<T> entities,
                                     std::vector<Row> rows);
    qint64 elapsedMillis(qint64 startMicros) const;

private:
    using PageStep = std::function<QCoro::Task<void>(std::vector<Row>)>;
    struct LoadProgress;
    struct IdCollection;
    struct RealtimeBuffer;

    // Realtime.
    void handleChange(const std::shared_ptr<const TableOps>& ops, const ChangeEvent& event);
    void handleStatus(const std::shared_ptr<const TableOps>& ops, const std::weak_ptr<RealtimeChannel>& channel,
                      ChannelStatus status);
    void bufferRealtimeUpsert(const std::shared_ptr<const TableOps>& ops, Row row);
    void bufferRealtimeDelete(const std::shared_ptr<const TableOps>& ops, qint64 id);
    void scheduleRealtimeFlush(const std::shared_ptr<const TableOps>& ops, RealtimeBuffer& buffer);
    QCoro::Task<void> flushRealtime(std::shared_ptr<const TableOps> ops);
    using OpenChannels = std::vector<std::pair<QString, std::shared_ptr<RealtimeChannel>>>;
    OpenChannels::iterator findChannel(const QString& table);
    // Takes the table's channel out of the open ones and asks the client to remove it (not awaited).
    void dropChannel(const QString& table);
    void cancelRealtimeTimers();

    void storeRegistration(const std::type_info& type, std::shared_ptr<const TableOps> config);

    // Writes.
    template<class T>
    // Sends one row's update; the answered row, or nothing after logging the failure (a foreign-key
    // violation repairs the cache) or `noRowLine` + id + " in " + table when no row changed.
    QCoro::Task<std::optional<Row>> updateRowLogged(std::shared_ptr<const EntityConfig<T>> config, T entity,
                                                    QString noRowLine);
    QCoro::Task<std::vector<Row>> updateRequest(QString table, qint64 id, Row json);
    template<class T>
    QCoro::Task<void> removePlaceholder(std::shared_ptr<const EntityConfig<T>> config, std::optional<qint64> id,
                                        QString logPrefix);

    // Loads.
    QCoro::Task<bool> loadTable(std::shared_ptr<const TableOps> ops);
    QCoro::Task<std::optional<DateTime>> resolveLastSync(std::shared_ptr<const TableOps> ops);
    QCoro::Task<void> forEachRemotePage(std::shared_ptr<const TableOps> ops, std::optional<DateTime> since,
                                        PageStep step, QString label, QString columns = QStringLiteral("*"));
    template<class R>
    QCoro::Task<R> requestWithRetry(QString label, std::function<QCoro::Task<R>()> request);
    QCoro::Task<void> storeLoadedPage(std::shared_ptr<const TableOps> ops, std::shared_ptr<LoadProgress> progress,
                                      std::vector<Row> rows);
    QCoro::Task<void> pruneRowsMissingRemotely(std::shared_ptr<const TableOps> ops, std::shared_ptr<LoadProgress> progress);
    QCoro::Task<void> deleteLocalRows(std::shared_ptr<const TableOps> ops, std::vector<qint64> ids);
    QCoro::Task<bool> reconcileByIds(qint64 startMicros, std::shared_ptr<const TableOps> ops);
    QCoro::Task<bool> reconcile(qint64 startMicros, std::shared_ptr<const TableOps> ops);
    QCoro::Task<void> storeReconcilePage(std::shared_ptr<const TableOps> ops, std::shared_ptr<IdCollection> collected,
                                         std::vector<Row> rows);
    QCoro::Task<void> collectRemoteIds(std::shared_ptr<IdCollection> collected, std::vector<Row> rows);
    QCoro::Task<bool> isUnchanged(QString table, std::vector<qint64> localIds);
    QCoro::Task<qint64> countRemoteRows(std::shared_ptr<const TableOps> ops);

    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<SyncStateService> syncState_;
    Clock& clock_;
    Scheduler& scheduler_;

    // Registrations in order, and by type.
    std::vector<std::pair<std::type_index, std::shared_ptr<const TableOps>>> configs_;
    std::unordered_map<std::type_index, std::any> liveStreams_;                   // Stream<std::vector<T>>
    std::unordered_map<std::type_index, std::any> liveStreamsIncludingDeleted_;   // Stream<std::vector<T>>
    std::unordered_map<std::type_index, Subscription> keepAliveSubscriptions_;
    std::unordered_map<std::type_index, Subscription> keepAliveSubscriptionsIncludingDeleted_;
    OwnWriteEchoFilter echoFilter_;
    QHash<QString, std::function<QCoro::Task<bool>()>> tableReloaders_;

    // Open channels by table, in opening order.
    OpenChannels channels_;
    std::map<QString, int> reconnectAttempts_;
    std::map<QString, Subscription> reconnectTimers_;
    std::map<QString, std::shared_ptr<RealtimeBuffer>> realtimeBuffers_;
    // Cleared by the destructor: callbacks and suspended flushes check it before touching the service.
    LifeGuard alive_;
};

template<class T>
void BaseUniversalService::registerEntity(std::shared_ptr<const EntityConfig<T>> config)
{
    const QString table = config->tableName;
    storeRegistration(typeid(T), std::move(config));
    tableReloaders_.insert(table, [this] { return initialLoadFromRemote<T>(); });
}
