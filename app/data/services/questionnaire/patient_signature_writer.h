#pragma once

// The one write path of everything a patient signs or submits on the questionnaire device: the rows go to
// the backend in one insert through the generic entity service (which encrypts the proposed data), and
// the stored rows are mirrored locally at once so the page that follows sees them. Rows are never changed
// here; signing again adds rows and the older ones stay as history.

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/patient_signature.h"
#include "platform/values/date_time.h"

class PatientSignatureDao;
class UniversalEntityService;

// The document types the questionnaire writes.
namespace SignatureDocumentTypes {
inline const QString datenschutz = QStringLiteral("datenschutz");
inline const QString einwilligung = QStringLiteral("einwilligung");
inline const QString honorarvereinbarung = QStringLiteral("honorarvereinbarung");
inline const QString questionnaire = QStringLiteral("questionnaire");
inline const QString anamnese = QStringLiteral("anamnese");
inline const QString complaintProposal = QStringLiteral("complaint_proposal");
} // namespace SignatureDocumentTypes

// The review states: a proposal waiting for staff, taken over or discarded by staff, an anamnesis record.
// Signed documents carry none.
namespace SignatureReviewStates {
inline const QString pending = QStringLiteral("pending");
inline const QString accepted = QStringLiteral("accepted");
inline const QString rejected = QStringLiteral("rejected");
inline const QString fresh = QStringLiteral("new");
} // namespace SignatureReviewStates

// The version of a proposal or anamnesis row.
inline const QString kProposalDocumentVersion = QStringLiteral("1.0");

// Signed documents mirror every stored row; a proposal or an anamnesis mirrors the first.
enum class SignatureRowKind { documents, proposal };

// Stamps every row with signed_at = created_at = `now` and deleted false, inserts them all with one
// addAll and stores the returned rows locally (all, or the first one). Answers the stored rows. Fails with
// the backend's error; nothing is mirrored then.
QCoro::Task<std::vector<PatientSignature>> writePatientSignatures(UniversalEntityService& entities,
                                                                  PatientSignatureDao& dao,
                                                                  std::vector<PatientSignature> rows,
                                                                  SignatureRowKind kind, DateTime now);

// Whether a patient's consent to one document type is current.
enum class ConsentStatus { unsignedDocument, signedDocument, outdated };

// The patient's newest row of the type that is not deleted (by signed_at) decides: none → unsigned; its
// version equal to `currentVersion` → signed; otherwise outdated.
ConsentStatus currentConsentFor(const QString& documentType, const QString& currentVersion,
                                const std::vector<PatientSignature>& signatures);
