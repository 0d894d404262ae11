#pragma once

// The practice documents a patient signs on the questionnaire device ("datenschutz", "einwilligung"):
// whether the patient's newest signature of a kind is current. The patient record and the appointment
// page count the documents still to sign for their badges.

#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/patient_signature.h"

enum class ConsentStatus { unsignedDocument, signedDocument, outdated };

class PatientDocumentsViewModel {
public:
    // The newest live signature of the kind (by signed_at): none → unsigned; its version equal to the
    // kind's current version → signed; otherwise outdated.
    static ConsentStatus consentStatusFor(const QString& documentType, const std::optional<Office>& office,
                                          const QList<OfficeDocument>& documents,
                                          const std::vector<PatientSignature>& signatures);
    // How many of the two practice documents are unsigned or outdated (0, 1 or 2).
    static int pendingConsentCount(const std::optional<Office>& office, const QList<OfficeDocument>& documents,
                                   const std::vector<PatientSignature>& signatures);
};
