#pragma once

// Whether a pending patient submission still asks the practice for a decision: the patients tab's badge
// and the patient's own screens count only these.

#include "app/data/entities/patient.h"
#include "app/data/entities/patient_signature.h"

// A complaint proposal holds under "complaints" a list with at least one map in it.
bool hasActionableComplaints(const PatientSignature& signature);

// A questionnaire proposal proposes master data (title … insured person) that differ from the patient's
// current data; empty proposals are skipped, birth dates compare by their date part.
bool hasActionableMasterDataChanges(const PatientSignature& signature, const Patient& patient);
