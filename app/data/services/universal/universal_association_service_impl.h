/*
 * Writes link rows to the backend first and copies the result to the local DAO afterwards. Each
 * operation fetches the typed config, awaits the practice id, sends its request and only then
 * touches the local links, so a refused request leaves them as they were. Replacing, bulk adding
 * and removing merely log a failure of the local copy, while adding a single link passes it on.
 * Errors caught on the way are held in an exception_ptr, logged and rethrown after the handler.
 */
#pragma once

// Definitions of UniversalAssociationService's member templates, instantiated once per link type with
// LUMRIK_INSTANTIATE_UNIVERSAL_ASSOCIATION_SERVICE.

#include <exception>
#include <utility>
#include <vector>

#include "app/data/services/universal/base_universal_service_impl.h"
#include "app/data/services/universal/universal_association_service.h"

namespace universal_detail {

// Text for log lines only, such as "therapist_id: 7, treatment_id: 3, office_id: 2"; the requests
// build their filters separately.
inline QString linkPairs(const QString& firstColumn, qint64 firstId, const QString& secondColumn, qint64 secondId,
                         qint64 officeId)
{
    return firstColumn + QStringLiteral(": ") + QString::number(firstId) + QStringLiteral(", ") + secondColumn
           + QStringLiteral(": ") + QString::number(secondId) + QStringLiteral(", office_id: ")
           + QString::number(officeId);
}

} // namespace universal_detail

template<class T, class A, class B>
std::shared_ptr<const AssociationConfig<T, A, B>> UniversalAssociationService::getAssociationConfig() const
{
    // The cast gives null when T was registered with another kind of config or with other A and B
    // types, which becomes the StateError below.
    auto config = std::dynamic_pointer_cast<const AssociationConfig<T, A, B>>(configFor<T>());
    if (!config) {
        const QString name = entityTypeName(typeid(T));
        throw StateError(QStringLiteral("Config for ") + name + QStringLiteral(" is not an AssociationConfig<") + name
                         + QStringLiteral(", ") + entityTypeName(typeid(A)) + QStringLiteral(", ")
                         + entityTypeName(typeid(B)) + u'>');
    }
    return config;
}

template<class T, class A, class B>
QCoro::Task<void> UniversalAssociationService::syncAssociations(qint64 firstId, std::vector<qint64> secondIds,
                                                                std::optional<std::map<qint64, Row>> extraFieldsBySecondId)
{
    // The local shared_ptr keeps the config alive across the suspensions; the table reference
    // below points into it.
    const auto config = getAssociationConfig<T, A, B>();
    const QString& table = config->tableName;
    const QString firstText = config->firstColumn + u'=' + QString::number(firstId);
    const qint64 start = clock().nowMicros();
    devLog(QStringLiteral("🔗 Syncing ") + table + QStringLiteral(" associations for ") + firstText
           + QStringLiteral(" (count=") + QString::number(secondIds.size()) + QStringLiteral(")..."));

    Row answer;
    std::exception_ptr failure;
    try {
        // Reading the practice id inside the try means that a missing source is logged like a
        // refused request.
        QCoro::Task<qint64> reading = officeId();
        const qint64 office = co_await reading;
        // An empty secondIds leaves this an empty array, which is still sent, since it stands for
        // "no links left".
        Row rows = Row::array();
        for (const qint64 secondId : secondIds) {
            Row row = linkRow(config->firstColumn, firstId, config->secondColumn, secondId, office);
            // With secondIds {3, 5} and extra fields only for 5, two rows are sent and the second
            // alone carries the added columns. Extra entries for ids outside secondIds are
            // ignored.
            if (extraFieldsBySecondId) {
                if (const auto extra = extraFieldsBySecondId->find(secondId); extra != extraFieldsBySecondId->end()
                                                                             && extra->second.is_object()) {
                    // The extras are written after the link columns, so one with the same name as
                    // a link column replaces its value.
                    for (auto it = extra->second.begin(); it != extra->second.end(); ++it)
                        row[it.key()] = it.value();
                }
            }
            rows.push_back(std::move(row));
        }
        QCoro::Task<Row> call = replaceChildRowsRequest(table, config->firstColumn, firstId, std::move(rows));
        answer = co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        devLog(QStringLiteral("❌ Failed to sync ") + table + QStringLiteral(" associations for ") + firstText
               + QStringLiteral(": ") + errorText(failure));
        std::rethrow_exception(failure);
    }

    // From here on the backend has accepted the change, so a local failure is logged and the call
    // still succeeds.
    try {
        // Clearing comes before storing: in the other order it would delete the rows just stored.
        // It also removes local links that the new set no longer contains.
        QCoro::Task<void> deleting = config->associationDao->deleteByFirstId(firstId);
        co_await deleting;
        std::vector<T> parsed;
        // The stored rows come from the backend's answer, not from the rows sent. For an answer
        // that is no array, insertAll gets an empty list.
        if (answer.is_array())
            parsed = parseRows(*config, answer);
        QCoro::Task<void> store = config->dao->insertAll(std::move(parsed));
        co_await store;
    } catch (...) {
        devLog(QStringLiteral("⚠️ syncAssociations: failed to mirror to local DAO: ")
               + errorText(std::current_exception()));
    }
    devLog(QStringLiteral("✅ Synced ") + table + QStringLiteral(" associations for ") + firstText
           + QStringLiteral(" in ") + QString::number(elapsedMillis(start)) + QStringLiteral("ms."));
}

