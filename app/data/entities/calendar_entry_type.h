#pragma once

// The kinds of entries in the appointment planner's calendar preview.
enum class CalendarEntryType {
    therapistBlocked,      // time in which the therapist cannot be booked
    patientOld,            // an existing appointment of the patient
    patientAvailable,      // a time in which the patient is available
    patientNew,            // a slot already confirmed in the current plan
    appointmentSuggestion, // a suggested new appointment
};
