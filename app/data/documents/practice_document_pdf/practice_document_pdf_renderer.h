#pragma once

// The privacy information or the declaration of consent a patient signed, on the practice letterhead: the
// patient's lines and the date, the title, the text's blocks, the appendix of the kind (when it has blocks)
// and the signature row.

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/data/documents/practice_document_text.h"
#include "app/data/entities/office.h"
#include "platform/values/date_time.h"

struct PracticeDocumentPdfData {
    // "datenschutz", any other kind is the consent declaration.
    QString kind;
    Office office;
    // Already embeddable.
    std::optional<QByteArray> logoBytes;
    QString patientName;
    QString patientStreet;
    QString patientCity;
    // As signed, the placeholders filled.
    QString text;
    QList<DocumentBlock> appendixBlocks;
    QString place;
    DateTime signedAt;
    // PNG.
    QByteArray signature;
};

// "Einwilligungserklärung vom 05.03.2026"
QString practiceDocumentPdfTitle(const QString& kind, const DateTime& signedAt);

class PracticeDocumentPdfRenderer {
public:
    virtual ~PracticeDocumentPdfRenderer() = default;
    // Throws StateError when a bundled face cannot be registered.
    virtual QByteArray buildPdf(const PracticeDocumentPdfData& data) const;
};
