/*
 * Reads and writes entity rows through two stores: the backend, which decides whether a write
 * counts, and the local mirror behind the type's DAO, which serves the plain reads. Each operation
 * looks up the type's registered config first, so a type must be registered before use. A write
 * goes to the backend, and the rows it returns are then copied into the mirror under the echo
 * filter. saveEdited reduces two entities to changed columns and hands them to saveChanges, which
 * reads, compares and writes on condition. Column values are encrypted just before sending and
 * compared in plain form.
 */
#pragma once

// Definitions of UniversalEntityService's member templates, instantiated once per entity type with
// LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE.

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/universal/base_universal_service_impl.h"
#include "app/data/services/universal/universal_entity_service.h"

namespace universal_detail {

// "a, b, c": the keys of a row of changed columns.
inline QString columnNames(const Row& fields)
{
    // Logs built from this list carry column names without their values, so the contents of a row
    // stay out of the log.
    QStringList names;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        names << QString::fromStdString(it.key());
    return names.join(QStringLiteral(", "));
}

} // namespace universal_detail

// The config stores its DAO under a more general type, so the entity operations are reached by a
// runtime cast. A config registered with another kind of DAO ends in a StateError here rather than
// in a null pointer at the caller.
template<class T>
std::shared_ptr<BaseEntityDao<T>> UniversalEntityService::entityDaoOf(const EntityConfig<T>& config) const
{
    auto dao = std::dynamic_pointer_cast<BaseEntityDao<T>>(config.dao);
    if (!dao)
        throw StateError(QStringLiteral("The data-access object of ") + config.tableName
                         + QStringLiteral(" is not an entity data-access object."));
    return dao;
}

template<class T>
QCoro::Task<std::vector<T>> UniversalEntityService::getAll()
{
    const auto config = configFor<T>();
    // The shared pointer returned by entityDaoOf is gone after this statement, while the read may
    // still be suspended. The DAO stays alive because the config, held in the coroutine frame,
    // owns it too.
    QCoro::Task<std::vector<T>> reading = entityDaoOf(*config)->getAll();
    co_return co_await reading;
}

template<class T>
Stream<std::optional<T>> UniversalEntityService::observeById(qint64 id)
{
    // This is a plain function, not a coroutine, so a StateError from the DAO lookup is thrown at
    // the call itself and not through the stream.
    return entityDaoOf(*configFor<T>())->observeById(id);
}

// Errors end here in the log. addAll calls this on both its success and its failure path, and a
// failed cleanup must neither replace the backend's error nor turn a finished insert into a
// failure.
template<class T>
QCoro::Task<void> UniversalEntityService::removePlaceholders(std::shared_ptr<const EntityConfig<T>> config,
                                                             std::vector<qint64> ids)
{
    // The list is empty when the caller did not ask for optimistic rows or when storing them
    // failed.
    if (ids.empty())
        co_return;
    try {
        QCoro::Task<void> removal = config->dao->deleteByIds(std::move(ids));
        co_await removal;
    } catch (...) {
        devLog(QStringLiteral("⚠️ addAll: failed to remove placeholders: ") + errorText(std::current_exception()));
    }
}

