/*
 * Runs the typed reads and writes of a synchronised table on top of T's registration, which
 * supplies the table name, the JSON parser and the local DAO. A write sends its request, parses
 * the answered row, stores it through the DAO and then hands it to the echo filter, in that order.
 * The backend's answer decides the result: once a request has succeeded, a failure to store the
 * row locally is logged and changes nothing for the caller, except in mirrorStoredRows, which
 * passes it on. Live lists are kept per entity type in maps of the service, and loading is handed
 * to the untyped loadTable.
 */
#pragma once

// Definitions of BaseUniversalService's member templates. Included only by the .cpp files that instantiate
// them for the registered entity types (LUMRIK_INSTANTIATE_UNIVERSAL_SERVICE).

#include <exception>
#include <utility>
#include <vector>

#include "app/data/services/universal/base_universal_service.h"
#include "platform/async/outcome.h"
#include "platform/async/when_all.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

namespace universal_detail {

// Log text for an id that may be absent; add uses it for the id of the entity parsed from the
// answer.
inline QString idText(std::optional<qint64> id)
{
    return id ? QString::number(*id) : QStringLiteral("null");
}

// One live list per entity type, shared by every caller, replaying the latest list, and kept open by a
// subscription of the service's own so it survives callers coming and going.
template<class T, class Open>
Stream<std::vector<T>> sharedList(std::unordered_map<std::type_index, std::any>& streams,
                                  std::unordered_map<std::type_index, Subscription>& keepAlive, Open open)
{
    const std::type_index type(typeid(T));
    // The key is the entity type, so the std::any found under it holds exactly
    // Stream<std::vector<T>> and the cast matches. A hit returns before open is called, so the DAO
    // query is opened on the first request for a type and not again while the entry exists.
    if (const auto found = streams.find(type); found != streams.end())
        return std::any_cast<Stream<std::vector<T>>>(found->second);
    Stream<std::vector<T>> shared = open().shareReplay1();
    // The listener ignores the lists; what counts is the Subscription it returns, which lives in
    // the service's map. Without it, the last caller to leave would also be the last listener of
    // the shared stream.
    keepAlive.insert_or_assign(type, shared.listen([](const std::vector<T>&) {}));
    streams.insert_or_assign(type, shared);
    return shared;
}

} // namespace universal_detail

template<class T>
Stream<std::vector<T>> BaseUniversalService::observe()
{
    const auto config = configFor<T>();
    // The lambda may capture the local config by reference because sharedList calls it before
    // returning and does not store it.
    return universal_detail::sharedList<T>(liveStreams_, keepAliveSubscriptions_, [&] { return config->dao->observeAll(); });
}

template<class T>
Stream<std::vector<T>> BaseUniversalService::observeAllIncludingDeleted()
{
    const auto config = configFor<T>();
    // This list needs its own pair of maps. Both variants have the same key and the same C++ type,
    // so with shared maps whichever was opened first would be returned for both, and the cast
    // would not notice.
    return universal_detail::sharedList<T>(liveStreamsIncludingDeleted_, keepAliveSubscriptionsIncludingDeleted_,
                                           [&] { return config->dao->observeAllIncludingDeleted(); });
}

template<class T>
QCoro::Task<std::vector<T>> BaseUniversalService::mirrorStoredRows(std::vector<Row> rows)
{
    const std::shared_ptr<const EntityConfig<T>> config = configFor<T>();
    // Parsing comes before any storing: if one row does not read, the exception leaves here with
    // nothing stored and nothing remembered.
    std::vector<T> parsed = parseRows(*config, rows);
    // parsed is copied because it is also the result, while the rows are not needed again and are
    // moved.
    QCoro::Task<void> store = storeOwnWrites(config, parsed, std::move(rows));
    co_await store;
    co_return parsed;
}

