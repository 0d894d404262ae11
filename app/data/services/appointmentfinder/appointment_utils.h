#pragma once

#include <QString>

#include "app/data/entities/patient_with_details.h"
#include "platform/time/clock.h"

// The short time of the patient's next appointment: "Heute 14:30", "Morgen 09:05", else "Di., 05.03. 09:05";
// "" without one.
QString formatAppointmentTime(const PatientWithDetails& patient, const Clock& clock = Clock::system());
