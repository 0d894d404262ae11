#pragma once

// Whether a patient's submission from the questionnaire device still asks the practice for something: the
// patient list's warning badges and the navigation's count of patients to look at both rest on these.

#include <vector>

#include <QSet>

#include "app/data/entities/patient.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/patient_with_details.h"

// A complaint proposal: "complaints" in the proposed data is a list holding at least one map.
bool hasActionableComplaints(const PatientSignature& signature);

// A master-data proposal: some proposed value of the reviewed keys, trimmed and not empty, differs from the
// patient's current value as text (birth dates compared by their date part).
bool hasActionableMasterDataChanges(const PatientSignature& signature, const Patient& patient);

// The patient record's reading of the same question: the reviewed keys without "availability" (the record
// takes that over by itself), the patient's birth date as its local calendar date.
bool hasReviewableMasterDataChanges(const PatientSignature& signature, const Patient& patient);

// The ids of the patients in `patients` with a submission that is not deleted, waits for review (exactly
// "pending") and is still actionable: complaint proposals by their complaints, every other kind by its
// master data.
QSet<qint64> pendingProposalPatientIds(const std::vector<PatientSignature>& signatures,
                                       const std::vector<PatientWithDetails>& patients);
