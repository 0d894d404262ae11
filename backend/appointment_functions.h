#pragma once

// The appointment database functions of both backends.

#include "backend/function_registry.h"

// create_appointment_series(p_appointments, p_treatment_ids): inserts the appointments (without ids) and,
// per appointment in the same order, its treatment links, all as the caller in one transaction, and
// answers the stored appointments in order. The overlap refusal applies as to any insert. Lists of
// different lengths, a patient or treatment the caller cannot see, or any refused insert store nothing.
Row createAppointmentSeries(FunctionContext& context, const Row& params);