template<class T>
QCoro::Task<T> BaseUniversalService::mirror(std::shared_ptr<const EntityConfig<T>> config, Row row)
{
    // A row that does not parse throws before the local table or the echo filter is touched. The
    // callers that have just written the row catch this and log it.
    T entity = config->fromJson(row);
    QCoro::Task<void> store = config->dao->insertOrUpdate(entity);
    co_await store;
    // Only after the local row is there: an echo arriving earlier is simply written again.
    rememberOwnWrite(config->tableName, row);
    co_return entity;
}

// All or nothing: the first row that fails to parse discards the entities read so far. On success
// the result has one entity per row, in the same order, and is empty for empty input.
template<class T, class Rows>
std::vector<T> BaseUniversalService::parseRows(const EntityConfig<T>& config, const Rows& rows)
{
    std::vector<T> parsed;
    parsed.reserve(rows.size());
    for (const Row& row : rows)
        parsed.push_back(config.fromJson(row));
    return parsed;
}

template<class T>
QCoro::Task<void> BaseUniversalService::storeOwnWrites(std::shared_ptr<const EntityConfig<T>> config,
                                                       std::vector<T> entities, std::vector<Row> rows)
{
    QCoro::Task<void> store = config->dao->insertAll(std::move(entities));
    // If the batch fails, the exception skips the loop below. The rows then stay unknown to the
    // echo filter, so their echoes are not dropped as own writes and can still bring the local
    // table up to date.
    co_await store;
    // Only after the local rows are there, as in mirror.
    for (const Row& row : rows)
        rememberOwnWrite(config->tableName, row);
}

template<class T>
QCoro::Task<void> BaseUniversalService::removePlaceholder(std::shared_ptr<const EntityConfig<T>> config,
                                                          std::optional<qint64> id, QString logPrefix)
{
    // No id means that no placeholder was stored, either because none was asked for or because
    // storing it failed.
    if (!id)
        co_return;
    try {
        QCoro::Task<void> removal = config->dao->deleteById(*id);
        co_await removal;
    } catch (...) {
        // The error ends here, so a placeholder that cannot be removed does not change the result
        // of add.
        devLog(logPrefix + QString::number(*id) + QStringLiteral(": ") + errorText(std::current_exception()));
    }
}

template<class T>
QCoro::Task<std::optional<T>> BaseUniversalService::add(T entity, AddOptions options)
{
    const auto config = configFor<T>();
    // The reference stays valid across the awaits below because config is a shared_ptr held by
    // this coroutine, even if the type is registered anew in the meantime.
    const QString& table = config->tableName;
    devLog(QStringLiteral("➕ Adding entity to ") + table + QStringLiteral("..."));

    std::optional<qint64> placeholderId;
    if (options.optimistic) {
        try {
            // Microseconds become milliseconds and the sign is flipped: 1700000000000000 gives the
            // id -1700000000000.
            const qint64 id = -(clock_.nowMicros() / 1000);
            // The placeholder is built from a JSON copy, since T is written to generically through
            // toJson and fromJson. The caller's entity stays unchanged and is the source of the
            // payload below.
            Row json = entity.toJson();
            json["id"] = id;
            QCoro::Task<void> store = config->dao->insertOrUpdate(config->fromJson(json));
            co_await store;
            // Set after the store has finished, so a failed placeholder leaves this empty and the
            // later cleanup does nothing.
            placeholderId = id;
        } catch (...) {
            devLog(QStringLiteral("⚠️ add: optimistic placeholder skipped: ") + errorText(std::current_exception()));
        }
    }

    std::optional<Row> returned;
    std::optional<T> parsed;
    // C++ does not allow co_await inside a catch handler, so the error is kept here and the
    // cleanup, which has to await, runs after the try block.
    std::exception_ptr failure;
    try {
        Row payload = entity.toJson();
        payload.erase("id"); // the backend assigns it
        QCoro::Task<Row> insert = client_->from(table).insert(std::move(payload)).select().single();
        returned = co_await insert;
        // Parsing belongs to the same try block, so an answer that does not read also counts as a
        // failure. Past the failure branch, both returned and parsed are therefore set.
        parsed = config->fromJson(*returned);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        devLog(QStringLiteral("❌ Failed to add entity to ") + table + QStringLiteral(": ") + errorText(failure));
        // The placeholder goes first, so the list stops showing the row before a possible reload
        // of the referenced table begins.
        QCoro::Task<void> cleanup = removePlaceholder(config, placeholderId, QStringLiteral("⚠️ add: failed to remove placeholder "));
        co_await cleanup;
        QCoro::Task<void> repair = repairCacheAfterForeignKeyViolation(failure);
        co_await repair;
        co_return std::nullopt;
    }

    // Removing the placeholder before storing the real row keeps the two from standing in the list
    // side by side, as they have different ids. If the removal fails, the real row is stored all
    // the same.
    QCoro::Task<void> cleanup = removePlaceholder(config, placeholderId, QStringLiteral("⚠️ add: failed to remove placeholder "));
    co_await cleanup;
    try {
        // Stores the entity already parsed above instead of calling mirror, which would parse the
        // row a second time.
        QCoro::Task<void> store = config->dao->insertOrUpdate(*parsed);
        co_await store;
        rememberOwnWrite(table, *returned);
    } catch (...) {
        devLog(QStringLiteral("⚠️ add: failed to mirror to local DAO: ") + errorText(std::current_exception()));
    }
    devLog(QStringLiteral("✅ Successfully added entity to ") + table + QStringLiteral(", id: ")
           + universal_detail::idText(entityIdOf(*parsed)) + QStringLiteral("."));
    co_return parsed;
}

