#pragma once

// Which text of a practice document is in force, its version, and the appendix every document carries
// (the app's privacy statement with the privacy information, its terms of use with everything else).

#include <optional>

#include <QList>
#include <QString>

#include "app/data/documents/practice_document_text.h"
#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"

// The practice's rows of `documentType` that are not deleted, sorted by id (a missing id counts as 0).
QList<OfficeDocument> practiceDocumentRows(const QString& documentType, const QList<OfficeDocument>& rows);

// The content of the first of those rows, as stored, when it is present and not blank; else the built-in
// text of the kind.
QString practiceDocumentTemplateFor(const QString& documentType, const QList<OfficeDocument>& rows);

// That text with the practice's data filled in.
QString resolvedPracticeDocumentText(const QString& documentType, const QList<OfficeDocument>& rows,
                                     const std::optional<Office>& office);

// "2026-09-03" for the privacy information, "2026-06-23" for every other kind: the dates of the two
// appendix texts.
QString practiceDocumentAppendixVersion(const QString& documentType);

// The version stored with a signature, so that a later change of either text is detected.
QString practiceDocumentVersionFor(const QString& documentType, const QList<OfficeDocument>& rows,
                                   const std::optional<Office>& office);

// The app's privacy statement for the privacy information, its terms of use for every other kind.
QList<DocumentBlock> practiceDocumentAppendixBlocks(const QString& documentType);
