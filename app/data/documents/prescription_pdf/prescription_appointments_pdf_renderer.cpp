/*
 * Lays out the appointment list as a multi-page PDF from data that is already prepared. buildPdf
 * collects the content from top to bottom (logo, sender line, address beside the key data, title,
 * table) and gives it to the document together with a footer callback. The helpers above it build
 * the key data and the table; none of them keeps state between calls, so one renderer can build
 * many lists.
 */
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_renderer.h"

#include <utility>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

const pdf::EdgeInsets kAppointmentListMargins{32, 26, 32, 114};
constexpr QRgb kAppointmentListRuleColor = 0xFFE0E0E0;

// Vertical space between two blocks; the width is left open.
pdf::NodePtr appointmentListGap(double height)
{
    return pdf::sizedBox(std::nullopt, height);
}

QList<pdf::NodePtr> appointmentListMetaLines(const PrescriptionAppointmentsPdfData& data, const BrandedPdfFonts& fonts)
{
    QList<pdf::NodePtr> lines;
    // Orphan appointments have no prescription to describe, so its three lines are skipped even if
    // the data holds values for them.
    if (!data.orphan) {
        if (data.prescriptionDate)
            lines << buildBrandedPdfMetaLine(u"Rezeptdatum:"_s, DateTimeFormatting::formattedDate(*data.prescriptionDate), fonts);
        // An absent and a blank doctor are treated alike: no line is written, rather than a label
        // without a value. The diagnosis below follows the same rule.
        const QString doctor = data.doctor.value_or(QString()).trimmed();
        if (!doctor.isEmpty())
            lines << buildBrandedPdfMetaLine(u"Arzt:"_s, doctor, fonts);
        const QString diagnosis = data.diagnosis.value_or(QString()).trimmed();
        if (!diagnosis.isEmpty())
            lines << buildBrandedPdfMetaLine(u"Befund:"_s, diagnosis, fonts);
    }
    lines << buildBrandedPdfMetaLine(u"Erstellt am:"_s, DateTimeFormatting::formattedDate(data.generatedAt), fonts);
    // Four appointments with six prescribed give "4 von 6"; without a prescribed total, or for
    // orphans, just "4". The count can be lower than the number of table rows, because additional
    // appointments are listed but not counted.
    QString count = QString::number(data.appointmentCount);
    if (!data.orphan && data.prescribedTotal > 0)
        count += u" von "_s + QString::number(data.prescribedTotal);
    lines << buildBrandedPdfMetaLine(u"Termine:"_s, count, fonts);
    return lines;
}

pdf::NodePtr appointmentListTable(const QList<PrescriptionAppointmentRow>& rows, const BrandedPdfFonts& fonts)
{
    const pdf::TextStyle head = fonts.bodyStyle({.size = 10, .bold = true});
    const pdf::TextStyle regular = fonts.bodyStyle({.size = 10});
    // Struck-through cells start from a copy of the regular style, so a cancelled row differs in
    // nothing but the line through it.
    pdf::TextStyle struck = regular;
    struck.strikeOut = true;
    // The headings are the table's first row. Their order, that of the cells below and that of the
    // column widths must agree.
    QList<pdf::TableRow> table{pdf::TableRow{{pdf::text(u"Datum / Uhrzeit"_s, head), pdf::text(u"Therapeut"_s, head),
                                              pdf::text(u"Behandlung"_s, head), pdf::text(u"Status"_s, head)}}};
    for (const PrescriptionAppointmentRow& row : rows) {
        const pdf::TextStyle& style = row.cancelled ? struck : regular;
        table << pdf::TableRow{{pdf::text(row.dateTime, style), pdf::text(row.therapist, style),
                                pdf::text(row.treatments, style), pdf::text(row.status, style)}};
    }
    const pdf::Border rule{QColor::fromRgba(kAppointmentListRuleColor), 0.5};
    // The flex values add up to 10, so the treatments, usually the longest text, weigh 3.2 of 10
    // and the status 2.0.
    return pdf::table(table, {.columns = {{.flex = 2.4}, {.flex = 2.4}, {.flex = 3.2}, {.flex = 2.0}},
                              .cellPadding = pdf::EdgeInsets::symmetric(2, 7),
                              .insideHorizontal = rule,
                              .bottom = rule});
}

} // namespace

QByteArray PrescriptionAppointmentsPdfRenderer::buildPdf(const PrescriptionAppointmentsPdfData& data) const
{
    const BrandedPdfFonts fonts = BrandedPdfFonts::load();
    // An unset flag counts as no stationery of its own.
    const bool ownStationery = data.office.usesOwnLetterStationery.value_or(false);
    const pdf::TextStyle body = fonts.bodyStyle();

    QList<pdf::NodePtr> patientLines;
    // Empty address lines are dropped, so the remaining ones close up without a gap.
    for (const QString& line : {data.patientName, data.patientStreet, data.patientCity}) {
        if (!line.isEmpty())
            patientLines << pdf::text(line, body);
    }
    QList<pdf::NodePtr> content{buildBrandedPdfLogoRow(ownStationery, pdfImageFromBytes(data.logoBytes)), appointmentListGap(16)};
    // The sender line and its gap are left out together for a practice with its own letter
    // stationery.
    if (!ownStationery)
        content << pdf::text(brandedPdfSenderLine(data.office), fonts.bodyStyle({.size = 9})) << appointmentListGap(8);
    // The key data has a fixed width of 200 and stands 44 away from the address, which takes the
    // rest of the line.
    content << pdf::row({pdf::expanded(pdf::column(std::move(patientLines), {.cross = pdf::CrossAxisAlignment::start,
                                                                              .size = pdf::MainAxisSize::min})),
                         pdf::sizedBox(44, std::nullopt),
                         pdf::sizedBox(200, std::nullopt,
                                       pdf::column(appointmentListMetaLines(data, fonts),
                                                   {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min}))},
                        {.cross = pdf::CrossAxisAlignment::start})
            << appointmentListGap(32)
            << pdf::text(data.orphan ? u"Termine ohne Rezept"_s : u"Terminübersicht"_s, fonts.titleStyle())
            << appointmentListGap(20);
    // Without rows the table would consist of its headings alone, so a sentence takes its place.
    if (data.rows.isEmpty())
        content << pdf::text(u"Noch keine Termine vorhanden."_s, body);
    else
        content << appointmentListTable(data.rows, fonts);

    pdf::Document document({.title = data.orphan ? u"Termine ohne Rezept"_s : u"Terminübersicht"_s});
    // The footer callback captures its own copies of the fonts and the office, so it does not
    // depend on the caller's data.
    const Office office = data.office;
    document.addMultiPage(pdf::MultiPage{
        .format = {.margins = kAppointmentListMargins},
        .footer = [fonts, office](const pdf::PageContext& page) { return buildBrandedPdfFooterArea(page, fonts, office); },
        .body = std::move(content),
        .cross = pdf::CrossAxisAlignment::stretch,
    });
    // The content was moved into the page above and must not be used after that.
    return document.save();
}
