#pragma once

#include <vector>

#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_treatment.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/treatment.h"

// A therapist with the rows that make up the therapist's plan. Never stored; no copyWith.
struct TherapistWithDetails {
    Therapist therapist;
    std::vector<Treatment> treatments;
    std::vector<TherapistAbsence> absences;
    std::vector<TherapistWorkingHour> workingHours;
    std::vector<TherapistShift> shifts;
    // In the live list of all therapists every aggregate carries all meetings of the practice.
    std::vector<TherapistMeeting> meetings;
};

// One aggregate per therapist, in the therapists' order, with the catalogue treatments of its links (in
// link order) and its absences, working hours and shifts (each in list order; empty lists for a therapist
// without rows), and every meeting given.
std::vector<TherapistWithDetails> combineTherapistsWithDetails(
    const std::vector<Therapist>& therapists, const std::vector<TherapistTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<TherapistAbsence>& absences,
    const std::vector<TherapistWorkingHour>& workingHours, const std::vector<TherapistShift>& shifts,
    const std::vector<TherapistMeeting>& meetings);
