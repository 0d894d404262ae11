/*
 * Brings local tables up to date with a remote backend for the registered entity types. A normal
 * table is read page by page from its sync marker on, or in full when there is none, after which
 * local rows absent remotely are removed. A table flagged `hardDelete` is compared by ids instead,
 * because a row removed there leaves nothing behind that a load by time could find. Both ways
 * share the paging, whose requests run with timeout and retry, and both write the final marker
 * after the rows are stored. Their failures are logged and answered as false.
 */
#include "app/data/services/universal/base_universal_service.h"

#include <algorithm>
#include <set>

#include <QRegularExpression>

#include "app/data/services/universal/sync_state_service.h"
#include "platform/async/outcome.h"
#include "platform/async/when_all.h"
#include "platform/async/with_timeout.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

const QString kId = u"id"_s;
const QString kUpdatedAt = u"updated_at"_s;

// Answers none for a row that is no object and for a time that is missing, null, not a string or
// unparsable. Such a row is still stored; it just does not move the sync marker.
std::optional<DateTime> updatedAtOf(const Row& row)
{
    if (!row.is_object())
        return std::nullopt;
    const auto value = row.find("updated_at");
    if (value == row.end() || !value->is_string())
        return std::nullopt;
    return DateTime::tryParseUtf8(value->get_ref<const std::string&>());
}

} // namespace

