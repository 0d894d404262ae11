#pragma once

// What the therapist page shows: the open therapist (none while a new one is typed in), the practice's
// treatments and service blocks, the therapists the page was opened with, the edit modes and the edited
// roles, gender and service blocks. The text fields live in the view model's controllers.

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QString>

#include "app/data/entities/absence_reason.h"
#include "app/data/entities/gender_type.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/therapist_role.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/entities/treatment.h"

namespace therapist_detail {

// Rows from a live stream compare by the delivery they came with, not field by field: each new list is a
// new state, and the rows themselves need no equality.
template<class T>
struct Delivered {
    T value{};
    qint64 revision = 0;

    bool operator==(const Delivered& other) const { return revision == other.revision; }
};

struct TherapistDetailState {
    Delivered<std::optional<TherapistWithDetails>> therapist;
    Delivered<std::vector<Treatment>> treatments;
    Delivered<std::vector<TherapistWithDetails>> existingTherapists;
    bool editMode = false;
    bool assignmentEditMode = false;
    int initialColorIndex = 0;
    std::optional<QString> firstNameSuggestion;
    std::set<TherapistRole> roles;
    std::optional<GenderType> gender;
    Delivered<std::vector<HeilpraktikerServiceBlock>> serviceBlocks;
    std::set<qint64> assignedServiceBlockIds;
    // Why the feed link of the stored token does not work; none while it is unknown or works.
    std::optional<QString> calendarFeedError;

    bool operator==(const TherapistDetailState&) const = default;

    const Therapist* therapistRow() const { return therapist.value ? &therapist.value->therapist : nullptr; }
    std::optional<qint64> therapistId() const
    {
        return therapist.value ? therapist.value->therapist.id : std::nullopt;
    }
};

// One calendar year with counted absence days.
// Days of absence in working days: a day the absence covers only in part counts as its share of that day's
// working time (a 1-hour absence on an 8-hour day is 0.125).
struct AbsenceYearStatistics {
    int year = 0;
    double totalDays = 0;
    int vacationEntitlement = 0;
    // Vacation days after today.
    double plannedVacationDays = 0;
    // Only reasons with days, in the order vacation, sickness, trainingPaid, trainingUnpaid, other.
    std::vector<std::pair<AbsenceReason, double>> daysByReason;

    bool operator==(const AbsenceYearStatistics&) const = default;
};

} // namespace therapist_detail