template<class T>
QCoro::Task<bool> BaseUniversalService::update(T entity)
{
    const std::optional<qint64> entityId = entityIdOf(entity);
    // This is a coroutine, so the exception reaches the caller when the task is awaited, not at
    // the call itself.
    if (!entityId)
        throw ArgumentError(QStringLiteral("Entity must have an ID to be updated."));
    const qint64 id = *entityId;
    const auto config = configFor<T>();
    const QString& table = config->tableName;
    const QString idText = QString::number(id);
    devLog(QStringLiteral("✏️ Updating entity in ") + table + QStringLiteral(", id: ") + idText + QStringLiteral("..."));

    QCoro::Task<std::optional<Row>> updating =
        updateRowLogged(config, std::move(entity), QStringLiteral("⚠️ update: no row affected for id "));
    const std::optional<Row> row = co_await updating;
    // The reason has already been logged by updateRowLogged, and a foreign-key repair, if one was
    // due, has finished.
    if (!row)
        co_return false;
    // The backend has the change by now, so a local failure still yields true. The row is then not
    // remembered as an own write, and its echo can supply it.
    try {
        QCoro::Task<T> stored = mirror(config, *row);
        co_await stored;
    } catch (...) {
        devLog(QStringLiteral("⚠️ update: failed to mirror to local DAO: ") + errorText(std::current_exception()));
    }
    devLog(QStringLiteral("✅ Successfully updated entity with id ") + idText + QStringLiteral(" in ") + table
           + QStringLiteral("."));
    co_return true;
}

template<class T>
QCoro::Task<void> BaseUniversalService::updateOrThrow(T entity)
{
    const std::optional<qint64> entityId = entityIdOf(entity);
    if (!entityId)
        throw ArgumentError(QStringLiteral("Entity must have an ID to be updated."));
    const qint64 id = *entityId;
    const auto config = configFor<T>();
    const QString& table = config->tableName;
    // No try block surrounds the request, so the backend's error goes to the caller unchanged.
    // Unlike update, this path starts no foreign-key repair; a caller that wants one can pass the
    // error to repairCacheAfterForeignKeyViolation.
    QCoro::Task<std::vector<Row>> request = updateRequest(table, id, entity.toJson());
    const std::vector<Row> rows = co_await request;
    // An update that matches no row is not reported as an error but as an empty answer, so it has
    // to be tested for separately.
    if (rows.empty())
        throw StateError(QStringLiteral("update betraf keine Zeile: ") + table + u'#' + QString::number(id)
                         + QStringLiteral(" existiert remote nicht (mehr) oder ist nicht sichtbar."));
    // A normal return means that the backend took the update; it does not promise that the local
    // row is already current.
    try {
        QCoro::Task<T> stored = mirror(config, rows.front());
        co_await stored;
    } catch (...) {
        devLog(QStringLiteral("⚠️ updateOrThrow: failed to mirror to local DAO: ")
               + errorText(std::current_exception()));
    }
}

