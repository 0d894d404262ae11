#pragma once

// The loaded lists the reassignment and the small-business count work on: the therapists with their plans,
// the joined appointment list and the practice row. They come from the first values of the therapist and
// appointment data services' live lists, so that every reader sees the lists the screens see.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/office.h"
#include "app/data/entities/therapist_with_details.h"

class AppointmentService;
class TherapistService;
class UniversalEntityService;

class SchedulingDataSource {
public:
    virtual ~SchedulingDataSource() = default;
    virtual QCoro::Task<std::vector<TherapistWithDetails>> therapistsWithDetails() = 0;
    virtual QCoro::Task<std::vector<AppointmentWithDetails>> appointmentsWithDetails() = 0;
    // The first practice row, or none.
    virtual QCoro::Task<std::optional<Office>> office() = 0;
};

class ServiceSchedulingDataSource final : public SchedulingDataSource {
public:
    ServiceSchedulingDataSource(std::shared_ptr<TherapistService> therapists,
                                std::shared_ptr<AppointmentService> appointments,
                                std::shared_ptr<UniversalEntityService> entities);

    QCoro::Task<std::vector<TherapistWithDetails>> therapistsWithDetails() override;
    QCoro::Task<std::vector<AppointmentWithDetails>> appointmentsWithDetails() override;
    QCoro::Task<std::optional<Office>> office() override;

private:
    std::shared_ptr<TherapistService> therapists_;
    std::shared_ptr<AppointmentService> appointments_;
    std::shared_ptr<UniversalEntityService> entities_;
};
