#pragma once

// The loaded lists the reassignment works on: the therapists with their plans, the joined appointment list
// and the practice row. Today one small source reads them from the generic services' local tables and
// joins them with the entity aggregates; the therapist and appointment data services can take its place
// later without changing a result.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/office.h"
#include "app/data/entities/therapist_with_details.h"

class UniversalAssociationService;
class UniversalEntityService;
class UniversalOneToManyService;

class SchedulingDataSource {
public:
    virtual ~SchedulingDataSource() = default;
    virtual QCoro::Task<std::vector<TherapistWithDetails>> therapistsWithDetails() = 0;
    virtual QCoro::Task<std::vector<AppointmentWithDetails>> appointmentsWithDetails() = 0;
    // The first practice row, or none.
    virtual QCoro::Task<std::optional<Office>> office() = 0;
};

class UniversalSchedulingDataSource final : public SchedulingDataSource {
public:
    UniversalSchedulingDataSource(std::shared_ptr<UniversalEntityService> entities,
                                  std::shared_ptr<UniversalOneToManyService> children,
                                  std::shared_ptr<UniversalAssociationService> links);

    QCoro::Task<std::vector<TherapistWithDetails>> therapistsWithDetails() override;
    QCoro::Task<std::vector<AppointmentWithDetails>> appointmentsWithDetails() override;
    QCoro::Task<std::optional<Office>> office() override;

private:
    std::shared_ptr<UniversalEntityService> entities_;
    std::shared_ptr<UniversalOneToManyService> children_;
    std::shared_ptr<UniversalAssociationService> links_;
};
