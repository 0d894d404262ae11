#pragma once

// What the two practice documents a patient signs (the privacy information "datenschutz" and, for every
// other kind, the declaration of consent) share wherever they are shown, edited, signed or printed: the
// built-in texts, the placeholders that put the practice's data into a text, the line markup ("# " a
// heading, "- " a bullet, any other line a paragraph), the version fingerprint and the titles. Free
// functions without state; no widget code, so the PDF and the screens use the same rules.

#include <functional>
#include <optional>
#include <utility>

#include <QList>
#include <QString>

#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"

enum class DocumentBlockKind { heading, bullet, paragraph };

// One block of a document: its kind and its text without the markup.
struct DocumentBlock {
    DocumentBlockKind kind = DocumentBlockKind::paragraph;
    QString text;

    bool operator==(const DocumentBlock&) const = default;
};

inline const QString kPrivacyDocumentType = QStringLiteral("datenschutz");

// The built-in text of the kind (with placeholders).
QString defaultPracticeDocumentTemplate(const QString& documentType);

// The eight placeholders and what replaces them for the practice, in replacement order.
QList<std::pair<QString, QString>> practiceDocumentValues(const std::optional<Office>& office);

// The template with every placeholder replaced, in the order of practiceDocumentValues; a text inserted by
// one placeholder is seen by the later ones. Other double-brace texts stay. Never fails.
QString renderPracticeDocumentText(const QString& templateText, const std::optional<Office>& office);

// The blocks of a text, one per non-empty (trimmed) line, in text order.
QList<DocumentBlock> parseDocumentBlocks(const QString& text);

// "ds-" (privacy information) or "ew-" and the FNV-1a 32-bit hash, as 8 lower-case hexadecimal digits, of
// the escaped document text, "|" and the escaped appendix version. Any change of either text changes it.
QString practiceDocumentVersion(const QString& appendixVersion, const QString& documentType,
                                const QString& documentText);

// The current version of the practice's document of a kind, from the practice's document rows and the
// practice: what a patient's signature of that kind must carry. The composition root hands in the one
// that knows the texts in force.
using PracticeDocumentVersion = std::function<QString(const QString& documentType, const QList<OfficeDocument>& rows,
                                                      const std::optional<Office>& office)>;

QString practiceDocumentTitle(const QString& documentType);
QString practiceDocumentAppendixTitle(const QString& documentType);
