#pragma once

// The frame of the documents a patient signs (practice documents, fee agreements): the letterhead's rules
// with three differences. Every practice text passes through sanitize, the logo row shows the logo even
// on the practice's own stationery (the signed copy is filed, not printed on that paper), and the footer
// always keeps the line of the page text, so it has the same height on one page and on several.

#include <optional>

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include "app/data/documents/pdf/pdf_kit.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/data/entities/office.h"

struct Patient;

struct BrandedDocumentPdf {
    Office office;
    // The practice logo, already embeddable (pdfSafeImageBytes).
    std::optional<QByteArray> logoBytes;
    PdfFont regular;
    PdfFont bold;
    PdfFont heading;

    // The frame with the bundled faces; throws StateError when one cannot be registered.
    static BrandedDocumentPdf load(Office office, std::optional<QByteArray> logoBytes);

    std::optional<QImage> logoImage() const;
    QColor footerColor() const;
    // Name | street | city, sanitized.
    QString senderLine() const;
    QString streetLine() const;
    QString cityLine() const;

    pdf::Theme theme() const;
    pdf::TextStyle bodyStyle(PdfBodyStyle options = {}) const;
    pdf::TextStyle titleStyle(double size) const;

    // En and em dashes as "-".
    static QString sanitize(const QString& text);
    static QString fallback(const std::optional<QString>& value, const QString& fallback);

    // An 84-point band with the logo on the right (empty without one).
    pdf::NodePtr buildLogoRow() const;
    // The brand-coloured box, 6 points, and an 11-point line with "Seite x von y" on documents of more
    // than one page.
    pdf::NodePtr buildFooter(int pageNumber, int pageCount) const;
    // Place and date ("Berlin, 05.03.2026") beside the patient's signature, each over a rule and its label.
    pdf::NodePtr buildSignatureRow(const QDate& signingDate, const QString& place, const QByteArray& signature) const;

    // The head of a signed document: the logo row, the sender line, the patient's lines (sanitized) on the
    // left beside a 220-point box of meta lines on the right, and the title at 16 points.
    pdf::NodePtr buildDocumentHeader(const QStringList& patientLines, QList<pdf::NodePtr> metaLines,
                                     const QString& title) const;
    // The letterhead's label–value line.
    pdf::NodePtr buildMetaLine(const QString& label, const QString& value) const;

    // Name ("Erika Mustermann"), street with house number, zip with city: each trimmed, blank parts left
    // out, joined with one blank.
    static QStringList patientLines(const Patient& patient);

    // "1234,56 EUR": two decimals, decimal comma, no grouping.
    static QString formatCents(qint64 cents);

private:
    BrandedPdfFonts fonts() const { return BrandedPdfFonts{regular, bold, heading}; }
};