// The steps run in a fixed order: placeholders, backend insert, removal of the placeholders,
// mirroring of the stored rows. Only the insert and the parsing of its answer can fail the call;
// trouble with the local store is logged and passed over.
template<class T>
QCoro::Task<std::vector<T>> UniversalEntityService::addAll(std::vector<T> entities, AddOptions options)
{
    const auto config = configFor<T>();
    const QString& table = config->tableName;
    if (entities.empty()) {
        devLog(QStringLiteral("Attempted to add an empty list of entities to ") + table
               + QStringLiteral(". Operation skipped."));
        co_return std::vector<T>();
    }
    const qint64 start = clock().nowMicros();
    const QString count = QString::number(entities.size());
    devLog(QStringLiteral("➕ Adding ") + count + QStringLiteral(" entities to ") + table + QStringLiteral("..."));

    std::vector<qint64> placeholderIds;
    if (options.optimistic) {
        try {
            const qint64 millis = clock().nowMicros() / 1000;
            std::vector<T> placeholders;
            std::vector<qint64> ids;
            for (std::size_t i = 0; i < entities.size(); ++i) {
                // Counting down from the negated time gives each entity of the batch its own id:
                // at 1700000000000 ms, three entities get -1700000000000, -1700000000001 and
                // -1700000000002.
                const qint64 id = -millis - qint64(i);
                // The copy is made through JSON because the id has to be replaced; the entities
                // themselves stay unchanged for the payload below.
                Row json = entities[i].toJson();
                json["id"] = id;
                placeholders.push_back(config->fromJson(json));
                ids.push_back(id);
            }
            QCoro::Task<void> store = config->dao->insertAll(std::move(placeholders));
            co_await store;
            // Taken over only once the store has succeeded, so after an error the later removal
            // has nothing to do.
            placeholderIds = std::move(ids);
        } catch (...) {
            devLog(QStringLiteral("⚠️ addAll: optimistic placeholders skipped: ") + errorText(std::current_exception()));
        }
    }

    std::vector<Row> returned;
    std::vector<T> parsed;
    // C++ forbids co_await inside a catch handler. The error is therefore kept here and dealt with
    // after the try block, where the cleanup can be awaited; the other write methods use the same
    // pattern.
    std::exception_ptr failure;
    try {
        Row payload = Row::array();
        for (const T& entity : entities) {
            Row json = entity.toJson();
            json.erase("id"); // the backend assigns the ids
            payload.push_back(std::move(json));
        }
        QCoro::Task<std::vector<Row>> insert = client().from(table).insert(std::move(payload)).select().list();
        returned = co_await insert;
        // Parsing sits inside the try so that an exception from it takes the same path as a failed
        // request and the placeholders are still removed.
        parsed = parseRows(*config, returned);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        devLog(QStringLiteral("❌ Failed to add a batch of ") + count + QStringLiteral(" entities to ") + table
               + QStringLiteral(": ") + errorText(failure));
        // The removal is awaited before the rethrow, so that the caller sees the error after the
        // attempt to clear the temporary rows.
        QCoro::Task<void> cleanup = removePlaceholders(config, std::move(placeholderIds));
        co_await cleanup;
        std::rethrow_exception(failure);
    }

    // Removing first keeps a placeholder from showing beside the stored row that replaces it,
    // since the two have different ids.
    QCoro::Task<void> cleanup = removePlaceholders(config, std::move(placeholderIds));
    co_await cleanup;
    try {
        // `returned` is given away here, but `parsed` is still needed for the log and the result
        // and so must not be moved.
        QCoro::Task<void> store = storeOwnWrites(config, parsed, std::move(returned));
        co_await store;
    } catch (...) {
        devLog(QStringLiteral("⚠️ addAll: failed to mirror to local DAO: ") + errorText(std::current_exception()));
    }
    devLog(QStringLiteral("✅ Successfully added a batch of ") + QString::number(parsed.size())
           + QStringLiteral(" entities to ") + table + QStringLiteral(" in ")
           + QString::number(elapsedMillis(start)) + QStringLiteral("ms."));
    co_return parsed;
}

// Unlike addAll and updateFieldsForIds, this reports a backend error as false instead of throwing,
// so callers learn the reason only from the log.
template<class T>
QCoro::Task<bool> UniversalEntityService::updateFields(qint64 id, Row fields)
{
    const auto config = configFor<T>();
    const QString& table = config->tableName;
    const QString idText = QString::number(id);
    if (!fields.is_object() || fields.empty()) {
        devLog(QStringLiteral("⚠️ updateFields called with empty fields for ") + table + QStringLiteral(" (id=")
               + idText + QStringLiteral("). Skipping."));
        co_return true;
    }
    // Must be read before `fields` is moved into the encryption below; otherwise the log lines
    // would have no names to show.
    const QString names = universal_detail::columnNames(fields);

    std::optional<Row> row;
    std::exception_ptr failure;
    try {
        Row encrypted = encryptEntityJson(table, std::move(fields));
        QCoro::Task<std::optional<Row>> request =
            client().from(table).update(std::move(encrypted)).eq(QStringLiteral("id"), id).select().maybeSingle();
        row = co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        devLog(QStringLiteral("❌ Failed to update fields for entity with id ") + idText + QStringLiteral(" in ")
               + table + QStringLiteral("."));
        devLog(errorText(failure));
        QCoro::Task<void> repair = repairCacheAfterForeignKeyViolation(failure);
        co_await repair;
        co_return false;
    }
    // The request itself went through, but no row came back for this id, so there is nothing to
    // mirror.
    if (!row) {
        devLog(QStringLiteral("⚠️ updateFields: no row affected for id ") + idText + QStringLiteral(" in ") + table
               + QStringLiteral(". Fields: ") + names);
        co_return false;
    }
    try {
        // The backend already holds the change at this point, so a mirror error is logged and the
        // result stays true.
        QCoro::Task<T> stored = mirror(config, std::move(*row));
        co_await stored;
    } catch (...) {
        devLog(QStringLiteral("⚠️ updateFields: failed to mirror to local DAO: ") + errorText(std::current_exception()));
    }
    devLog(QStringLiteral("✅ Successfully updated fields for entity with id ") + idText + QStringLiteral(" in ")
           + table + QStringLiteral(". Fields: ") + names);
    co_return true;
}