template<class T, class A, class B>
QCoro::Task<void> UniversalAssociationService::addAssociations(qint64 firstId, std::vector<qint64> secondIds)
{
    const auto config = getAssociationConfig<T, A, B>();
    const QString& table = config->tableName;
    // This await stands outside the try, so a missing practice id reaches the caller without the
    // failure line in the log.
    QCoro::Task<qint64> reading = officeId();
    const qint64 office = co_await reading;

    std::vector<Row> returned;
    std::exception_ptr failure;
    try {
        Row rows = Row::array();
        for (const qint64 secondId : secondIds)
            rows.push_back(linkRow(config->firstColumn, firstId, config->secondColumn, secondId, office));
        // The whole list goes out as one insert. Unlike addAssociation, a "23505" gets no special
        // treatment here and fails the call like another backend error.
        QCoro::Task<std::vector<Row>> insert = client().from(table).insert(std::move(rows)).select().list();
        returned = co_await insert;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        devLog(QStringLiteral("❌ addAssociations to ") + table + QStringLiteral(" failed: ") + errorText(failure));
        std::rethrow_exception(failure);
    }
    try {
        // Earlier local links of firstId stay, as this operation only adds.
        QCoro::Task<void> store = config->dao->insertAll(parseRows(*config, returned));
        co_await store;
    } catch (...) {
        devLog(QStringLiteral("⚠️ addAssociations: mirror failed: ") + errorText(std::current_exception()));
    }
    devLog(QStringLiteral("✅ Inserted ") + QString::number(returned.size()) + QStringLiteral(" associations into ")
           + table + u'.');
}

