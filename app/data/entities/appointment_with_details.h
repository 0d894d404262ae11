#pragma once

#include <optional>
#include <vector>

#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/office.h"
#include "app/data/entities/pain_area.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/room.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/treatment.h"

// What the calendar and the appointment screens work on: an appointment with its therapist, its patient
// (for a blocker the placeholder patient), its treatments, the patient's pain drawing, its room and six
// indicators. Never stored.
struct AppointmentWithDetails {
    Appointment appointment;
    Therapist therapist;
    Patient patient;
    std::vector<Treatment> treatments;
    std::optional<PainArea> painArea;
    std::optional<Room> room;
    bool isFirstAppointment = false;
    bool isLastAppointment = false;
    bool anamnesisMissing = false;
    bool patientHasUnsignedDocuments = false;
    bool prescriptionIncomplete = false;
    bool hasHeldMail = false;

    // Keep-on-null for both; every other field is copied unchanged.
    struct Changes {
        std::optional<Appointment> appointment;
        std::optional<std::vector<Treatment>> treatments;
    };
    AppointmentWithDetails copyWith(const Changes& changes) const;
};

// The patient that stands in for the patient of every blocker: first name "Freier", last name "Termin",
// practice 0, everything else as a new Patient has it. Created on first use; never stored.
const Patient& blockerPlaceholderPatient();

// One aggregate per appointment whose therapist and (unless it is a blocker) patient are in the lists, in
// the appointments' order. The treatments come through the appointment's links (in link order; none for a
// blocker); the pain area from the patient's newest complaint created at or before the appointment's end;
// the room only when the practice has room management on. The first/last flags mark the patient's earliest
// and latest appointment that is neither deleted, cancelled nor a blocker (by start, then id); the other
// four indicators stay false, the appointment service decides them.
std::vector<AppointmentWithDetails> combineAppointmentsWithDetails(
    const std::vector<Appointment>& appointments, const std::vector<Therapist>& therapists,
    const std::vector<Patient>& patients, const std::vector<AppointmentTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<Complaint>& complaints,
    const std::vector<Room>& rooms, const std::optional<Office>& office);