template<class T>
QCoro::Task<int> UniversalEntityService::updateFieldsForIds(std::vector<qint64> ids, Row fields)
{
    const auto config = configFor<T>();
    const QString& table = config->tableName;
    if (ids.empty() || !fields.is_object() || fields.empty())
        co_return 0;
    const QString names = universal_detail::columnNames(fields);
    // Encrypted once, before the loop, and copied into each request. It must not be moved there,
    // or the second run would have nothing to send.
    const Row encrypted = encryptFieldUpdate(table, std::move(fields));

    int count = 0;
    // With 450 ids the runs cover the indexes 0-199, 200-399 and 400-449; std::min shortens the
    // last one.
    for (std::size_t start = 0; start < ids.size(); start += kUpdateChunk) {
        const std::size_t end = std::min(ids.size(), start + kUpdateChunk);
        Row run = Row::array();
        for (std::size_t i = start; i < end; ++i)
            run.push_back(ids[i]);
        QCoro::Task<std::vector<Row>> request =
            client().from(table).update(encrypted).in(QStringLiteral("id"), std::move(run)).select().list();
        // Awaited outside the try below, so a backend error leaves the method and the remaining
        // runs are not sent.
        const std::vector<Row> rows = co_await request;
        try {
            QCoro::Task<void> store = storeOwnWrites(config, parseRows(*config, rows), rows);
            co_await store;
        } catch (...) {
            devLog(QStringLiteral("⚠️ updateFieldsForIds: failed to mirror to local DAO: ")
                   + errorText(std::current_exception()));
        }
        // Counts the rows the backend returned, not the ids asked for, and does so even if
        // mirroring failed. If 3 of 450 ids match no row, the log shows 447/450.
        count += int(rows.size());
    }
    devLog(QStringLiteral("✅ updateFieldsForIds: ") + QString::number(count) + u'/' + QString::number(ids.size())
           + QStringLiteral(" rows in ") + table + QStringLiteral(". Fields: ") + names);
    co_return count;
}

template<class T>
QCoro::Task<SaveResult<T>> UniversalEntityService::saveEdited(const T& loaded, const T& edited)
{
    // Both references are read before the first co_await, and saveChanges receives its own copies.
    // Reading `loaded` or `edited` after a suspension would require the caller to keep them alive
    // that long.
    const Row before = plainRowOf(loaded);
    Row changes = edit_merge::changedColumns(before, plainRowOf(edited));
    const std::optional<qint64> id = loaded.id;
    if (!id) {
        devLog(QStringLiteral("❌ saveEdited: the row has no id"));
        co_return SaveResult<T>{};
    }
    QCoro::Task<SaveResult<T>> saving = saveChanges<T>(*id, before, std::move(changes));
    co_return co_await saving;
}