template<class T>
QCoro::Task<std::optional<Row>> BaseUniversalService::updateRowLogged(std::shared_ptr<const EntityConfig<T>> config,
                                                                      T entity, QString noRowLine)
{
    const QString& table = config->tableName;
    // Precondition: the entity has an id. update and updateAll check this before they call, and
    // the optional is not tested again here.
    const qint64 id = *entityIdOf(entity);
    const QString idText = QString::number(id);
    // outcomeOfCall returns the error as a value, so the failure branch can await the repair,
    // which a catch handler could not.
    Outcome<std::vector<Row>> updated =
        co_await outcomeOfCall([&] { return updateRequest(table, id, entity.toJson()); });
    const std::exception_ptr failure = updated.error;
    if (failure) {
        devLog(QStringLiteral("❌ Failed to update entity with id ") + idText + QStringLiteral(" in ") + table
               + QStringLiteral(": ") + errorText(failure));
        QCoro::Task<void> repair = repairCacheAfterForeignKeyViolation(failure);
        co_await repair;
        co_return std::nullopt;
    }
    // The value is read after the error has been ruled out; it may still be an empty list.
    std::vector<Row>& rows = *updated.value;
    if (rows.empty()) {
        devLog(noRowLine + idText + QStringLiteral(" in ") + table + QStringLiteral("."));
        co_return std::nullopt;
    }
    co_return std::move(rows.front());
}

template<class T>
QCoro::Task<bool> BaseUniversalService::updateAll(std::vector<T> entities)
{
    if (entities.empty())
        co_return true;
    // All ids are checked before the first request is created, so one entity without an id, even
    // the last, means that nothing is sent.
    for (const T& entity : entities) {
        if (!entityIdOf(entity))
            throw ArgumentError(QStringLiteral("Every entity must have an ID to be updated."));
    }
    const auto config = configFor<T>();
    const QString& table = config->tableName;
    const QString count = QString::number(entities.size());
    devLog(QStringLiteral("✏️ Updating ") + count + QStringLiteral(" entities in ") + table + QStringLiteral("..."));

    std::vector<QCoro::Task<std::optional<Row>>> updates;
    updates.reserve(entities.size());
    // The tasks are all created before any is awaited, so the requests overlap and must not depend
    // on each other's order. Each entity is moved into its task and must not be read from the
    // vector afterwards.
    for (T& entity : entities)
        updates.push_back(updateRowLogged(config, std::move(entity), QStringLiteral("❌ updateAll: no row with id ")));
    // Failures arrive as empty answers rather than exceptions, so one failed row does not keep the
    // others from being collected. There is one answer per entity.
    QCoro::Task<std::vector<std::optional<Row>>> all = whenAll(std::move(updates));
    const std::vector<std::optional<Row>> answers = co_await all;

    // The updates are separate requests, not one transaction. With five entities of which two
    // fail, three rows are collected here and stored locally, the log reports 2 of 5 failed, and
    // the result is false.
    std::vector<Row> returned;
    for (const auto& answer : answers) {
        if (answer)
            returned.push_back(*answer);
    }
    if (!returned.empty()) {
        try {
            // returned is passed as a copy: parseRows reads it within the same call, where the
            // order of evaluating arguments is not fixed, and its size is compared below.
            QCoro::Task<void> store = storeOwnWrites(config, parseRows(*config, returned), returned);
            co_await store;
        } catch (...) {
            devLog(QStringLiteral("⚠️ updateAll: failed to mirror to local DAO: ") + errorText(std::current_exception()));
        }
    }
    // This compares backend answers alone, so a failed local store does not turn the result into
    // false.
    if (returned.size() < answers.size()) {
        devLog(QStringLiteral("❌ updateAll: ") + QString::number(answers.size() - returned.size())
               + QStringLiteral(" of ") + count + QStringLiteral(" rows failed in ") + table + QStringLiteral("."));
        co_return false;
    }
    devLog(QStringLiteral("✅ Successfully updated ") + count + QStringLiteral(" entities in ") + table
           + QStringLiteral("."));
    co_return true;
}

