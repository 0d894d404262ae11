/*
 * Lays out a signed practice document as one list of nodes: header, text blocks, an optional
 * appendix and the signature. appendBlocks adds the blocks and reports where the last one begins,
 * and buildPdf uses that index to cut the last block off and bind it to the signature row. The
 * list then goes into a multi-page document whose footer is built for each page.
 */
#include "app/data/documents/practice_document_pdf/practice_document_pdf_renderer.h"

#include <QColor>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

// Left, top, right, bottom; the bottom margin is by far the widest.
const pdf::EdgeInsets kSignedDocumentMargins{32, 26, 32, 110};
constexpr QRgb kAppendixDividerColor = 0xFFBDBDBD;

// Headings in the heading face at 13 points with 12 points above (not above the first block of a
// list), bullets indented with "- ", paragraphs 8 points apart. Where the last block's nodes begin in
// `body`.
qsizetype appendBlocks(QList<pdf::NodePtr>& body, const QList<DocumentBlock>& blocks, const BrandedDocumentPdf& frame)
{
    const QColor ink = QColor::fromRgba(kPdfTextColor);
    const pdf::TextStyle heading{.font = frame.heading, .size = 13, .color = ink};
    const pdf::TextStyle regular{.font = frame.regular, .size = 9.5, .color = ink};
    // Without blocks this start value is returned, the end of the list, so the caller cuts off
    // nothing and the signature stands alone.
    qsizetype lastBlock = body.size();
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        lastBlock = body.size();
        const QString text = BrandedDocumentPdf::sanitize(blocks[i].text);
        switch (blocks[i].kind) {
        case DocumentBlockKind::heading:
            // `i` counts within this call, so the first appendix heading gets no extra 12 points
            // either; the gap before it is already in the list.
            if (i > 0)
                body << pdf::sizedBox(std::nullopt, 12);
            body << pdf::text(text, heading) << pdf::sizedBox(std::nullopt, 6);
            break;
        case DocumentBlockKind::bullet:
            body << pdf::padding(pdf::EdgeInsets{10, 0, 0, 4},
                                 pdf::row({pdf::text(u"- "_s, regular), pdf::expanded(pdf::text(text, regular))},
                                          {.cross = pdf::CrossAxisAlignment::start}));
            break;
        case DocumentBlockKind::paragraph:
            body << pdf::text(text, regular) << pdf::sizedBox(std::nullopt, 8);
            break;
        }
    }
    return lastBlock;
}

} // namespace

QString practiceDocumentPdfTitle(const QString& kind, const DateTime& signedAt)
{
    return practiceDocumentTitle(kind) + u" vom "_s + DateTimeFormatting::formattedDate(signedAt.toLocal());
}

QByteArray PracticeDocumentPdfRenderer::buildPdf(const PracticeDocumentPdfData& data) const
{
    const BrandedDocumentPdf frame = BrandedDocumentPdf::load(data.office, data.logoBytes);
    // Converted once so that the date line and the signature row name the same day: 23:30 UTC on 4
    // March is already 5 March in German local time.
    const DateTime signedAt = data.signedAt.toLocal();
    QList<pdf::NodePtr> body{
        frame.buildDocumentHeader({data.patientName, data.patientStreet, data.patientCity},
                                  {frame.buildMetaLine(u"Datum:"_s, DateTimeFormatting::formattedDate(signedAt))},
                                  practiceDocumentTitle(data.kind)),
        pdf::sizedBox(std::nullopt, 14),
    };
    qsizetype lastBlock = appendBlocks(body, parseDocumentBlocks(data.text), frame);
    if (!data.appendixBlocks.isEmpty()) {
        body << pdf::sizedBox(std::nullopt, 20) << pdf::divider(1, QColor::fromRgba(kAppendixDividerColor))
             << pdf::sizedBox(std::nullopt, 14) << pdf::text(practiceDocumentAppendixTitle(data.kind), frame.titleStyle(13))
             << pdf::sizedBox(std::nullopt, 10);
        // The index counts from the start of the whole body, so it simply replaces the earlier
        // one, and the signature moves behind the appendix.
        lastBlock = appendBlocks(body, data.appendixBlocks, frame);
    }
    // The signature stays on the page of the last paragraph it signs.
    QList<pdf::NodePtr> signedEnd = body.mid(lastBlock);
    body.resize(lastBlock);
    signedEnd << pdf::sizedBox(std::nullopt, 44) << frame.buildSignatureRow(signedAt.toQDate(), data.place, data.signature);
    body << pdf::keepTogether(std::move(signedEnd));

    pdf::Document document({.title = practiceDocumentPdfTitle(data.kind, data.signedAt)});
    document.addMultiPage(pdf::MultiPage{
        .format = {.margins = kSignedDocumentMargins},
        .footer = [frame](const pdf::PageContext& page) { return frame.buildFooter(page.pageNumber, page.pagesCount); },
        .body = body,
        .cross = pdf::CrossAxisAlignment::stretch,
    });
    return document.save();
}
