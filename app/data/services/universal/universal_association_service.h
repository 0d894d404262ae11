#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/services/universal/base_universal_service.h"

// The generic service of the 3 many-to-many link tables (T links an A row, the first column, to a B row,
// "treatment_id"). Link rows carry the practice id, which comes from the practice service.
class UniversalAssociationService : public BaseUniversalService {
public:
    using BaseUniversalService::BaseUniversalService;
    // The signed-in practice's id (the practice service's getOfficeId).
    using OfficeIdSource = std::function<QCoro::Task<qint64>()>;

    // Set once the practice service exists (it is created after this service); link writes fail with
    // StateError before.
    void setOfficeIdSource(OfficeIdSource source) { officeIdSource_ = std::move(source); }

    // Makes the links of `firstId` on the backend exactly `secondIds` (with extra columns per second id) and
    // mirrors the answer. Fails with the backend's error.
    template<class T, class A, class B>
    QCoro::Task<void> syncAssociations(qint64 firstId, std::vector<qint64> secondIds,
                                       std::optional<std::map<qint64, Row>> extraFieldsBySecondId = std::nullopt);
    template<class T, class A, class B>
    QCoro::Task<void> addAssociations(qint64 firstId, std::vector<qint64> secondIds);
    // A link that exists already on the backend ("23505") is fetched and stored; the call succeeds.
    template<class T, class A, class B>
    QCoro::Task<void> addAssociation(qint64 firstId, qint64 secondId);
    template<class T, class A, class B>
    QCoro::Task<void> removeAssociation(qint64 firstId, qint64 secondId);

private:
    // StateError "Config for T is not an AssociationConfig<T, A, B>" for another kind of registration.
    template<class T, class A, class B>
    std::shared_ptr<const AssociationConfig<T, A, B>> getAssociationConfig() const;
    QCoro::Task<qint64> officeId() const;
    // One link row: the first column, the second column and "office_id", in this order.
    static Row linkRow(const QString& firstColumn, qint64 firstId, const QString& secondColumn, qint64 secondId,
                       qint64 officeId);

    OfficeIdSource officeIdSource_;
};