// An optimistic save loop without a lock. Suppose `loaded` is {a:1, b:2} and `changes` is {b:3}.
// If the row now reads {a:5, b:2}, only b is sent and the kind is merged; if it reads {a:1, b:4},
// the save stops with a conflict in b. A default-constructed result stands for an error, a missing
// row or too many attempts.
template<class T>
QCoro::Task<SaveResult<T>> UniversalEntityService::saveChanges(qint64 id, Row loaded, Row changes, RowWriter write)
{
    using Kind = typename SaveResult<T>::Kind;
    const auto config = configFor<T>();
    const QString& table = config->tableName;
    const QString idText = QString::number(id);
    // Only a row that changed between reading and writing leads to another round; every other
    // outcome returns from inside the loop.
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        std::optional<Row> current;
        std::optional<T> latest;
        std::exception_ptr failure;
        try {
            QCoro::Task<std::optional<Row>> reading =
                client().from(table).select().eq(QStringLiteral("id"), id).maybeSingle();
            current = co_await reading;
            if (current)
                latest = config->fromJson(*current);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure || !latest) {
            devLog(QStringLiteral("❌ saveChanges: could not read ") + table + u'#' + idText
                   + (failure ? QStringLiteral(": ") + errorText(failure) : QStringLiteral(" (gone)")));
            co_return SaveResult<T>{};
        }
        // The row goes through the entity to get plain values, the form in which `loaded` and
        // `changes` arrive.
        const Row latestRow = plainRowOf(*latest);
        SaveResult<T> result;
        // Compared anew in each round against the row just read, but always with the original
        // `loaded`, so a change that slipped in before a retry is also checked for conflicts.
        result.conflicts = edit_merge::conflictsOf(loaded, latestRow, changes);
        if (!result.conflicts.empty()) {
            devLog(QStringLiteral("⚠️ saveChanges: ") + table + u'#' + idText
                   + QStringLiteral(" was changed on another device in: ") + [&] {
                         QStringList names;
                         for (const FieldConflict& conflict : result.conflicts)
                             names << conflict.column;
                         return names.join(QStringLiteral(", "));
                     }());
            result.kind = Kind::conflict;
            result.latest = latestRow;
            result.changes = std::move(changes);
            co_return result;
        }
        result.kind = edit_merge::changedElsewhere(loaded, latestRow) ? Kind::merged : Kind::saved;
        // `changes` is passed without a move because the next round may need it again.
        Row pending = edit_merge::pendingChanges(latestRow, changes);
        if (pending.empty() && !write) {
            // Nothing left to send; the other device's row is the one to show.
            try {
                QCoro::Task<T> stored = mirror(config, std::move(*current));
                result.stored = co_await stored;
            } catch (...) {
                // The mirror could not be updated, but the row read from the backend is known and
                // serves as the result.
                result.stored = latest;
            }
            co_return result;
        }
        const QString names = universal_detail::columnNames(pending);
        std::optional<Row> written;
        bool changedMeanwhile = false;
        try {
            // Pending columns can be empty here only when a writer was given; it then receives an
            // empty object and nothing is encrypted.
            Row encrypted = pending.empty() ? Row::object() : encryptFieldUpdate(table, std::move(pending));
            // Taken from the row as the backend sent it, not from the parsed entity, so no
            // conversion of the value comes between reading and comparing. A row without the
            // column yields a null value.
            Row version = current->value("updated_at", Row());
            if (write) {
                // The writer can be called once per round, up to three times for one save, so it
                // must tolerate repeated calls.
                QCoro::Task<std::optional<Row>> request = write(std::move(encrypted), std::move(version));
                written = co_await request;
            } else {
                QCoro::Task<std::optional<Row>> request = client()
                                                              .from(table)
                                                              .update(std::move(encrypted))
                                                              .eq(QStringLiteral("id"), id)
                                                              .ifUnchangedSince(std::move(version))
                                                              .select()
                                                              .maybeSingle();
                written = co_await request;
            }
        } catch (const BackendError& error) {
            // This one error means the version condition did not hold and is worth another read;
            // all others end the save.
            if (isRowChanged(error))
                changedMeanwhile = true;
            else
                failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (changedMeanwhile) {
            devLog(QStringLiteral("🔄 saveChanges: ") + table + u'#' + idText
                   + QStringLiteral(" changed between reading and writing; reading again."));
            continue;
        }
        if (failure) {
            devLog(QStringLiteral("❌ saveChanges: failed to update ") + table + u'#' + idText + QStringLiteral(": ")
                   + errorText(failure));
            QCoro::Task<void> repair = repairCacheAfterForeignKeyViolation(failure);
            co_await repair;
            co_return SaveResult<T>{};
        }
        if (!written) {
            devLog(QStringLiteral("⚠️ saveChanges: no row affected for ") + table + u'#' + idText);
            co_return SaveResult<T>{};
        }
        try {
            QCoro::Task<T> stored = mirror(config, std::move(*written));
            result.stored = co_await stored;
        } catch (...) {
            devLog(QStringLiteral("⚠️ saveChanges: failed to mirror to local DAO: ") + errorText(std::current_exception()));
            co_return SaveResult<T>{};
        }
        devLog(QStringLiteral("✅ saveChanges: ") + table + u'#' + idText + QStringLiteral(". Fields: ") + names
               + (result.kind == Kind::merged ? QStringLiteral(" (merged with another device's changes)") : QString()));
        co_return result;
    }
    // Reached only when all three rounds lost the race against other writers.
    devLog(QStringLiteral("❌ saveChanges: ") + table + u'#' + idText + QStringLiteral(" kept changing; not saved."));
    co_return SaveResult<T>{};
}

// Callers in other source files link against these instantiations, so a new public member template
// defined here needs a line in this list. The base operations come along through the first line.
// Use the macro once per type in the whole program, since a second explicit instantiation breaks
// the one-definition rule.
#define LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(T)                                                           \
    LUMRIK_INSTANTIATE_UNIVERSAL_SERVICE(T)                                                                      \
    template QCoro::Task<std::vector<T>> UniversalEntityService::getAll<T>();                                   \
    template Stream<std::optional<T>> UniversalEntityService::observeById<T>(qint64);                           \
    template QCoro::Task<std::vector<T>> UniversalEntityService::addAll<T>(std::vector<T>, AddOptions);         \
    template QCoro::Task<bool> UniversalEntityService::updateFields<T>(qint64, Row);                            \
    template QCoro::Task<int> UniversalEntityService::updateFieldsForIds<T>(std::vector<qint64>, Row);          \
    template QCoro::Task<SaveResult<T>> UniversalEntityService::saveChanges<T>(qint64, Row, Row, RowWriter);    \
    template QCoro::Task<SaveResult<T>> UniversalEntityService::saveEdited<T>(const T&, const T&);
