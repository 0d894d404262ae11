#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/database/daos/base_entity_dao.h"
#include "app/data/services/universal/base_universal_service.h"
#include "app/data/services/universal/edit_merge.h"

// The generic service of the 27 entity tables: besides the common reads and writes, one-shot and by-id
// reads of the mirror, batch inserts and partial updates of one or many rows. Writes are remembered by the
// echo filter like those of the base.
class UniversalEntityService : public BaseUniversalService {
public:
    using BaseUniversalService::BaseUniversalService;

    static constexpr std::size_t kUpdateChunk = 200;

    // The local rows without soft-deleted ones; no backend call.
    template<class T>
    QCoro::Task<std::vector<T>> getAll();
    // The live local row (absent when missing or soft-deleted); not shared.
    template<class T>
    Stream<std::optional<T>> observeById(qint64 id);
    // One insert of all entities (their ids not sent); the stored entities in the backend's order. Fails
    // with the backend's error. With `optimistic`, placeholders with ids -m, -m-1, ... (m = now in ms) show
    // locally until the backend answered.
    template<class T>
    QCoro::Task<std::vector<T>> addAll(std::vector<T> entities, AddOptions options = {});
    // Sends only `fields` (backend column -> value). True also for no fields (nothing sent); false when no
    // row changed or the request failed.
    template<class T>
    QCoro::Task<bool> updateFields(qint64 id, Row fields);
    // The same fields on many rows, 200 ids per request, in order; the number of changed rows. Fails with
    // the backend's error (runs sent before stay written).
    template<class T>
    QCoro::Task<int> updateFieldsForIds(std::vector<qint64> ids, Row fields);
    // An editor's save (edit_merge.h): reads the row, stops with the conflicting columns when another
    // device changed one of `changes` too, else sends the changes the row does not hold yet, on condition
    // that the row is still the version just read (read again when it is not). `loaded`: the row as the
    // editor loaded it, `changes`: the user's columns, both with plain (unencrypted) values. Never throws.
    // A write in place of the table update: `pending` (encrypted columns, possibly none) on condition of
    // `expectedUpdatedAt`; the stored row, or none when it is gone. Fails with the backend's error
    // (a BackendError of kRowChangedCode when the row changed since).
    using RowWriter = std::function<QCoro::Task<std::optional<Row>>(Row pending, Row expectedUpdatedAt)>;
    // With `write`, it is called even when there are no columns to send (a row with children of its own).
    template<class T>
    QCoro::Task<SaveResult<T>> saveChanges(qint64 id, Row loaded, Row changes, RowWriter write = {});
    // saveChanges of the columns in which `edited` differs from `loaded`.
    template<class T>
    QCoro::Task<SaveResult<T>> saveEdited(const T& loaded, const T& edited);
    // The entity's row with plain values, as saveChanges compares them. Entities that encrypt in toJson are
    // decrypted again: a value encrypts differently each time, so encrypted rows would always differ.
    template<class T>
    Row plainRowOf(const T& entity) const
    {
        if constexpr (requires { entity.toJson(false); })
            return entity.toJson(false);
        else
            return decryptEntityJson(configFor<T>()->tableName, entity.toJson());
    }

    static constexpr int kSaveAttempts = 3;

private:
    template<class T>
    std::shared_ptr<BaseEntityDao<T>> entityDaoOf(const EntityConfig<T>& config) const;
    template<class T>
    QCoro::Task<void> removePlaceholders(std::shared_ptr<const EntityConfig<T>> config, std::vector<qint64> ids);
};
