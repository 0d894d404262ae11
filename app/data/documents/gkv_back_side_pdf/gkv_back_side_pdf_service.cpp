/*
 * Lays out the confirmation page for a prescription's treatments, prints it and has it filed.
 * printBackSide loads the practice row and logo, passes them to the static render for the PDF
 * bytes, and gives those to the archive, which does both printing and filing. render works from
 * its arguments alone, so it can make the page without a service object. The page is built top
 * down: title block with optional logo, treatment table, a note on an aborted treatment if there
 * was one, and the fixed instructions.
 */
#include "app/data/documents/gkv_back_side_pdf/gkv_back_side_pdf_service.h"

#include <utility>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

const pdf::EdgeInsets kBackSideMargins{32, 26, 32, 40};
constexpr QRgb kBackSideRuleColor = 0xFFBDBDBD;

// Parts without a value are left out before joining, so no separator stands alone. Trimming the
// joined name removes the blank that an empty first or last name would leave.
QString backSideInformationLine(const Office& office, const Patient& patient, const Prescription& prescription)
{
    QStringList parts{u"Versicherter: "_s + (patient.firstName + u" "_s + patient.lastName).trimmed()};
    // The issue date wins over the plain date; with neither, the part is dropped.
    if (const std::optional<DateTime> date = prescription.issueDate ? prescription.issueDate : prescription.date)
        parts << u"Verordnung vom "_s + DateTimeFormatting::formattedDate(*date);
    const QString ik = office.ik.value_or(QString()).trimmed();
    if (!ik.isEmpty())
        parts << u"IK: "_s + ik;
    return parts.join(u" · "_s);
}

} // namespace

// The clock is kept as a reference, so one passed in must outlive the service.
GkvBackSidePdfServiceImpl::GkvBackSidePdfServiceImpl(std::shared_ptr<OfficeService> office,
                                                     std::shared_ptr<BackendClient> client,
                                                     PrintedDocumentArchive::Dependencies archive, const Clock& clock)
    : office_(std::move(office)), client_(std::move(client)), archive_(std::move(archive)), clock_(clock)
{
}

GkvBackSidePdfServiceImpl::~GkvBackSidePdfServiceImpl() = default;

// The arguments are taken by value because the coroutine suspends while loading, and references to
// the caller's objects might not last until render uses them.
QCoro::Task<bool> GkvBackSidePdfServiceImpl::printBackSide(Patient patient, Prescription prescription,
                                                           QList<GkvBackSideRow> rows)
{
    QCoro::Task<std::optional<PdfLetterheadSource>> loading = loadPdfLetterheadSource(*office_, client_);
    const std::optional<PdfLetterheadSource> letterhead = co_await loading;
    if (!letterhead)
        co_return false;
    // Rendering is finished before printing starts, so an exception thrown here reaches the
    // awaiting caller with nothing printed.
    QByteArray pdf = render(letterhead->office, letterhead->logoBytes, patient, prescription, rows);
    // The filed title carries the day of printing taken from the clock, not a treatment or
    // prescription date, so a reprint on another day gets another title.
    QCoro::Task<bool> printing = archive_.printAndArchive(
        std::move(pdf), u"Rueckseite_Verordnung.pdf"_s, patient.id,
        u"Rückseiten-Dokumentation vom "_s + DateTimeFormatting::formattedDate(DateTime::now(clock_)),
        u"Automatisch abgelegt beim Drucken der Rückseite."_s);
    co_return co_await printing;
}

