/*
 * Builds one fixed consent letter as PDF bytes from a frame, a paragraph count and the signature's
 * bytes. The frame supplies the logo row, sender line, text styles, signature row and footer, so
 * the letter shows whatever office the caller put behind it; the sample office is a separate input
 * that the letter function does not fetch itself. The nodes are gathered in reading order in one
 * list, which then flows over the pages, so the paragraph count controls the length.
 */
#pragma once

// A letterhead document as the signed documents are built: the logo row, a title, label–value lines,
// paragraphs, the signature row and the frame's footer on every page, in the document margins.

#include <QDate>
#include <QList>
#include <QString>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf_shared/branded_document_pdf.h"

namespace documents_test {

inline const pdf::EdgeInsets kLetterheadMargins{32, 26, 32, 26};

inline Office sampleOffice()
{
    Office office;
    // The en dash, ü and ß put characters beyond ASCII into the letterhead itself, not only into
    // the body text.
    office.name = QStringLiteral("Physiotherapie am Markt – Team Müller");
    office.street = QStringLiteral("Hauptstraße");
    office.houseNumber = QStringLiteral("12");
    office.zip = QStringLiteral("10115");
    office.city = QStringLiteral("Berlin");
    office.phoneNumber = QStringLiteral("030 1234567");
    office.email = QStringLiteral("praxis@example.de");
    office.website = QStringLiteral("www.praxis-am-markt.de");
    office.brandColor = QStringLiteral("#088177");
    return office;
}

// `paragraphs` paragraphs of body text; the signature row closes the document.
inline QByteArray letterheadSamplePdf(const BrandedDocumentPdf& frame, int paragraphs, const QByteArray& signature)
{
    QList<pdf::NodePtr> body{
        frame.buildLogoRow(),
        pdf::sizedBox(std::nullopt, 12),
        pdf::text(frame.senderLine(), frame.bodyStyle({.size = 8})),
        pdf::sizedBox(std::nullopt, 18),
        pdf::text(QStringLiteral("Einwilligung in die Datenverarbeitung"), frame.titleStyle(16)),
        pdf::sizedBox(std::nullopt, 10),
    };
    const BrandedPdfFonts fonts{frame.regular, frame.bold, frame.heading};
    body << buildBrandedPdfMetaLine(QStringLiteral("Patient"), QStringLiteral("Erika Mustermann"), fonts)
         << buildBrandedPdfMetaLine(QStringLiteral("Geburtsdatum"), QStringLiteral("12.08.1961"), fonts)
         << pdf::sizedBox(std::nullopt, 12);
    // Each round adds a text and a gap of 8, so with one paragraph or more 8 + 24 = 32 points
    // stand before the signature row. With 0 the loop is skipped and the head and signature row
    // remain.
    for (int i = 1; i <= paragraphs; ++i) {
        body << pdf::text(QStringLiteral("%1. Die Praxis verarbeitet Ihre Daten zur Behandlung und Abrechnung – nur so weit, "
                                         "wie es dafür nötig ist. Straße Müller ä ö ü ß € · Sie können Ihre "
                                         "Einwilligung jederzeit für die Zukunft widerrufen.")
                              .arg(i),
                          frame.bodyStyle(), {.align = pdf::TextAlign::justify})
             << pdf::sizedBox(std::nullopt, 8);
    }
    // The date is fixed, so the text does not change with the day of the run.
    body << pdf::sizedBox(std::nullopt, 24)
         << frame.buildSignatureRow(QDate(2026, 3, 5), QStringLiteral("Berlin"), signature);
    pdf::Document document({.title = QStringLiteral("Einwilligung")});
    // The footer lambda keeps its own copy of the frame, so it does not hang on the caller's
    // reference when it is called with a page's number and the total.
    document.addMultiPage(pdf::MultiPage{
        .format = {.margins = kLetterheadMargins},
        .footer = [frame](const pdf::PageContext& page) { return frame.buildFooter(page.pageNumber, page.pagesCount); },
        .body = body,
        .cross = pdf::CrossAxisAlignment::stretch,
    });
    return document.save();
}

} // namespace documents_test
