#pragma once

// The building blocks the invoice-type documents and the birthday letter share: fonts, palette, the
// letterhead, the footer, the address block and the page format. Made per document from the practice row.

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "app/data/documents/invoice_pdf/invoice_pdf_palette.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_renderer.h"
#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/entities/office.h"

struct InvoicePdfAddress {
    QString salutation;
    QString name;
    QString street;
    QString city;
    double nameSize = 13;
    // Moves the block into an envelope's window.
    double indent = 0;
};

class InvoicePdfFrame {
public:
    InvoicePdfFrame(Office office, const std::optional<QByteArray>& logoBytes);

    Office office;
    InvoicePdfFonts fonts;
    InvoicePalette palette;
    std::optional<QImage> logo;

    // Practice, patient and template texts print with en and em dashes as "-".
    static QString sanitize(const QString& text);

    pdf::TextStyle style(const PdfFont& font, double size, const QColor& color, double letterSpacing = 0) const;
    pdf::TextStyle body(double size, const QColor& color) const { return style(fonts.regular, size, color); }

    // Name, "Ihre Praxis" when blank; sanitized.
    QString practiceName() const;
    // Name · street line · city line.
    QString senderLine() const;

    pdf::NodePtr letterhead(bool compactLogo) const;
    pdf::NodePtr footer() const;
    pdf::NodePtr addressBlock(const InvoicePdfAddress& address) const;
    // A block label: upper case, bold 9 in the accent, letter spacing 0.5.
    pdf::NodePtr blockLabel(const QString& text) const;

    // The body flowed over A4 pages with the documents' margins, the footer on every page unless hidden.
    void addPages(pdf::Document& document, QList<pdf::NodePtr> body, bool hideStationery) const;
};
