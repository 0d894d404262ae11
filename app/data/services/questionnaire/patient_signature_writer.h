#pragma once

// The one write path of the questionnaire's patient signature rows: every row is inserted with one
// backend call (which encrypts the proposed data and answers the stored rows), then the answered rows
// are mirrored locally at once, all of them for signed documents, only the first for a proposal, so the
// patient record lists them before the sync echo arrives.

#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/patient_signature.h"

class PatientSignatureDao;
class UniversalEntityService;

namespace patient_signature {

// What a row records.
inline constexpr const char* kDatenschutz = "datenschutz";
inline constexpr const char* kEinwilligung = "einwilligung";
inline constexpr const char* kHonorarvereinbarung = "honorarvereinbarung";
inline constexpr const char* kQuestionnaire = "questionnaire";
inline constexpr const char* kAnamnese = "anamnese";
inline constexpr const char* kComplaintProposal = "complaint_proposal";

// Review states: a proposal waiting for staff, taken over or discarded by staff, an anamnesis record.
inline constexpr const char* kPending = "pending";
inline constexpr const char* kAccepted = "accepted";
inline constexpr const char* kRejected = "rejected";
inline constexpr const char* kNew = "new";

// The version of every proposal and anamnesis row.
inline constexpr const char* kProposalVersion = "1.0";

} // namespace patient_signature

enum class SignatureWriteKind {
    documents, // every answered row is mirrored
    proposal,  // one row: the first answered row is mirrored
};

// Inserts `rows` and mirrors the answered rows as `kind` says; the stored rows in the backend's order.
// Throws the backend's error (nothing is mirrored then).
QCoro::Task<std::vector<PatientSignature>> writePatientSignatures(UniversalEntityService& entities,
                                                                  PatientSignatureDao& local,
                                                                  std::vector<PatientSignature> rows,
                                                                  SignatureWriteKind kind);
