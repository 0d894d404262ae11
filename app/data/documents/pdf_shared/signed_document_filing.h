#pragma once

// Where the signed documents of the questionnaire go: among the patient's documents, through the
// patient-document store (which flattens, encrypts and uploads them), noted as filed automatically.

#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class PatientImageService;

inline const QString kAutoFiledDocumentNote = QStringLiteral("Automatisch abgelegt nach der Unterschrift im Fragebogen.");

// The stored path of the filed PDF; none without a PDF or when the store filed nothing.
QCoro::Task<std::optional<QString>> fileSignedDocumentPdf(PatientImageService& images, std::optional<QByteArray> pdf,
                                                          qint64 patientId, QString title);