// Rethrows the error to learn its type, since an exception_ptr cannot be inspected directly. The
// table is looked for first in the details and then in the constraint name of the message; other
// errors, and a violation that names no table, give none.
std::optional<QString> foreignKeyViolationTable(std::exception_ptr error)
{
    QString details;
    QString message;
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so it is sorted out first.
        if (!error)
            return std::nullopt;
        std::rethrow_exception(error);
    } catch (const BackendError& e) {
        // 23503 is PostgreSQL's error code for a foreign key violation.
        if (e.code != u"23503")
            return std::nullopt;
        details = e.details;
        message = e.message();
    } catch (...) {
        return std::nullopt;
    }
    // Details such as `Key (patient_id)=(7) is not present in table "patient".` give "patient".
    // The patterns are static so that they are compiled once and not on each call.
    static const QRegularExpression tableInDetails(uR"re(table "([^"]+)")re"_s);
    if (const QRegularExpressionMatch match = tableInDetails.match(details); match.hasMatch())
        return match.captured(1);
    static const QRegularExpression constraintInMessage(uR"re(foreign key constraint "([^"]+)")re"_s);
    const QRegularExpressionMatch constraint = constraintInMessage.match(message);
    // Without a constraint in the message the name is empty, the pattern below does not match and
    // the result is none.
    const QString constraintName = constraint.hasMatch() ? constraint.captured(1) : QString();
    // The leftmost match: "appointment_patient_id_fkey" names "patient".
    static const QRegularExpression referencedTable(uR"re(_([a-z0-9_]+)_id_fkey$)re"_s);
    if (const QRegularExpressionMatch match = referencedTable.match(constraintName); match.hasMatch())
        return match.captured(1);
    return std::nullopt;
}


// What the pages of one load gather together. It is held by shared_ptr because the page step, the
// coroutines it starts and loadTable all use the same object.
struct BaseUniversalService::LoadProgress {
    // True while no marker is known. It decides whether ids are collected and local rows pruned,
    // and whether checkpoints are written.
    bool full = true;
    std::optional<DateTime> newest;
    // Ids of a full load, in arrival order; sorted once for the prune pass (a set node per row costs more).
    std::vector<qint64> seenIds;
    // Rows received, including those that could not be read into an entity.
    qint64 rowCount = 0;
};

// Gathered while reconciling: the first fill of an empty table uses `rowCount`, the comparison of
// ids uses `ids`.
struct BaseUniversalService::IdCollection {
    qint64 rowCount = 0;
    std::vector<qint64> ids;
};

// The clock and the scheduler are kept as references and have to outlive the service; the client
// and the sync state are shared and must not be null.
BaseUniversalService::BaseUniversalService(std::shared_ptr<BackendClient> client,
                                           std::shared_ptr<SyncStateService> syncState, Clock& clock,
                                           Scheduler& scheduler)
    : client_(std::move(client)), syncState_(std::move(syncState)), clock_(clock), scheduler_(scheduler)
{
    if (!client_)
        throw StateError(u"The backend client has not been initialised."_s);
    if (!syncState_)
        throw StateError(u"No sync state service given."_s);
}

BaseUniversalService::~BaseUniversalService()
{
    // Expires before the timers and channels are taken down, so that code consulting it during the
    // teardown already finds the service gone.
    alive_.expire();
    cancelRealtimeTimers();
    // A destructor cannot await, so each channel is moved out and handed over together with a
    // shared reference to the client, which keeps the client available for the removal.
    for (auto& entry : channels_)
        removeChannelDetached(client_, std::move(entry.second));
}

// Registering a type again replaces its configuration in place, so the type keeps its position in
// the order that registrations() and countAllRemoteRows() follow.
void BaseUniversalService::storeRegistration(const std::type_info& type, std::shared_ptr<const TableOps> config)
{
    if (!config)
        throw ArgumentError(u"No configuration given for "_s + entityTypeName(type) + u'.');
    // Read before `config` is moved from, because the log line at the end still needs it.
    const QString typeName = config->typeName();
    const std::type_index key(type);
    const auto found = std::find_if(configs_.begin(), configs_.end(), [&](const auto& entry) { return entry.first == key; });
    if (found != configs_.end())
        found->second = std::move(config);
    else
        configs_.emplace_back(key, std::move(config));
    devLog(u"Registered entity config for "_s + typeName + u'.');
}

std::shared_ptr<const TableOps> BaseUniversalService::registeredOps(const std::type_info& type) const
{
    const std::type_index key(type);
    for (const auto& [registered, config] : configs_) {
        if (registered == key)
            return config;
    }
    const QString name = entityTypeName(type);
    throw StateError(u"Entity type "_s + name + u" is not registered. Call registerEntity<"_s + name + u">() first."_s);
}

// The answer is a copy that shares the configurations, so a caller can iterate over it across
// suspensions while further types are registered.
std::vector<std::shared_ptr<const TableOps>> BaseUniversalService::registrations() const
{
    std::vector<std::shared_ptr<const TableOps>> all;
    all.reserve(configs_.size());
    for (const auto& entry : configs_)
        all.push_back(entry.second);
    return all;
}

QStringList BaseUniversalService::tableReloaderNames() const
{
    return tableReloaders_.keys();
}

// Adds the non-empty fields of a backend error to its message: "denied" with code 42501 and hint
// "log in" becomes "denied (code: 42501, hint: log in)". Other exceptions, and a null pointer, are
// left to describeError.
QString BaseUniversalService::errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const BackendError& e) {
        QStringList parts;
        if (!e.code.isEmpty())
            parts << u"code: "_s + e.code;
        if (!e.details.isEmpty())
            parts << u"details: "_s + e.details;
        if (!e.hint.isEmpty())
            parts << u"hint: "_s + e.hint;
        return parts.isEmpty() ? e.message() : e.message() + u" ("_s + parts.join(u", "_s) + u')';
    } catch (...) {
    }
    return describeError(error);
}

qint64 BaseUniversalService::elapsedMillis(qint64 startMicros) const
{
    // Integer division drops the fraction: 1999 microseconds count as 1 ms.
    return (clock_.nowMicros() - startMicros) / 1000;
}

// --- Writes ---

void BaseUniversalService::rememberOwnWrite(const QString& table, const Row& row)
{
    echoFilter_.remember(table, row);
}

// The arguments are taken by value so that they live in the coroutine frame; references could
// dangle once the request suspends. select() asks for the changed rows as the answer.
QCoro::Task<std::vector<Row>> BaseUniversalService::updateRequest(QString table, qint64 id, Row json)
{
    QCoro::Task<std::vector<Row>> request = client_->from(table).update(std::move(json)).eq(kId, id).select().list();
    co_return co_await request;
}

// One remote procedure receives the parent and its complete set of rows, so no separate deletions
// and insertions have to be put in order from here.
QCoro::Task<Row> BaseUniversalService::replaceChildRowsRequest(QString table, QString parentColumn, qint64 parentId, Row rows)
{
    Row params = Row::object();
    params["p_table"] = table.toStdString();
    params["p_parent_column"] = parentColumn.toStdString();
    params["p_parent_id"] = parentId;
    params["p_rows"] = std::move(rows);
    QCoro::Task<Row> call = client_->rpc(QStringLiteral("replace_child_rows"), std::move(params));
    co_return co_await call;
}

// A violation means that a row referred to by a write does not match what the server has, so the
// local copy of the named table is no longer relied on and is loaded anew. Errors of another kind,
// and tables without a registered reloader, leave the cache alone.
QCoro::Task<void> BaseUniversalService::repairCacheAfterForeignKeyViolation(std::exception_ptr error)
{
    const std::optional<QString> table = foreignKeyViolationTable(error);
    if (!table)
        co_return;
    const auto reload = tableReloaders_.constFind(*table);
    if (reload == tableReloaders_.constEnd()) {
        devLog(u"⚠️ FK-Verletzung auf \""_s + *table + u"\" — Tabelle hier nicht registriert, kein Repair."_s);
        co_return;
    }
    devLog(u"🩹 FK-Verletzung auf \""_s + *table + u"\" — lokalen Cache voll neu laden."_s);
    // Copied out of the map before the first suspension: the map may change while this coroutine
    // waits, which would invalidate the iterator.
    const std::function<QCoro::Task<bool>()> reloadTable = *reload;
    // The marker has to go before the reload. With it in place loadTable would read just the rows
    // newer than it and skip pruning, so a row deleted remotely would survive locally.
    QCoro::Task<void> clearing = syncState_->clearForTable(*table);
    co_await clearing;
    QCoro::Task<bool> reloading = reloadTable();
    co_await reloading;
}

// --- Loads ---

QCoro::Task<bool> BaseUniversalService::loadTable(std::shared_ptr<const TableOps> ops)
{
    const qint64 start = clock_.nowMicros();
    if (ops->hardDelete) {
        QCoro::Task<bool> reconciliation = reconcileByIds(start, ops);
        co_return co_await reconciliation;
    }
    const QString& table = ops->tableName;
    std::exception_ptr failure;
    auto progress = std::make_shared<LoadProgress>();
    try {
        QCoro::Task<std::optional<DateTime>> resolving = resolveLastSync(ops);
        const std::optional<DateTime> since = co_await resolving;
        progress->full = !since;
        devLog(u"⬇️ Loading "_s + table + u" from remote"_s
               + (since ? u" (since "_s + since->toIso8601String() + u')' : QString()) + u"..."_s);

        // The step shares ownership of the configuration and the progress but captures the service
        // by plain pointer, so the service has to live until the pages are through.
        PageStep step = [this, ops, progress](std::vector<Row> rows) {
            return storeLoadedPage(ops, progress, std::move(rows));
        };
        QCoro::Task<void> pages = forEachRemotePage(ops, since, std::move(step), table);
        co_await pages;

        // Reached only when all pages have arrived, since a failed page throws past this point.
        // Pruning against an incomplete list of ids would delete valid local rows. After a load
        // since a marker the list is not complete either: an absent row is merely unchanged.
        if (progress->full) {
            QCoro::Task<void> pruning = pruneRowsMissingRemotely(ops, progress);
            co_await pruning;
        }
        // Without any row the marker stays as it was: an empty table is loaded in full again next time.
        if (progress->newest) {
            // Written after all pages are stored and replaces the last checkpoint. The time comes
            // from the rows, not from the local clock, so a clock that runs fast cannot make the
            // next load skip rows.
            QCoro::Task<void> marking = syncState_->setLastSync(table, progress->newest->toUtc());
            co_await marking;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        devLog(u"❌ Failed to load entities for "_s + table + u" from remote: "_s + errorText(failure));
        co_return false;
    }
    devLog(u"✅ Successfully loaded "_s + QString::number(progress->rowCount) + u" entities for "_s + table
           + u" from remote in "_s + QString::number(elapsedMillis(start)) + u"ms."_s);
    co_return true;
}

QCoro::Task<void> BaseUniversalService::storeLoadedPage(std::shared_ptr<const TableOps> ops,
                                                        std::shared_ptr<LoadProgress> progress, std::vector<Row> rows)
{
    // The newest time and the row count are taken first, because storing moves the rows away.
    std::optional<DateTime> pageNewest;
    for (const Row& row : rows) {
        const std::optional<DateTime> updatedAt = updatedAtOf(row);
        if (updatedAt && (!pageNewest || updatedAt->isAfter(*pageNewest)))
            pageNewest = updatedAt;
    }
    const qint64 pageRows = qint64(rows.size());
    QCoro::Task<StoredRows> storing = ops->storeRows(std::move(rows));
    const StoredRows stored = co_await storing;
    if (progress->full) {
        progress->seenIds.insert(progress->seenIds.end(), stored.entityIds.begin(), stored.entityIds.end());
        // A row that did not read still exists remotely: its older local copy is not pruned.
        progress->seenIds.insert(progress->seenIds.end(), stored.skippedIds.begin(), stored.skippedIds.end());
    }
    progress->rowCount += pageRows;
    if (pageNewest && (!progress->newest || pageNewest->isAfter(*progress->newest)))
        progress->newest = pageNewest;
    // A full load writes no checkpoint: it is ordered by id, so a marker taken halfway would turn
    // the next load into one by time and miss older rows with higher ids. A load by time is
    // ordered by "updated_at" and can continue. The millisecond matters because the next request
    // asks for strictly later rows: if a page ends at 10:00:00.500, the checkpoint .499 still
    // covers rows of that same instant on the following page.
    if (!progress->full && pageNewest) {
        // A checkpoint: an interrupted load continues after the last complete page.
        QCoro::Task<void> checkpoint =
            syncState_->setLastSync(ops->tableName, pageNewest->toUtc().subtract(std::chrono::milliseconds(1)));
        co_await checkpoint;
    }
}

QCoro::Task<std::optional<DateTime>> BaseUniversalService::resolveLastSync(std::shared_ptr<const TableOps> ops)
{
    // reconcile() stores a marker for these tables as well, but it is a local clock time and must
    // not limit a request.
    if (ops->hardDelete)
        co_return std::nullopt;
    // The marker is the newest "updated_at" stored (a checkpoint: 1 ms before the newest of its page), so
    // the load reads only rows newer than the last one it stored, however recent the last load was.
    QCoro::Task<std::optional<DateTime>> reading = syncState_->getLastSync(ops->tableName);
    co_return co_await reading;
}

QCoro::Task<void> BaseUniversalService::forEachRemotePage(std::shared_ptr<const TableOps> ops,
                                                          std::optional<DateTime> since, PageStep step, QString label,
                                                          QString columns)
{
    const QString table = ops->tableName;
    const std::optional<QString> sinceText =
        since ? std::optional<QString>(since->toUtc().toIso8601String()) : std::nullopt;
    // Both ends of a range are inclusive. With a page size of 100 the first request covers 0 to 99
    // and the second 100 to 199.
    for (qint64 offset = 0;; offset += kPageSize) {
        const qint64 last = offset + kPageSize - 1;
        // A function rather than a started request, because each retry has to send a new one. It
        // captures by value since it is called again after suspensions.
        std::function<QCoro::Task<std::vector<Row>>()> request = [this, table, columns, sinceText, offset, last] {
            TableQuery query = client_->from(table).select(columns);
            if (sinceText) {
                // Ordered on (updated_at, id): rows with equal times keep their places between two pages.
                query.gt(kUpdatedAt, rowValue(*sinceText)).order(kUpdatedAt).order(kId);
            } else {
                query.order(kId);
            }
            return query.range(offset, last).list();
        };
        QCoro::Task<std::vector<Row>> fetching = requestWithRetry<std::vector<Row>>(
            u"pagination page ["_s + QString::number(offset) + u',' + QString::number(last) + u"] for "_s + label,
            std::move(request));
        std::vector<Row> rows = co_await fetching;
        const qint64 count = qint64(rows.size());
        // The page is processed completely before the next one is fetched. This keeps the pages in
        // order, which the checkpoints depend on, and holds one page in memory at a time.
        QCoro::Task<void> stepping = step(std::move(rows));
        co_await stepping;
        if (count > 0 && onRowsLoaded)
            onRowsLoaded(label, count);
        // A short page is the end. 200 rows with a page size of 100 therefore take a third, empty
        // request. The server has to be willing to return kPageSize rows at once; a lower limit
        // there would look like the end of the table.
        if (count < kPageSize)
            break;
    }
}

// Runs the request up to kAttempts times and passes on the last exception when none succeeds.
// Exceptions are not told apart: a timeout and a rejected request are both retried.
template<class R>
QCoro::Task<R> BaseUniversalService::requestWithRetry(QString label, std::function<QCoro::Task<R>()> request)
{
    // Kept outside the handler because C++ forbids co_await inside a catch block; the wait before
    // the next attempt has to come after it.
    std::exception_ptr lastError;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        try {
            // The time limit applies to each attempt, so the whole call can take kAttempts limits
            // plus the waits in between.
            QCoro::Task<R> limited = withTimeout(request(), kRequestTimeout, scheduler_);
            co_return co_await limited;
        } catch (...) {
            lastError = std::current_exception();
        }
        if (attempt == kAttempts)
            break;
        // Doubles each time: the waits after attempts 1, 2 and 3 are 1, 2 and 4 times
        // kFirstRetryWait. No wait follows the last attempt.
        const auto wait = kFirstRetryWait * (1 << (attempt - 1));
        devLog(u"⚠️ "_s + label + u" failed (attempt "_s + QString::number(attempt) + u'/' + QString::number(kAttempts)
               + u"): "_s + errorText(lastError) + u" — retrying in "_s + QString::number(wait.count()) + u"ms"_s);
        QCoro::Task<void> waiting = scheduler_.delay(wait);
        co_await waiting;
    }
    devLog(u"❌ "_s + label + u" giving up: "_s + errorText(lastError));
    std::rethrow_exception(lastError);
}

// Deletes local rows whose id did not occur in the full load. A failure is logged and goes no
// further, so the load still counts as successful and its marker is written.
QCoro::Task<void> BaseUniversalService::pruneRowsMissingRemotely(std::shared_ptr<const TableOps> ops,
                                                                 std::shared_ptr<LoadProgress> progress)
{
    try {
        QCoro::Task<std::vector<qint64>> reading = ops->localIds();
        const std::vector<qint64> local = co_await reading;
        std::vector<qint64>& seen = progress->seenIds;
        // Binary search needs sorted ids. Seen 4, 1, 9 becomes 1, 4, 9, and of the local rows 1,
        // 2, 9 only 2 is missing.
        std::sort(seen.begin(), seen.end());
        std::vector<qint64> missing;
        for (const qint64 id : local) {
            if (!std::binary_search(seen.begin(), seen.end(), id))
                missing.push_back(id);
        }
        QCoro::Task<void> deleting = deleteLocalRows(ops, std::move(missing));
        co_await deleting;
    } catch (...) {
        devLog(u"⚠️ prune after full load failed for "_s + ops->tableName + u": "_s
               + errorText(std::current_exception()));
    }
}

// Deletes in portions so that no single statement carries an unbounded list: with a chunk of 500,
// 1200 ids go as 500, 500 and 200. An empty list makes no call.
QCoro::Task<void> BaseUniversalService::deleteLocalRows(std::shared_ptr<const TableOps> ops, std::vector<qint64> ids)
{
    for (std::size_t start = 0; start < ids.size(); start += kLocalDeleteChunk) {
        const auto end = ids.begin() + qsizetype(std::min(ids.size(), start + kLocalDeleteChunk));
        QCoro::Task<void> deleting = ops->deleteLocalByIds(std::vector<qint64>(ids.begin() + qsizetype(start), end));
        co_await deleting;
    }
}

QCoro::Task<bool> BaseUniversalService::reconcileByIds(qint64 startMicros, std::shared_ptr<const TableOps> ops)
{
    // Turns an exception into a value, so that the caller gets false instead. Capturing by
    // reference works because this frame stays alive until the awaited call has finished.
    const Outcome<bool> reconciled = co_await outcomeOfCall([&] { return reconcile(startMicros, ops); });
    if (reconciled.error) {
        devLog(u"❌ Failed to reconcile "_s + ops->tableName + u": "_s + errorText(reconciled.error));
        co_return false;
    }
    co_return *reconciled.value;
}

// Takes the cheapest of three ways: fill an empty table with complete rows, stop when a quick
// check finds no difference, or compare all ids and transfer just the difference. Exceptions pass
// through to reconcileByIds.
QCoro::Task<bool> BaseUniversalService::reconcile(qint64 startMicros, std::shared_ptr<const TableOps> ops)
{
    const QString table = ops->tableName;
    devLog(u"⬇️ Reconciling "_s + table + u" by ids..."_s);
    QCoro::Task<std::vector<qint64>> readingLocal = ops->localIds();
    const std::vector<qint64> localList = co_await readingLocal;
    std::vector<qint64> localIds;
    std::set<qint64> localSet;
    for (const qint64 id : localList) { // a set in list order
        if (localSet.insert(id).second)
            localIds.push_back(id);
    }

    // With nothing stored locally each remote row would be missing anyway, so the rows are read
    // directly instead of their ids first.
    if (localIds.empty()) {
        auto collected = std::make_shared<IdCollection>();
        PageStep step = [this, ops, collected](std::vector<Row> rows) {
            return storeReconcilePage(ops, collected, std::move(rows));
        };
        QCoro::Task<void> pages = forEachRemotePage(ops, std::nullopt, std::move(step), table);
        co_await pages;
        QCoro::Task<void> marking = syncState_->setLastSync(table, DateTime::now(clock_).toUtc());
        co_await marking;
        devLog(u"✅ Successfully loaded "_s + QString::number(collected->rowCount) + u" entities for "_s + table
               + u" from remote in "_s + QString::number(elapsedMillis(startMicros)) + u"ms."_s);
        co_return true;
    }

    // Costs two small requests and spares reading all ids in the common case of no change. Both
    // are repeated together if one of them fails.
    QCoro::Task<bool> checking = requestWithRetry<bool>(u"unchanged check for "_s + table,
                                                        [this, table, localIds] { return isUnchanged(table, localIds); });
    if (co_await checking) {
        QCoro::Task<void> marking = syncState_->setLastSync(table, DateTime::now(clock_).toUtc());
        co_await marking;
        devLog(u"✅ Reconciled "_s + table + u": unveraendert (Anzahl + hoechste id) in "_s
               + QString::number(elapsedMillis(startMicros)) + u"ms."_s);
        co_return true;
    }

    auto remote = std::make_shared<IdCollection>();
    PageStep collect = [this, remote](std::vector<Row> rows) { return collectRemoteIds(remote, std::move(rows)); };
    // Requests the id column alone; the pages serve just for comparison and are not stored.
    QCoro::Task<void> idPages = forEachRemotePage(ops, std::nullopt, std::move(collect), table, kId);
    co_await idPages;
    const std::set<qint64> remoteIds(remote->ids.begin(), remote->ids.end());

    // Local 1, 2, 5 against remote 2, 5, 8 deletes 1 here and fetches 8 below. Rows whose id
    // exists on both sides are not transferred again.
    std::vector<qint64> removed;
    for (const qint64 id : localIds) {
        if (!remoteIds.contains(id))
            removed.push_back(id);
    }
    // Counted before the list is moved into the deletion, for the closing log line.
    const qint64 removedCount = qint64(removed.size());
    QCoro::Task<void> deleting = deleteLocalRows(ops, std::move(removed));
    co_await deleting;

    std::vector<qint64> missing;
    for (const qint64 id : remoteIds) { // ascending
        if (!localSet.contains(id))
            missing.push_back(id);
    }
    qint64 added = 0;
    // Fetches complete rows by id in portions, which keeps the filter of one request bounded. A
    // row deleted remotely in the meantime is simply absent from the answer, so the rows stored
    // are counted and not the ids requested.
    for (std::size_t start = 0; start < missing.size(); start += kFetchByIdChunk) {
        const std::size_t end = std::min(missing.size(), start + kFetchByIdChunk);
        Row chunk = Row::array();
        for (std::size_t i = start; i < end; ++i)
            chunk.push_back(missing[i]);
        std::function<QCoro::Task<std::vector<Row>>()> request = [this, table, chunk] {
            return client_->from(table).select().in(kId, chunk).list();
        };
        QCoro::Task<std::vector<Row>> fetching = requestWithRetry<std::vector<Row>>(
            table + u" ids ["_s + QString::number(start) + u',' + QString::number(end) + u')', std::move(request));
        std::vector<Row> rows = co_await fetching;
        QCoro::Task<StoredRows> storing = ops->storeRows(std::move(rows));
        const StoredRows stored = co_await storing;
        added += stored.stored;
        if (onRowsLoaded)
            onRowsLoaded(table, stored.stored);
    }

    QCoro::Task<void> marking = syncState_->setLastSync(table, DateTime::now(clock_).toUtc());
    co_await marking;
    devLog(u"✅ Reconciled "_s + table + u": +"_s + QString::number(added) + u" neu, -"_s + QString::number(removedCount)
           + u" entfernt ("_s + QString::number(remoteIds.size()) + u" remote) in "_s
           + QString::number(elapsedMillis(startMicros)) + u"ms."_s);
    co_return true;
}

QCoro::Task<void> BaseUniversalService::storeReconcilePage(std::shared_ptr<const TableOps> ops,
                                                           std::shared_ptr<IdCollection> collected,
                                                           std::vector<Row> rows)
{
    // Counted before the move; it includes rows that storeRows cannot read.
    collected->rowCount += qint64(rows.size());
    QCoro::Task<StoredRows> storing = ops->storeRows(std::move(rows));
    co_await storing;
}

QCoro::Task<void> BaseUniversalService::collectRemoteIds(std::shared_ptr<IdCollection> collected,
                                                         std::vector<Row> rows)
{
    for (const Row& row : rows) {
        if (const auto id = rowIdOf(row))
            collected->ids.push_back(*id);
    }
    // Nothing is awaited here; the co_return makes this a coroutine, as the page step has to
    // return a task.
    co_return;
}

// Same number of rows and the same highest id on both sides: nothing to reconcile.
QCoro::Task<bool> BaseUniversalService::isUnchanged(QString table, std::vector<qint64> localIds)
{
    // Asks for the count without the rows. An answer without a count becomes -1, which matches no
    // list size, so the full comparison runs.
    QCoro::Task<TableResult> counting = client_->from(table).select(kId).headOnly().execute();
    const TableResult counted = co_await counting;
    if (counted.count.value_or(-1) != qint64(localIds.size()))
        co_return false;
    QCoro::Task<std::vector<Row>> probing = client_->from(table).select(kId).order(kId, false).limit(1).list();
    const std::vector<Row> highest = co_await probing;
    // Descending order with a limit of one gives the highest id; an empty table counts as 0 on
    // both sides. Local 3, 5, 8 against remote 5, 8, 9 agree in number, but 8 differs from 9, so
    // the tables are compared.
    const qint64 remoteHighest = highest.empty() ? 0 : rowIdOf(highest.front()).value_or(0);
    const qint64 localHighest = localIds.empty() ? 0 : *std::max_element(localIds.begin(), localIds.end());
    co_return remoteHighest == localHighest;
}

// Starts the counts side by side and waits for all of them. `counted` and `counts` are filled in
// step, so index i means the same table in both. A table whose count failed is left out of the
// result instead of failing the whole call.
QCoro::Task<BaseUniversalService::RemoteRowCounts> BaseUniversalService::countAllRemoteRows(bool includeHardDeleteTables)
{
    std::vector<std::shared_ptr<const TableOps>> counted;
    std::vector<QCoro::Task<qint64>> counts;
    for (const auto& entry : configs_) {
        if (!includeHardDeleteTables && entry.second->hardDelete)
            continue;
        counted.push_back(entry.second);
        counts.push_back(countRemoteRows(entry.second));
    }
    QCoro::Task<std::vector<qint64>> all = whenAll(std::move(counts));
    const std::vector<qint64> values = co_await all;
    RemoteRowCounts result;
    for (std::size_t i = 0; i < counted.size(); ++i) {
        if (values[i] >= 0)
            result.emplace_back(counted[i]->tableName, values[i]);
    }
    co_return result;
}

// Counts what the next load would read: rows newer than the marker, or the whole table without one
// and for `hardDelete` tables. There is a time limit but no retry.
QCoro::Task<qint64> BaseUniversalService::countRemoteRows(std::shared_ptr<const TableOps> ops)
{
    try {
        QCoro::Task<std::optional<DateTime>> resolving = resolveLastSync(ops);
        const std::optional<DateTime> since = co_await resolving;
        TableQuery query = client_->from(ops->tableName).select(kId).headOnly();
        if (since)
            query.gt(kUpdatedAt, rowValue(since->toUtc().toIso8601String()));
        QCoro::Task<TableResult> counting = withTimeout(query.execute(), kRequestTimeout, scheduler_);
        const TableResult result = co_await counting;
        co_return result.count.value_or(0);
    } catch (...) {
        devLog(u"⚠️ count for "_s + ops->tableName + u" failed: "_s + errorText(std::current_exception()));
    }
    // No real count is negative, so -1 tells a failed request apart from an empty table, which
    // gives 0.
    co_return -1;
}
