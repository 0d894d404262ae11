#pragma once

// When a therapist's availability shrinks (an absence, a new weekly plan, a new roster), finds the future
// appointments that no longer fit, proposes another therapist for each where one fits, and applies the
// decision. Shows nothing; the therapist screens and the calendar ask and decide.
//
// Decided: a target proposed for one appointment counts as booked for the next ones of the same plan, so
// that two overlapping appointments (parallel bookings of a sport therapist) never both go to the one other
// therapist.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/time_range.h"
#include "app/data/services/appointmentfinder/scheduling_data_source.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class UniversalEntityService;

struct AppointmentTransferPlan {
    std::vector<AppointmentWithDetails> transferable; // with a target, in input order
    std::map<qint64, Therapist> targets;               // appointment id -> target
    std::vector<AppointmentWithDetails> remaining;     // without a target, in input order
};

// Rotation week -> weekday (0 = Monday) -> ranges.
using WeeklyPlan = std::map<int, std::map<int, QList<TimeRange>>>;
// Local midnight of a date -> ranges.
using Roster = std::map<DateTime, QList<TimeRange>>;

class TherapistReassignmentService {
public:
    TherapistReassignmentService(std::shared_ptr<SchedulingDataSource> source,
                                 std::shared_ptr<UniversalEntityService> entities, const Clock& clock = Clock::system());

    // The therapist's future appointments (not deleted, cancelled or blockers; not ended) that overlap the
    // absence; an end at 00:00 lasts through that day.
    QCoro::Task<std::vector<AppointmentWithDetails>> conflictsForAbsence(qint64 therapistId, DateTime start, DateTime end);
    // Those the new weekly plan does not cover.
    QCoro::Task<std::vector<AppointmentWithDetails>> conflictsForWorkingHours(qint64 therapistId, WeeklyPlan plan,
                                                                              std::optional<DateTime> rotationAnchor,
                                                                              int rotationLength);
    // Those the new roster does not cover.
    QCoro::Task<std::vector<AppointmentWithDetails>> conflictsForShifts(qint64 therapistId, Roster roster);

    // Targets are proposed only when exactly one other therapist is active: the first fitting candidate
    // (shares a role, offers every treatment, the preferred gender, free at the time).
    QCoro::Task<AppointmentTransferPlan> planTransfer(qint64 sourceTherapistId,
                                                      std::vector<AppointmentWithDetails> conflicting);
    // The appointments the target is not free for; none for an unknown target.
    QCoro::Task<std::vector<AppointmentWithDetails>> unfitForTarget(std::vector<AppointmentWithDetails> appointments,
                                                                    qint64 targetTherapistId);

    // Moves the planned ones; the rest go to the fallback therapist, or are cancelled by the practice. True
    // when every write succeeded; a failed write does not stop the others.
    QCoro::Task<bool> applyTransfer(AppointmentTransferPlan plan, std::optional<qint64> fallbackTherapistId = std::nullopt);
    QCoro::Task<bool> transferAllTo(std::vector<AppointmentWithDetails> appointments, qint64 targetTherapistId);
    QCoro::Task<bool> cancelAll(std::vector<AppointmentWithDetails> appointments);

private:
    QCoro::Task<std::vector<AppointmentWithDetails>> futureAppointmentsOf(qint64 therapistId);

    std::shared_ptr<SchedulingDataSource> source_;
    std::shared_ptr<UniversalEntityService> entities_;
    const Clock& clock_;
};
