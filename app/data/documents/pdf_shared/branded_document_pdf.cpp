/*
 * Builds the parts that branded documents have in common as node trees: logo row, header with
 * patient and meta columns, signature row and footer. The office data, logo bytes and fonts
 * gathered by load() are the shared state; the builders are const and make fresh nodes on each
 * call, so they can be called again for every page. Much of the styling is delegated to the
 * branded PDF helpers, while this code fixes the spacing, the order of the parts and the clean-up
 * of texts. Sizes are in points.
 */
#include "app/data/documents/pdf_shared/branded_document_pdf.h"

#include <utility>

#include <QStringList>

#include "app/data/billing/price_list.h"
#include "app/data/entities/patient.h"

using namespace Qt::StringLiterals;

namespace {

// Height above the rule in both signature fields. The signature image is given the same height, so
// it fills the area without moving the rule.
constexpr double kWritingAreaHeight = 72;

} // namespace

BrandedDocumentPdf BrandedDocumentPdf::load(Office office, std::optional<QByteArray> logoBytes)
{
    const BrandedPdfFonts fonts = BrandedPdfFonts::load();
    return BrandedDocumentPdf{std::move(office), std::move(logoBytes), fonts.regular, fonts.bold, fonts.heading};
}

std::optional<QImage> BrandedDocumentPdf::logoImage() const
{
    return pdfImageFromBytes(logoBytes);
}

QColor BrandedDocumentPdf::footerColor() const
{
    return pdfColorFromHex(office.brandColor, kPdfFallbackBrandColor);
}

QString BrandedDocumentPdf::senderLine() const
{
    return sanitize(brandedPdfSenderLine(office));
}

QString BrandedDocumentPdf::streetLine() const
{
    return pdfOfficeStreetLine(office);
}

QString BrandedDocumentPdf::cityLine() const
{
    return pdfOfficeCityLine(office);
}

pdf::Theme BrandedDocumentPdf::theme() const
{
    return fonts().theme();
}

pdf::TextStyle BrandedDocumentPdf::bodyStyle(PdfBodyStyle options) const
{
    return fonts().bodyStyle(options);
}

// withSize returns a changed copy, so the title keeps the font and colour of the shared style and
// differs only in size.
pdf::TextStyle BrandedDocumentPdf::titleStyle(double size) const
{
    return fonts().titleStyle().withSize(size);
}

// Replaces the en dash (U+2013) and the em dash (U+2014) with a plain hyphen, one character for
// one: "8–12" becomes "8-12". Other characters stay as they are.
QString BrandedDocumentPdf::sanitize(const QString& text)
{
    QString result = text;
    result.replace(QChar(0x2013), u'-');
    result.replace(QChar(0x2014), u'-');
    return result;
}

QString BrandedDocumentPdf::fallback(const std::optional<QString>& value, const QString& fallback)
{
    return pdfFallback(value, fallback);
}

pdf::NodePtr BrandedDocumentPdf::buildLogoRow() const
{
    return buildBrandedPdfLogoRow(false, logoImage());
}

