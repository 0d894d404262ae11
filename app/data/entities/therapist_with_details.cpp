#include "app/data/entities/therapist_with_details.h"

#include <unordered_map>

namespace {

template<class T>
std::unordered_map<qint64, std::vector<T>> byTherapist(const std::vector<T>& rows)
{
    std::unordered_map<qint64, std::vector<T>> grouped;
    for (const T& row : rows)
        grouped[row.therapistId].push_back(row);
    return grouped;
}

template<class T>
std::vector<T> rowsOf(const std::unordered_map<qint64, std::vector<T>>& grouped, qint64 therapistId)
{
    const auto found = grouped.find(therapistId);
    return found == grouped.end() ? std::vector<T>() : found->second;
}

} // namespace

std::vector<TherapistWithDetails> combineTherapistsWithDetails(
    const std::vector<Therapist>& therapists, const std::vector<TherapistTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<TherapistAbsence>& absences,
    const std::vector<TherapistWorkingHour>& workingHours, const std::vector<TherapistShift>& shifts,
    const std::vector<TherapistMeeting>& meetings)
{
    std::unordered_map<qint64, const Treatment*> treatmentsById;
    for (const Treatment& treatment : treatments) {
        if (treatment.id)
            treatmentsById.emplace(*treatment.id, &treatment);
    }
    const auto linksByTherapist = byTherapist(links);
    const auto absencesByTherapist = byTherapist(absences);
    const auto hoursByTherapist = byTherapist(workingHours);
    const auto shiftsByTherapist = byTherapist(shifts);

    std::vector<TherapistWithDetails> combined;
    combined.reserve(therapists.size());
    for (const Therapist& therapist : therapists) {
        TherapistWithDetails details;
        details.therapist = therapist;
        details.meetings = meetings;
        if (therapist.id) {
            for (const TherapistTreatment& link : rowsOf(linksByTherapist, *therapist.id)) {
                if (const auto treatment = treatmentsById.find(link.treatmentId); treatment != treatmentsById.end())
                    details.treatments.push_back(*treatment->second);
            }
            details.absences = rowsOf(absencesByTherapist, *therapist.id);
            details.workingHours = rowsOf(hoursByTherapist, *therapist.id);
            details.shifts = rowsOf(shiftsByTherapist, *therapist.id);
        }
        combined.push_back(std::move(details));
    }
    return combined;
}
