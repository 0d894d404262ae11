/*
 * Gathers up to `needed` slots, each with a therapist, in three passes that run from the most to
 * the least preferred place. The passes share the pairs, the occupied ranges and the paired days,
 * and change them only through `take`, so each choice limits the later ones. A later pass adds
 * something only while the earlier ones have left the number short.
 */
#include "app/data/services/appointmentfinder/finder_pairing_utils.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "app/data/services/appointmentfinder/appointment_finder_preview_service_impl.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"

namespace {

constexpr std::chrono::minutes kSlideStep{15};

bool overlapsAny(const DateTimeRange& slot, const QList<DateTimeRange>& ranges)
{
    return std::any_of(ranges.begin(), ranges.end(), [&slot](const DateTimeRange& range) {
        return AppointmentFinderPreviewServiceImpl::rangesOverlap(range, slot);
    });
}

// The first candidate whose availability covers the slot.
const Therapist* coveringCandidate(const DateTimeRange& slot, const PairingRequest& request)
{
    // The order of the candidates decides when several could take the slot. One single range must
    // cover it whole; adjoining ranges are not joined here.
    for (const Therapist& candidate : request.candidates) {
        if (!candidate.id)
            continue;
        const auto ranges = request.availability.find(*candidate.id);
        if (ranges != request.availability.end()
            && std::any_of(ranges->second.begin(), ranges->second.end(),
                           [&slot](const DateTimeRange& range) { return rangeCovers(range, slot); }))
            return &candidate;
    }
    return nullptr;
}

} // namespace

QList<SuggestionPair> pairSuggestions(const PairingRequest& request)
{
    QList<SuggestionPair> pairs;
    if (request.needed <= 0 || request.candidates.empty())
        return pairs;
    const std::chrono::minutes length(request.slotMinutes);
    // A copy that grows with each taken slot, so new pairs cannot overlap one another either.
    QList<DateTimeRange> occupied = request.occupied;
    std::set<QDate> pairedDays;
    std::set<QDate> confirmedDays;
    for (const DateTime& start : request.confirmedStarts)
        confirmedDays.insert(localDateOf(start));
    const auto take = [&](const DateTimeRange& slot, const Therapist& therapist) {
        pairs.append(SuggestionPair{slot, therapist});
        occupied.append(slot);
        pairedDays.insert(localDateOf(slot.start));
    };
    const auto enough = [&] { return pairs.size() >= request.needed; };

    // 1. Right after or right before an anchor.
    const QList<DateTimeRange> anchors = sortedByStart(request.anchors);
    for (const DateTimeRange& anchor : anchors) {
        if (enough())
            break;
        // Only confirmed days are barred here, not paired ones: two anchors on one day may each
        // get a partner.
        if (confirmedDays.contains(localDateOf(anchor.start)))
            continue;
        // For an anchor 10:00-10:30 and 30 minutes, 10:30-11:00 is tried first, then 9:30-10:00.
        // The break below leaves at most one partner per anchor.
        for (const DateTimeRange& partner : {DateTimeRange{anchor.end, anchor.end.add(length)},
                                             DateTimeRange{anchor.start.subtract(length), anchor.start}}) {
            if (overlapsAny(partner, occupied))
                continue;
            if (const Therapist* therapist = coveringCandidate(partner, request)) {
                take(partner, *therapist);
                break;
            }
        }
    }

    // 2. The plan's own suggestions, one per day.
    for (const DateTimeRange& slot : sortedByStart(request.ownSuggestions)) {
        if (enough())
            break;
        const QDate day = localDateOf(slot.start);
        if (pairedDays.contains(day) || confirmedDays.contains(day) || overlapsAny(slot, occupied))
            continue;
        // A suggestion for which no therapist is found is dropped, and its day stays open for the
        // third pass.
        if (const std::optional<Therapist> therapist = resolveTherapistForSlot(slot, request.candidates, request.availability, {}))
            take(slot, *therapist);
    }

    // 3. Anywhere in the availability, on days without anchors, earliest first.
    if (!enough()) {
        struct Candidate {
            DateTimeRange range;
            std::size_t position;
        };
        std::vector<Candidate> ranges;
        for (std::size_t position = 0; position < request.candidates.size(); ++position) {
            const std::optional<qint64>& id = request.candidates[position].id;
            if (!id)
                continue;
            const auto found = request.availability.find(*id);
            if (found == request.availability.end())
                continue;
            for (const DateTimeRange& range : found->second)
                ranges.push_back(Candidate{range, position});
        }
        // Mixes the ranges of all candidates by start; at the same start the candidate listed
        // earlier goes first.
        std::stable_sort(ranges.begin(), ranges.end(), [](const Candidate& a, const Candidate& b) {
            if (!a.range.start.isAtSameMomentAs(b.range.start))
                return a.range.start.isBefore(b.range.start);
            return a.position < b.position;
        });
        std::set<QDate> anchorDays;
        // Collects the days of all anchors, so a day stays barred even when the first pass found
        // no partner there.
        for (const DateTimeRange& anchor : anchors)
            anchorDays.insert(localDateOf(anchor.start));
        for (const Candidate& candidate : ranges) {
            if (enough())
                break;
            const QDate day = localDateOf(candidate.range.start);
            if (pairedDays.contains(day) || confirmedDays.contains(day) || anchorDays.contains(day))
                continue;
            // Slides from the range's own start in quarter hours while the slot still fits: for
            // 8:00-9:00 and 30 minutes it tries 8:00, 8:15 and 8:30. The first free slot ends the
            // search, and its day is then closed to the remaining ranges.
            for (DateTime start = candidate.range.start; !start.add(length).isAfter(candidate.range.end);
                 start = start.add(kSlideStep)) {
                const DateTimeRange slot{start, start.add(length)};
                if (!overlapsAny(slot, occupied)) {
                    take(slot, request.candidates[candidate.position]);
                    break;
                }
            }
        }
    }

    // The passes append in their own order, so a later pass may have added an earlier date;
    // callers get the pairs by start.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const SuggestionPair& a, const SuggestionPair& b) { return a.slot.start.isBefore(b.slot.start); });
    return pairs;
}
