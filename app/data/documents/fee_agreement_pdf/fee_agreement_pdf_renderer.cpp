/*
 * Builds the fee agreement as a PDF of as many pages as its content needs. A branded frame made
 * from the office and its logo supplies text styles, header, signature row and footer; this code
 * adds the details, the fee table and the clauses in reading order. Amounts stay whole cents until
 * they are formatted for a cell.
 */
#include "app/data/documents/fee_agreement_pdf/fee_agreement_pdf_renderer.h"

#include <QColor>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

const pdf::EdgeInsets kFeeAgreementMargins{32, 26, 32, 110};
constexpr QRgb kTableRuleColor = 0xFFE0E0E0;

// Lays out a heading row, one row per treatment and a closing total. Every row needs four cells to
// match the four columns.
pdf::NodePtr buildFeeTable(const FeeAgreementPdfData& data, const BrandedDocumentPdf& frame)
{
    const pdf::TextStyle regular = frame.bodyStyle({.size = 10});
    const pdf::TextStyle bold = frame.bodyStyle({.size = 10, .bold = true});
    // Numbers are aligned right so that their digits stand under each other; names are aligned
    // left.
    auto cell = [](const QString& text, const pdf::TextStyle& style, bool right) {
        return pdf::text(text, style, {.align = right ? pdf::TextAlign::right : pdf::TextAlign::left});
    };
    QList<pdf::TableRow> rows;
    rows << pdf::TableRow{{cell(u"Behandlung"_s, bold, false), cell(u"Anzahl"_s, bold, true),
                           cell(u"Einzelpreis"_s, bold, true), cell(u"Gesamt"_s, bold, true)}};
    for (const FeeAgreementRow& row : data.rows) {
        rows << pdf::TableRow{{cell(BrandedDocumentPdf::sanitize(row.name), regular, false),
                               cell(QString::number(row.count), regular, true),
                               cell(BrandedDocumentPdf::formatCents(row.unitPriceCents), regular, true),
                               cell(BrandedDocumentPdf::formatCents(row.totalCents()), regular, true)}};
    }
    // The two empty cells keep the total under the last column.
    rows << pdf::TableRow{{cell(u"Gesamtbetrag"_s, bold, false), cell(QString(), bold, true), cell(QString(), bold, true),
                           cell(BrandedDocumentPdf::formatCents(data.totalCents()), bold, true)}};
    const pdf::Border rule{QColor::fromRgba(kTableRuleColor), 0.5};
    // The flex values add up to 10, so the name gets half of the width, the count 12 percent and
    // the two amounts 19 percent each.
    return pdf::table(rows, {.columns = {{.flex = 5}, {.flex = 1.2}, {.flex = 1.9}, {.flex = 1.9}},
                             .cellPadding = pdf::EdgeInsets{2, 7, 2, 7},
                             .insideHorizontal = rule,
                             .bottom = rule});
}

} // namespace

qint64 FeeAgreementPdfData::totalCents() const
{
    // Adds up the row totals in 64-bit whole cents, so no rounding creeps in: rows of 7500 and
    // 2000 give 9500. Without rows the total is 0.
    qint64 total = 0;
    for (const FeeAgreementRow& row : rows)
        total += row.totalCents();
    return total;
}

QByteArray FeeAgreementPdfRenderer::buildPdf(const FeeAgreementPdfData& data) const
{
    const BrandedDocumentPdf frame = BrandedDocumentPdf::load(data.office, data.logoBytes);
    // Converted once, so the date in the header and the one beside the signature are the same
    // local day.
    const DateTime signedAt = data.signedAt.toLocal();
    QList<pdf::NodePtr> meta;
    // The prescription date is optional, and its line is left out when there is none.
    if (data.prescriptionDate)
        meta << frame.buildMetaLine(u"Rezeptdatum:"_s, DateTimeFormatting::formattedDate(data.prescriptionDate->toLocal()));
    meta << frame.buildMetaLine(u"Versichert:"_s, data.insuranceLabel);
    // A missing diagnosis is treated like a blank one. The check follows trimming and sanitizing,
    // so a label without a value is never printed.
    const QString diagnosis = BrandedDocumentPdf::sanitize(data.diagnosis.value_or(QString()).trimmed());
    if (!diagnosis.isEmpty())
        meta << frame.buildMetaLine(u"Befund:"_s, diagnosis);
    meta << frame.buildMetaLine(u"Datum:"_s, DateTimeFormatting::formattedDate(signedAt));

    const pdf::TextStyle clause = frame.bodyStyle({.size = 9.5});
    // The order of this list is the order on paper, with the spacers as the vertical gaps between
    // the blocks.
    const QList<pdf::NodePtr> body{
        frame.buildDocumentHeader({data.patientName, data.patientStreet, data.patientCity}, meta, u"Honorarvereinbarung"_s),
        pdf::sizedBox(std::nullopt, 14),
        pdf::text(kFeeAgreementIntro, frame.bodyStyle()),
        pdf::sizedBox(std::nullopt, 16),
        buildFeeTable(data, frame),
        pdf::sizedBox(std::nullopt, 18),
        pdf::text(kFeeAgreementPaymentClause, clause),
        pdf::sizedBox(std::nullopt, 8),
        // The signature stays on the page of the last clause it signs.
        pdf::keepTogether({pdf::text(kFeeAgreementAppointmentClause, clause), pdf::sizedBox(std::nullopt, 44),
                           frame.buildSignatureRow(signedAt.toQDate(), data.place, data.signature)}),
    };
    pdf::Document document({.title = feeAgreementDocumentTitle(data.signedAt)});
    // The footer is a callback because it shows the page number and the page count, which depend
    // on how the body breaks. It holds its own copy of the frame.
    document.addMultiPage(pdf::MultiPage{
        .format = {.margins = kFeeAgreementMargins},
        .footer = [frame](const pdf::PageContext& page) { return frame.buildFooter(page.pageNumber, page.pagesCount); },
        .body = body,
        .cross = pdf::CrossAxisAlignment::stretch,
    });
    return document.save();
}
