/*
 * Splits bookable time among ranked therapists and picks a therapist for a slot. The cut walks the
 * ranking and takes the time claimed so far out of each next therapist's ranges. The pick tests
 * the slot against availability first and blocked times second, reading both maps through one
 * lookup that treats a missing entry as no ranges. The drop check builds on that pick and tests
 * its result for blocking again, because the pick can fall back to a blocked therapist.
 */
#include "app/data/services/appointmentfinder/finder_priority_utils.h"

#include <algorithm>

#include "app/data/services/appointmentfinder/appointment_finder_preview_service_impl.h"

namespace {

const QList<DateTimeRange>& rangesOf(const TherapistRanges& map, const std::optional<qint64>& id)
{
    // Static because a reference is returned: the empty list must outlive the call.
    static const QList<DateTimeRange> none;
    if (!id)
        return none;
    const auto found = map.find(*id);
    return found == map.end() ? none : found->second;
}

} // namespace

TherapistRanges cutAvailabilityByPriority(const QList<qint64>& priority, const TherapistRanges& availability)
{
    TherapistRanges result;
    QList<DateTimeRange> claimed;
    for (const qint64 id : priority) {
        // With A at 9-12 and B at 10-14, ranked A then B, A keeps 9-12 and B is left with 12-14.
        const QList<DateTimeRange> own = subtractRanges(rangesOf(availability, id), claimed);
        // Stored even when nothing is left. Ids must be unique in the ranking: a second pass would
        // subtract the therapist's own time and replace the entry with an empty list.
        result[id] = own;
        claimed += own;
    }
    return result;
}

QList<DateTimeRange> subtractRanges(const QList<DateTimeRange>& base, const QList<DateTimeRange>& remove)
{
    return AppointmentFinderPreviewServiceImpl::cutOutRanges(base, remove);
}

bool rangeCovers(const DateTimeRange& range, const DateTimeRange& slot)
{
    return !range.start.isAfter(slot.start) && !range.end.isBefore(slot.end);
}

std::optional<Therapist> resolveTherapistForSlot(const DateTimeRange& slot, const std::vector<Therapist>& candidates,
                                                 const TherapistRanges& availability, const TherapistRanges& blocked)
{
    if (candidates.empty())
        return std::nullopt;
    for (const Therapist& candidate : candidates) {
        const QList<DateTimeRange>& ranges = rangesOf(availability, candidate.id);
        // One single range must hold the whole slot: 9:00-10:00 and 10:00-11:00 together do not
        // cover 9:30-10:30.
        if (candidate.id && std::any_of(ranges.begin(), ranges.end(), [&](const DateTimeRange& range) { return rangeCovers(range, slot); }))
            return candidate;
    }
    for (const Therapist& candidate : candidates) {
        if (candidate.id && !isTherapistBlockedForSlot(slot, candidate, blocked))
            return candidate;
    }
    // Reached when every candidate with an id is blocked, so a caller that needs a free therapist
    // has to check the result.
    return candidates.front();
}

bool isTherapistBlockedForSlot(const DateTimeRange& slot, const Therapist& therapist, const TherapistRanges& blocked)
{
    if (!therapist.id)
        return false;
    const QList<DateTimeRange>& ranges = rangesOf(blocked, therapist.id);
    return std::any_of(ranges.begin(), ranges.end(), [&](const DateTimeRange& range) {
        return AppointmentFinderPreviewServiceImpl::rangesOverlap(range, slot);
    });
}

std::optional<Therapist> therapistForDroppedSlot(const DateTimeRange& slot, const Therapist& columnTherapist,
                                                 const std::vector<Therapist>& candidates,
                                                 const TherapistRanges& availability, const TherapistRanges& blocked)
{
    // Availability is not asked here: outside the bookable ranges the column's therapist still
    // keeps the slot unless a blocked range overlaps it.
    if (!isTherapistBlockedForSlot(slot, columnTherapist, blocked))
        return columnTherapist;
    const std::optional<Therapist> resolved = resolveTherapistForSlot(slot, candidates, availability, blocked);
    if (!resolved || isTherapistBlockedForSlot(slot, *resolved, blocked))
        return std::nullopt;
    return resolved;
}

bool therapistMatchesType(const Therapist& therapist, AppointmentType type)
{
    switch (type) {
    case AppointmentType::physiotherapie:
        return therapist.isPhysiotherapist();
    case AppointmentType::sporttherapie:
        return therapist.isSportTherapist();
    case AppointmentType::heilpraktiker:
        break;
    }
    return therapist.isHeilpraktiker();
}

std::vector<Therapist> therapistsForPrescriptionType(const std::vector<Therapist>& therapists,
                                                     std::optional<AppointmentType> type)
{
    if (!type)
        return therapists;
    std::vector<Therapist> fitting;
    std::copy_if(therapists.begin(), therapists.end(), std::back_inserter(fitting),
                 [&type](const Therapist& therapist) { return therapistMatchesType(therapist, *type); });
    return fitting;
}