QByteArray GkvBackSidePdfServiceImpl::render(const Office& office, const std::optional<QByteArray>& logoBytes,
                                             const Patient& patient, const Prescription& prescription,
                                             const QList<GkvBackSideRow>& rows)
{
    const BrandedPdfFonts fonts = BrandedPdfFonts::load();
    // Captures the fonts by reference and must not leave this function.
    auto style = [&fonts](bool bold = false, double size = 10.5) { return fonts.bodyStyle({.size = size, .bold = bold}); };
    pdf::TextStyle titleStyle = fonts.titleStyle();
    titleStyle.size = 15;

    // The expanded title block takes the width that the logo leaves over, or the whole row when
    // there is no logo.
    QList<pdf::NodePtr> top{pdf::expanded(pdf::column(
        {pdf::text(u"Rückseiten-Dokumentation der Verordnung"_s, titleStyle), pdf::sizedBox(std::nullopt, 8),
         pdf::text(backSideInformationLine(office, patient, prescription), style(false, 9.5))},
        {.cross = pdf::CrossAxisAlignment::start, .size = pdf::MainAxisSize::min}))};
    const std::optional<QImage> logo = pdfImageFromBytes(logoBytes);
    // The logo is left out on the practice's own stationery; an unset flag counts as not having
    // any.
    if (logo && !office.usesOwnLetterStationery.value_or(false))
        top << pdf::sizedBox(120, 50, pdf::image(*logo, {.fit = pdf::ImageFit::contain, .alignment = pdf::Alignment::center()}));

    auto cell = [](const QString& text, const pdf::TextStyle& cellStyle) { return pdf::text(text, cellStyle); };
    const pdf::TextStyle head = style(true, 10);
    const pdf::TextStyle regular = style(false, 10);
    // The head row is an ordinary first row. Each row needs five cells, matching the five column
    // widths given to the table below.
    QList<pdf::TableRow> tableRows{pdf::TableRow{{cell(u"Behandlungstag"_s, head), cell(u"Erbrachte Leistung"_s, head),
                                                  cell(u"Dauer"_s, head), cell(u"Hausbesuch"_s, head),
                                                  cell(u"Unterschrift Versicherter"_s, head)}}};
    // Rows keep the caller's order, and an empty list leaves just the head. The last cell stays
    // empty for the insured person's handwritten signature.
    for (const GkvBackSideRow& row : rows) {
        tableRows << pdf::TableRow{{cell(DateTimeFormatting::formattedDate(row.date), regular), cell(row.service, regular),
                                    cell(QString::number(row.minutes) + u" min"_s, regular),
                                    cell(row.homeVisit ? u"Ja"_s : u"—"_s, regular), cell(QString(), regular)}};
    }
    const pdf::Border rule{QColor::fromRgba(kBackSideRuleColor), 0.5};

    // Column widths are shares of the flex sum 9.7: the service column gets 3.2 / 9.7, about 33 %,
    // and the signature column 2.6 / 9.7, about 27 %.
    QList<pdf::NodePtr> body{pdf::row(std::move(top), {.cross = pdf::CrossAxisAlignment::start}),
                             pdf::sizedBox(std::nullopt, 14),
                             pdf::table(tableRows, {.columns = {{.flex = 1.5}, {.flex = 3.2}, {.flex = 1.1}, {.flex = 1.3}, {.flex = 2.6}},
                                                    .cellPadding = pdf::EdgeInsets::symmetric(3, 8),
                                                    .insideHorizontal = rule,
                                                    .bottom = rule}),
                             pdf::sizedBox(std::nullopt, 14)};
    // A missing or blank reason also drops its dash, so the sentence reads "Behandlungsabbruch am
    // 05.03.2026. Nicht erbrachte ..." without a gap.
    if (prescription.treatmentAbortedAt) {
        const QString reason = prescription.abortReason.value_or(QString()).trimmed();
        body << pdf::text(u"Behandlungsabbruch am "_s + DateTimeFormatting::formattedDate(*prescription.treatmentAbortedAt)
                              + (reason.isEmpty() ? QString() : u" — "_s + reason)
                              + u". Nicht erbrachte Einheiten verfallen."_s,
                          style())
             << pdf::sizedBox(std::nullopt, 10);
    }
    body << pdf::text(u"Hinweise: Der Versicherte bestätigt jede Behandlung einzeln mit Datum — Bestätigungen im Voraus, "
                      u"Globalunterschriften und Korrekturmittel sind unzulässig. Bei Kindern unter 10 Jahren unterschreibt "
                      u"stets die gesetzliche Vertretung oder Betreuungsperson, nie die Praxis. Bei Manueller "
                      u"Lymphdrainage ist zusätzlich die Therapiedauer je Sitzung maßgeblich (Spalte Dauer)."_s,
                      style(false, 9));

    pdf::Document document({.title = u"Rückseiten-Dokumentation der Verordnung"_s});
    document.addMultiPage(pdf::MultiPage{.format = {.margins = kBackSideMargins},
                                         .body = std::move(body),
                                         .cross = pdf::CrossAxisAlignment::stretch});
    return document.save();
}
