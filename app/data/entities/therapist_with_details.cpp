/*
 * Joins separately loaded lists into one aggregate per therapist. Treatments are indexed by their
 * id and the other lists, meetings aside, are grouped by therapist id; this happens once before
 * the loop, which then only looks things up. The aggregates hold copies of the rows.
 */
#include "app/data/entities/therapist_with_details.h"

#include "app/data/entities/detail_index.h"

using detail_index::copiesOf;
using detail_index::groupOf;

namespace {

// Takes any row type with a therapistId member, so one helper serves four of the lists.
template<class T>
detail_index::Grouped<T> byTherapist(const std::vector<T>& rows)
{
    return detail_index::groupBy(rows, [](const T& row) { return row.therapistId; });
}

} // namespace

std::vector<TherapistWithDetails> combineTherapistsWithDetails(
    const std::vector<Therapist>& therapists, const std::vector<TherapistTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<TherapistAbsence>& absences,
    const std::vector<TherapistWorkingHour>& workingHours, const std::vector<TherapistShift>& shifts,
    const std::vector<TherapistMeeting>& meetings)
{
    const auto treatmentsById = detail_index::byId(treatments);
    const auto linksByTherapist = byTherapist(links);
    const auto absencesByTherapist = byTherapist(absences);
    const auto hoursByTherapist = byTherapist(workingHours);
    const auto shiftsByTherapist = byTherapist(shifts);

    std::vector<TherapistWithDetails> combined;
    combined.reserve(therapists.size());
    for (const Therapist& therapist : therapists) {
        TherapistWithDetails details;
        details.therapist = therapist;
        // Not filtered by therapistId: a caller that wants the meetings of one therapist must
        // select them.
        details.meetings = meetings;
        // Without an id there is nothing to match rows by, so the four lists stay empty, while the
        // meetings are already set.
        if (therapist.id) {
            for (const TherapistTreatment* link : groupOf(linksByTherapist, *therapist.id)) {
                // A link to a treatment that is not in the given list is skipped: links to 3, 9
                // and 5 with treatments 3 and 5 give two treatments.
                if (const auto treatment = treatmentsById.find(link->treatmentId); treatment != treatmentsById.end())
                    details.treatments.push_back(*treatment->second);
            }
            details.absences = copiesOf(absencesByTherapist, *therapist.id);
            details.workingHours = copiesOf(hoursByTherapist, *therapist.id);
            details.shifts = copiesOf(shiftsByTherapist, *therapist.id);
        }
        combined.push_back(std::move(details));
    }
    return combined;
}
