#pragma once

#include <exception>
#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/appointment.h"
#include "platform/values/date_time.h"

// Not deleted and planned or requested: the appointment takes its therapist's (and patient's) time.
bool isSlotOccupying(const Appointment& appointment);

// The first appointment of the patient (with any therapist) that occupies its slot and overlaps [start, end)
// strictly; `ignoreAppointmentId` is the appointment being moved. None for a patient id of 0 or less.
std::optional<Appointment> patientDoubleBooking(const std::vector<Appointment>& appointments, const DateTime& start,
                                                const DateTime& end, qint64 patientId,
                                                std::optional<qint64> ignoreAppointmentId = std::nullopt);

// The German message for the backend's refusal of an overlapping appointment (only a BackendError whose
// text holds "overlapping" in any case); none for every other error.
std::optional<QString> appointmentOverlapMessage(std::exception_ptr error);
