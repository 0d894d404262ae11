/*
 * Reads the children of one parent row from the local DAO and replaces them as a set, on the
 * backend first and locally second. Each operation looks up the registered configuration of T,
 * which names the table and the parent column and carries the DAO. A replacement sends the new
 * rows in one request, then hands the rows the backend returned to the mirroring step, which
 * deletes the old local children and inserts the new ones. The backend's answer alone decides
 * success; a local failure is only logged.
 */
#pragma once

// Definitions of UniversalOneToManyService's member templates, instantiated once per child type with
// LUMRIK_INSTANTIATE_UNIVERSAL_ONE_TO_MANY_SERVICE.

#include <exception>
#include <utility>
#include <vector>

#include "app/data/services/universal/base_universal_service_impl.h"
#include "app/data/services/universal/universal_one_to_many_service.h"

// configFor<T>() yields the general configuration; the dynamic cast gives null when T was
// registered as another kind of table, and that becomes the StateError. The result shares
// ownership, so a coroutine holding it keeps the configuration alive across its awaits.
template<class T>
std::shared_ptr<const OneToManyConfig<T>> UniversalOneToManyService::getOneToManyConfig() const
{
    auto config = std::dynamic_pointer_cast<const OneToManyConfig<T>>(configFor<T>());
    if (!config) {
        const QString name = entityTypeName(typeid(T));
        throw StateError(QStringLiteral("Configuration for ") + name + QStringLiteral(" is not a OneToManyConfig<")
                         + name + u'>');
    }
    return config;
}

template<class T>
QCoro::Task<std::vector<T>> UniversalOneToManyService::getAllForParent(qint64 parentId)
{
    QCoro::Task<std::vector<T>> reading = getOneToManyConfig<T>()->oneToManyDao->getAllByParentId(parentId);
    co_return co_await reading;
}

template<class T>
Stream<std::vector<T>> UniversalOneToManyService::observeForParent(qint64 parentId)
{
    return getOneToManyConfig<T>()->oneToManyDao->observeByParentId(parentId);
}

// The configuration lookup stands outside the try block, so a wrong registration reaches the
// awaiting caller as StateError and isn't turned into false.
template<class T>
QCoro::Task<bool> UniversalOneToManyService::replaceAllForParent(qint64 parentId, std::vector<T> children)
{
    const auto config = getOneToManyConfig<T>();
    // This reference points into `config`, which the coroutine frame holds until the end, so it
    // stays valid after each co_await.
    const QString& table = config->tableName;
    const QString parentText = QString::number(parentId);
    const qint64 start = clock().nowMicros();
    devLog(QStringLiteral("🧩 Replacing ") + table + QStringLiteral(" children for ") + config->parentColumn + u'='
           + parentText + QStringLiteral(" (count=") + QString::number(children.size()) + QStringLiteral(")..."));

    Row answer;
    std::exception_ptr failure;
    // Serialising the children is inside the block too: an exception from toJson() ends in the
    // same false as a failed request, with the local rows untouched.
    try {
        const std::string parentKey = config->parentColumn.toStdString();
        // Starting from an explicit array makes an empty list of children travel as an empty
        // array, not as null.
        Row rows = Row::array();
        for (const T& child : children) {
            Row json = child.toJson();
            // The old id is dropped and the parent column overwritten, so a child copied from
            // another parent still ends up under `parentId`.
            json.erase("id");
            json[parentKey] = parentId;
            rows.push_back(std::move(json));
        }
        QCoro::Task<Row> call = replaceChildRowsRequest(table, config->parentColumn, parentId, std::move(rows));
        answer = co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    // Returning here, before the mirroring, keeps the local children as they were when the backend
    // refused the change.
    if (failure) {
        devLog(QStringLiteral("❌ Failed to replace records in ") + table + QStringLiteral(" for parent ID ")
               + parentText + QStringLiteral(": ") + errorText(failure));
        co_return false;
    }

    std::vector<Row> returned;
    // The rows come from the answer and not from `children`, since the ids that were erased above
    // are known only from the backend. An answer that isn't an array counts as no rows.
    if (answer.is_array()) {
        for (const Row& row : answer)
            returned.push_back(row);
    }
    // Counted before the move below, after which the size of `returned` can't be relied on.
    const std::size_t count = returned.size();
    QCoro::Task<void> mirroring = mirrorReplacedChildren<T>(parentId, std::move(returned));
    co_await mirroring;
    devLog(QStringLiteral("✅ Successfully replaced children in ") + table + QStringLiteral(" for parent ID ")
           + parentText + QStringLiteral(". New count: ") + QString::number(count) + QStringLiteral(". Took ")
           + QString::number(elapsedMillis(start)) + QStringLiteral("ms."));
    co_return true;
}

// Replaces by id: it reads the parent's current local children, deletes exactly those, then
// inserts the parsed rows. Exceptions from these steps end here, so replaceAllForParent still
// reports true once the backend has taken the change.
template<class T>
QCoro::Task<void> UniversalOneToManyService::mirrorReplacedChildren(qint64 parentId, std::vector<Row> rows)
{
    const auto config = getOneToManyConfig<T>();
    try {
        QCoro::Task<std::vector<T>> reading = config->oneToManyDao->getAllByParentId(parentId);
        const std::vector<T> local = co_await reading;
        std::vector<qint64> localIds;
        for (const T& child : local) {
            // A child without an id can't be named in the delete and is passed over.
            if (const auto id = entityIdOf(child))
                localIds.push_back(*id);
        }
        if (!localIds.empty()) {
            QCoro::Task<void> deleting = config->dao->deleteByIds(std::move(localIds));
            co_await deleting;
        }
        // Not remembered as own writes: their realtime events write the same rows once more.
        QCoro::Task<void> store = config->dao->insertAll(parseRows(*config, rows));
        co_await store;
    } catch (...) {
        devLog(QStringLiteral("⚠️ replaceAllForParent: failed to mirror to local DAO: ")
               + errorText(std::current_exception()));
    }
}

// Use it once per child type in a source file that includes these definitions. It also
// instantiates the base service for T. getOneToManyConfig needs no line because the listed members
// instantiate it implicitly; another member template called from code that sees only the class
// header does need one.
#define LUMRIK_INSTANTIATE_UNIVERSAL_ONE_TO_MANY_SERVICE(T)                                                      \
    LUMRIK_INSTANTIATE_UNIVERSAL_SERVICE(T)                                                                      \
    template QCoro::Task<std::vector<T>> UniversalOneToManyService::getAllForParent<T>(qint64);                 \
    template Stream<std::vector<T>> UniversalOneToManyService::observeForParent<T>(qint64);                     \
    template QCoro::Task<bool> UniversalOneToManyService::replaceAllForParent<T>(qint64, std::vector<T>);       \
    template QCoro::Task<void> UniversalOneToManyService::mirrorReplacedChildren<T>(qint64, std::vector<Row>);
