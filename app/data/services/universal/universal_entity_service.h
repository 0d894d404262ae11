#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/database/daos/base_entity_dao.h"
#include "app/data/services/universal/base_universal_service.h"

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

private:
    template<class T>
    std::shared_ptr<BaseEntityDao<T>> entityDaoOf(const EntityConfig<T>& config) const;
    template<class T>
    QCoro::Task<void> removePlaceholders(std::shared_ptr<const EntityConfig<T>> config, std::vector<qint64> ids);
};
