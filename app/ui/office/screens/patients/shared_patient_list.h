#pragma once

#include "app/data/entities/patient_with_details.h"
#include "app/ui/shared/main/shared_rows.h"

// A patient list in a view model's state, shared between the state copies of each keystroke.
using SharedPatientList = SharedRows<PatientWithDetails>;