template<class T>
QCoro::Task<bool> BaseUniversalService::remove(qint64 id)
{
    const auto config = configFor<T>();
    const QString& table = config->tableName;
    const QString idText = QString::number(id);
    devLog(QStringLiteral("🗑️ Marking ") + table + QStringLiteral(" id=") + idText + QStringLiteral(" as deleted..."));

    Outcome<std::optional<Row>> marked = co_await outcomeOfCall([&] {
        // Sends the flag by itself instead of a whole row, so the other columns are not
        // overwritten with older local values.
        return client_->from(table).update(Row{{"deleted", true}}).eq(QStringLiteral("id"), id).select().maybeSingle();
    });
    if (marked.error) {
        // No foreign-key repair: setting the flag references nothing new.
        devLog(QStringLiteral("❌ Failed to delete entity with id ") + idText + QStringLiteral(" in ") + table
               + QStringLiteral(": ") + errorText(marked.error));
        co_return false;
    }
    // Two levels: the outer value is present because the request succeeded, while the inner
    // optional is empty when no row matched the id.
    std::optional<Row>& row = *marked.value;
    if (!row) {
        devLog(QStringLiteral("⚠️ delete: no row affected for id ") + idText + QStringLiteral(" in ") + table
               + QStringLiteral("."));
        co_return false;
    }
    try {
        // The answered row carries the deleted flag, so storing it takes the entity out of observe
        // while observeAllIncludingDeleted still lists it.
        QCoro::Task<T> stored = mirror(config, std::move(*row));
        co_await stored;
    } catch (...) {
        devLog(QStringLiteral("⚠️ delete: failed to mirror to local DAO: ") + errorText(std::current_exception()));
    }
    devLog(QStringLiteral("✅ Successfully marked entity with id ") + idText + QStringLiteral(" as deleted in ") + table
           + QStringLiteral("."));
    co_return true;
}

template<class T>
QCoro::Task<bool> BaseUniversalService::initialLoadFromRemote()
{
    // T serves to look up the registration; from here on the load works on TableOps. The lookup
    // happens at each call, so the reload action stored by registerEntity uses the registration
    // that is current when it runs.
    QCoro::Task<bool> load = loadTable(configFor<T>());
    co_return co_await load;
}

// Instantiates every member template for one entity type; used once per type in the services' .cpp files.
#define LUMRIK_INSTANTIATE_UNIVERSAL_SERVICE(T)                                                                  \
    template void BaseUniversalService::registerEntity<T>(std::shared_ptr<const EntityConfig<T>>);             \
    template Stream<std::vector<T>> BaseUniversalService::observe<T>();                                         \
    template Stream<std::vector<T>> BaseUniversalService::observeAllIncludingDeleted<T>();                      \
    template QCoro::Task<std::optional<T>> BaseUniversalService::add<T>(T, AddOptions);                         \
    template QCoro::Task<bool> BaseUniversalService::update<T>(T);                                              \
    template QCoro::Task<void> BaseUniversalService::updateOrThrow<T>(T);                                       \
    template QCoro::Task<bool> BaseUniversalService::updateAll<T>(std::vector<T>);                              \
    template QCoro::Task<bool> BaseUniversalService::remove<T>(qint64);                                         \
    template QCoro::Task<bool> BaseUniversalService::initialLoadFromRemote<T>();