pdf::NodePtr BrandedDocumentPdf::buildFooter(int pageNumber, int pageCount) const
{
    // Both lists hold three entries whatever the office has filled in; an absent contact detail is
    // passed on as an empty line, not dropped.
    QStringList left{fallback(office.name, u"Ihre Praxis"_s), streetLine(), cityLine()};
    QStringList right{fallback(office.phoneNumber, QString()), fallback(office.email, QString()),
                      fallback(office.website, QString())};
    for (QString& line : left)
        line = sanitize(line);
    for (QString& line : right)
        line = sanitize(line);
    const QColor accent = footerColor();
    // The page number's slot is 11 high even when a single-page document leaves it empty. With the
    // gap of 6 the footer therefore takes the same 17 points below its box in either case, and the
    // room left for content does not depend on the page count.
    return pdf::column(
        {buildBrandedPdfFooterBox(fonts(), accent, onPdfColor(accent), left, right), pdf::sizedBox(std::nullopt, 6),
         pdf::sizedBox(std::nullopt, 11,
                       pageCount > 1 ? buildBrandedPdfPageText(fonts(), pageNumber, pageCount) : nullptr)},
        {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
}

pdf::NodePtr BrandedDocumentPdf::buildSignatureRow(const QDate& signingDate, const QString& place,
                                                   const QByteArray& signature) const
{
    const pdf::TextStyle labelStyle = bodyStyle({.size = 9});
    // One signature field: content resting on the bottom edge of the writing area, a filled box
    // 0.8 high as the rule, then the label. Being expanded, both fields get equal widths: in a row
    // 500 wide, the gap of 40 leaves 230 for each.
    auto field = [&](const QString& label, pdf::NodePtr content) {
        return pdf::expanded(pdf::column(
            {pdf::sizedBox(std::nullopt, kWritingAreaHeight, pdf::align(pdf::Alignment::bottomLeft(), std::move(content))),
             pdf::box({.height = 0.8, .fill = QColor::fromRgba(kPdfTextColor)}), pdf::sizedBox(std::nullopt, 4),
             pdf::text(label, labelStyle)},
            {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min}));
    };
    QStringList placeAndDate;
    // Empty parts are skipped so that no comma is left dangling: a blank place gives the date
    // alone, and an invalid QDate, whose toString is empty, gives the place alone.
    for (const QString& part : {sanitize(place.trimmed()), signingDate.toString(u"dd.MM.yyyy"_s)}) {
        if (!part.isEmpty())
            placeAndDate << part;
    }
    // Without a usable image the field gets a zero-sized box; its writing area and rule remain, so
    // the paper can be signed by hand.
    const std::optional<QImage> signatureImage = pdfImageFromBytes(signature);
    return pdf::row(
        {field(u"Ort, Datum"_s,
               pdf::padding(pdf::EdgeInsets{0, 0, 0, 4}, pdf::text(placeAndDate.join(u", "_s), bodyStyle({.size = 10.5})))),
         pdf::sizedBox(40, std::nullopt),
         field(u"Unterschrift Patient"_s,
               signatureImage ? pdf::image(*signatureImage, {.height = kWritingAreaHeight, .alignment = pdf::Alignment::bottomLeft()})
                              : pdf::sizedBox(0, 0))},
        {.cross = pdf::CrossAxisAlignment::end});
}

// Stacks logo, sender line, the two columns and the title. The meta column is fixed at 220 with a
// gap of 44, and the patient column takes the rest: 236 of a width of 500. Patient lines are
// sanitized here, whereas the title and the meta nodes are used as the caller made them.
pdf::NodePtr BrandedDocumentPdf::buildDocumentHeader(const QStringList& patientLines, QList<pdf::NodePtr> metaLines,
                                                     const QString& title) const
{
    QList<pdf::NodePtr> patient;
    for (const QString& line : patientLines)
        patient << pdf::text(sanitize(line), bodyStyle());
    return pdf::column(
        {buildLogoRow(), pdf::sizedBox(std::nullopt, 16), pdf::text(senderLine(), bodyStyle({.size = 9})),
         pdf::sizedBox(std::nullopt, 8),
         pdf::row({pdf::expanded(pdf::column(patient, {.cross = pdf::CrossAxisAlignment::start,
                                                       .size = pdf::MainAxisSize::min})),
                   pdf::sizedBox(44, std::nullopt),
                   pdf::sizedBox(220, std::nullopt,
                                 pdf::column(std::move(metaLines), {.cross = pdf::CrossAxisAlignment::stretch,
                                                                    .size = pdf::MainAxisSize::min}))},
                  {.cross = pdf::CrossAxisAlignment::start}),
         pdf::sizedBox(std::nullopt, 32), pdf::text(title, titleStyle(16))},
        {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
}

pdf::NodePtr BrandedDocumentPdf::buildMetaLine(const QString& label, const QString& value) const
{
    return buildBrandedPdfMetaLine(label, value, fonts());
}

// Returns three lines in a fixed order: name, street, town. Blank or missing parts are left out
// before joining, so a town without a zip has no leading space; a line with no parts at all stays
// in the list as an empty string.
QStringList BrandedDocumentPdf::patientLines(const Patient& patient)
{
    auto joined = [](const QList<std::optional<QString>>& parts) {
        QStringList kept;
        for (const std::optional<QString>& part : parts) {
            const QString text = part.value_or(QString()).trimmed();
            if (!text.isEmpty())
                kept << text;
        }
        return kept.join(u' ');
    };
    return {joined({patient.firstName, patient.lastName}), joined({patient.street, patient.houseNumber}),
            joined({patient.zip, patient.city})};
}

// The amount comes as whole cents, so no floating-point rounding takes place before it is
// formatted.
QString BrandedDocumentPdf::formatCents(qint64 cents)
{
    return formatCentsDecimal(cents, u',') + u" EUR"_s;
}
