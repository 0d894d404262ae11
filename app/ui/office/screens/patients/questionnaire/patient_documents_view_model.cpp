/*
 * Compares the version stored with a patient's newest signature to the version the practice
 * document has now, and counts the kinds where they differ or no signature exists. Both functions
 * work on their arguments alone and keep no state.
 */
#include "app/ui/office/screens/patients/questionnaire/patient_documents_view_model.h"

#include "app/ui/shared/views/documents/practice_documents.h"

using namespace Qt::StringLiterals;

ConsentStatus PatientDocumentsViewModel::consentStatusFor(const QString& documentType, const std::optional<Office>& office,
                                                          const QList<OfficeDocument>& documents,
                                                          const std::vector<PatientSignature>& signatures)
{
    const PatientSignature* newest = nullptr;
    for (const PatientSignature& signature : signatures) {
        // Deleted rows drop out before the dates are compared, so deleting the newest signature
        // brings the one before it back into force, which may then be outdated.
        if (signature.deleted || signature.documentType != documentType)
            continue;
        if (!newest || signature.signedAt.isAfter(newest->signedAt))
            newest = &signature;
    }
    if (!newest)
        return ConsentStatus::unsignedDocument;
    return newest->documentVersion == practiceDocumentVersionFor(documentType, documents, office)
               ? ConsentStatus::signedDocument
               : ConsentStatus::outdated;
}

int PatientDocumentsViewModel::pendingConsentCount(const std::optional<Office>& office,
                                                   const QList<OfficeDocument>& documents,
                                                   const std::vector<PatientSignature>& signatures)
{
    int pending = 0;
    for (const QString& kind : {u"datenschutz"_s, u"einwilligung"_s}) {
        // An outdated signature counts like a missing one: "datenschutz" current and
        // "einwilligung" signed in an older version gives 1.
        if (consentStatusFor(kind, office, documents, signatures) != ConsentStatus::signedDocument)
            ++pending;
    }
    return pending;
}
