#pragma once

#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/services/universal/base_universal_service.h"

// The generic service of the 7 child tables whose rows belong to one parent row: reads by parent, and the
// replacement of all children of one parent in one backend call ("replace_child_rows").
class UniversalOneToManyService : public BaseUniversalService {
public:
    using BaseUniversalService::BaseUniversalService;

    template<class T>
    QCoro::Task<std::vector<T>> getAllForParent(qint64 parentId);
    template<class T>
    Stream<std::vector<T>> observeForParent(qint64 parentId);
    // Makes the parent's children on the backend exactly `children` (new ids) and mirrors the answer; an
    // empty list removes them all. False when the backend call failed.
    template<class T>
    QCoro::Task<bool> replaceAllForParent(qint64 parentId, std::vector<T> children);
    // After a backend call that made the parent's children exactly `rows`: the local children of the parent
    // are replaced by them. Logs and keeps the old rows when that fails (the realtime events repair them).
    template<class T>
    QCoro::Task<void> mirrorReplacedChildren(qint64 parentId, std::vector<Row> rows);

private:
    // StateError "Configuration for T is not a OneToManyConfig<T>" for another kind of registration.
    template<class T>
    std::shared_ptr<const OneToManyConfig<T>> getOneToManyConfig() const;
};
