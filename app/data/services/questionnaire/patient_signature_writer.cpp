/*
 * Stores signed rows and judges consent from such rows. The write path stamps the rows, waits for
 * the backend insert, then copies the returned rows into the local table one by one, so the local
 * copies carry what the backend answered. The consent check is a pure scan over rows the caller
 * already has.
 */
#include "app/data/services/questionnaire/patient_signature_writer.h"

#include <algorithm>

#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/services/universal/universal_entity_service.h"

QCoro::Task<std::vector<PatientSignature>> writePatientSignatures(UniversalEntityService& entities,
                                                                  PatientSignatureDao& dao,
                                                                  std::vector<PatientSignature> rows,
                                                                  SignatureRowKind kind, DateTime now)
{
    for (PatientSignature& row : rows) {
        // Values the caller set for the id, both times and the deleted flag are overwritten, so a
        // row passed in again is not tied to its old id.
        row.id.reset();
        row.signedAt = now;
        row.createdAt = now;
        row.deleted = false;
    }
    QCoro::Task<std::vector<PatientSignature>> inserting = entities.addAll<PatientSignature>(std::move(rows));
    std::vector<PatientSignature> stored = co_await inserting;
    // With three stored rows, documents mirror 3 and a proposal 1; the minimum keeps an empty
    // answer at 0, so stored[0] is never touched then.
    const std::size_t mirrored = kind == SignatureRowKind::documents ? stored.size() : std::min<std::size_t>(1, stored.size());
    for (std::size_t i = 0; i < mirrored; ++i) {
        QCoro::Task<void> storing = dao.insertOrUpdate(stored[i]);
        co_await storing;
    }
    co_return stored;
}

ConsentStatus currentConsentFor(const QString& documentType, const QString& currentVersion,
                                const std::vector<PatientSignature>& signatures)
{
    const PatientSignature* newest = nullptr;
    for (const PatientSignature& signature : signatures) {
        if (signature.deleted || signature.documentType != documentType)
            continue;
        // Strictly later wins, so of rows with equal times the first in the list decides.
        if (!newest || signature.signedAt.isAfter(newest->signedAt))
            newest = &signature;
    }
    if (!newest)
        return ConsentStatus::unsignedDocument;
    return newest->documentVersion == currentVersion ? ConsentStatus::signedDocument : ConsentStatus::outdated;
}