template<class T, class A, class B>
QCoro::Task<void> UniversalAssociationService::addAssociation(qint64 firstId, qint64 secondId)
{
    const auto config = getAssociationConfig<T, A, B>();
    const QString& table = config->tableName;
    // Declared outside the try because the lookup of an existing link needs the practice id again.
    qint64 office = 0;
    std::exception_ptr failure;
    bool exists = false;
    try {
        QCoro::Task<qint64> reading = officeId();
        office = co_await reading;
        QCoro::Task<Row> insert = client()
                                      .from(table)
                                      .insert(linkRow(config->firstColumn, firstId, config->secondColumn, secondId, office))
                                      .select()
                                      .single();
        const Row row = co_await insert;
        // Storing locally belongs to the same try as the insert, so a failing DAO makes this call
        // fail although the backend already has the link.
        QCoro::Task<void> store = config->dao->insertOrUpdate(config->fromJson(row));
        co_await store;
        devLog(QStringLiteral("✅ Successfully added association to ") + table + QStringLiteral(" (")
               + universal_detail::linkPairs(config->firstColumn, firstId, config->secondColumn, secondId, office)
               + QStringLiteral(")."));
    } catch (const BackendError& error) {
        // The language forbids co_await inside a handler, so the duplicate case only sets a flag
        // and the lookup runs after it.
        if (error.code == QStringLiteral("23505"))
            exists = true;
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }

    // The link may be on the backend but not in the local table, so the existing row is fetched
    // and stored as if it had just been inserted.
    if (exists) {
        devLog(QStringLiteral("Association already exists in ") + table + QStringLiteral(", syncing locally..."));
        try {
            QCoro::Task<std::optional<Row>> select = client()
                                                         .from(table)
                                                         .select()
                                                         .eq(config->firstColumn, firstId)
                                                         .eq(config->secondColumn, secondId)
                                                         .eq(QStringLiteral("office_id"), office)
                                                         .maybeSingle();
            const std::optional<Row> row = co_await select;
            // Without a matching row nothing is stored and the call still returns normally.
            if (row) {
                QCoro::Task<void> store = config->dao->insertOrUpdate(config->fromJson(*row));
                co_await store;
            }
        } catch (...) {
            // A failed lookup or store ends in the same log line and rethrow as a failed insert.
            failure = std::current_exception();
        }
    }
    if (failure) {
        devLog(QStringLiteral("Failed to add association to ") + table + QStringLiteral(": ") + errorText(failure));
        std::rethrow_exception(failure);
    }
}

template<class T, class A, class B>
QCoro::Task<void> UniversalAssociationService::removeAssociation(qint64 firstId, qint64 secondId)
{
    const auto config = getAssociationConfig<T, A, B>();
    const QString& table = config->tableName;
    QCoro::Task<qint64> reading = officeId();
    const qint64 office = co_await reading;
    // Built once before the request, as both the failure and the success line use it.
    const QString pairs = universal_detail::linkPairs(config->firstColumn, firstId, config->secondColumn, secondId, office);

    std::exception_ptr failure;
    try {
        // All three filters must match, so the deletion reaches just this pair within the
        // practice.
        QCoro::Task<TableResult> deletion = client()
                                                .from(table)
                                                .deleteRows()
                                                .eq(config->firstColumn, firstId)
                                                .eq(config->secondColumn, secondId)
                                                .eq(QStringLiteral("office_id"), office)
                                                .execute();
        co_await deletion;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        devLog(QStringLiteral("Failed to remove association from ") + table + QStringLiteral(" (") + pairs
               + QStringLiteral(")."));
        std::rethrow_exception(failure);
    }
    // Reached only after the backend deletion succeeded; otherwise a local link would vanish that
    // the backend still has.
    try {
        QCoro::Task<void> removal = config->associationDao->deleteByPair(firstId, secondId);
        co_await removal;
    } catch (...) {
        devLog(QStringLiteral("⚠️ removeAssociation: failed to mirror delete to local DAO: ")
               + errorText(std::current_exception()));
    }
    devLog(QStringLiteral("✅ Successfully removed association from ") + table + QStringLiteral(" (") + pairs
           + QStringLiteral(")."));
}

// The member templates are defined in this header alone, so callers that include only the class
// header need these explicit instantiations to link. The macro instantiates the base operations of
// T too, hence it may be used once per T in the program: a second explicit instantiation is an
// error.
#define LUMRIK_INSTANTIATE_UNIVERSAL_ASSOCIATION_SERVICE(T, A, B)                                                \
    LUMRIK_INSTANTIATE_UNIVERSAL_SERVICE(T)                                                                      \
    template QCoro::Task<void> UniversalAssociationService::syncAssociations<T, A, B>(                          \
        qint64, std::vector<qint64>, std::optional<std::map<qint64, Row>>);                                     \
    template QCoro::Task<void> UniversalAssociationService::addAssociations<T, A, B>(qint64, std::vector<qint64>); \
    template QCoro::Task<void> UniversalAssociationService::addAssociation<T, A, B>(qint64, qint64);            \
    template QCoro::Task<void> UniversalAssociationService::removeAssociation<T, A, B>(qint64, qint64);
