/*
 * Turns a practice row into the shared pieces of its PDFs: text styles, colours, address lines,
 * the logo, the header lines and the footer, each returned as a value or a layout node for the
 * calling document to place. Logo bytes come out of storage through the download coroutines, are
 * decoded by pdfImageFromBytes and end in the logo box. The footer area derives the accent from
 * the brand colour and the text colour from that accent, then hands both down through the footer
 * to its box. Nothing is kept between calls, and missing practice data gives a placeholder, an
 * empty node or no value instead of an error.
 */
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"

#include <cmath>
#include <utility>

#include "app/data/documents/pdf/pdf_safe_image_bytes.h"
#include "app/data/entities/office.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/storage/storage_object_urls.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kLogoWidth = 170;
constexpr double kLogoHeight = 84;
// Holds for own stationery on each page, but for the branded footer only on one-page documents;
// with page text below the box the height is left to the content.
constexpr double kFooterBandHeight = 82;

// Undoes the sRGB curve of one channel in the range 0 to 1: a straight line near black, a power
// above it. A green of 129/255 ≈ 0.506 becomes ((0.506 + 0.055) / 1.055)^2.4 ≈ 0.22.
double linearize(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Tests the whole text before it is converted: at most one leading sign, then at least one digit
// and nothing else. "0x12" fails on its x, and an empty text or a lone sign fails as well.
bool isHexNumber(const QString& text)
{
    const QString digits = text.startsWith(u'+') || text.startsWith(u'-') ? text.mid(1) : text;
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits) {
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return false;
    }
    return true;
}

// The placeholder steps in only when both parts are blank; a street without a house number stands
// alone, with no trailing blank.
QString joinedParts(const std::optional<QString>& first, const std::optional<QString>& second, const QString& placeholder)
{
    QStringList parts;
    for (const std::optional<QString>& part : {first, second}) {
        const QString trimmed = part.value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    return parts.isEmpty() ? placeholder : parts.join(u' ');
}

// Skipping blank lines here lets callers pass fixed lists with empty entries without leaving gaps.
// The column takes its minimum size, so a box around it shrinks with the number of lines that
// remain.
pdf::NodePtr linesColumn(const QStringList& lines, const pdf::TextStyle& style)
{
    QList<pdf::NodePtr> children;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            children << pdf::text(line, style);
    }
    return pdf::column(std::move(children), {.cross = pdf::CrossAxisAlignment::start, .size = pdf::MainAxisSize::min});
}

} // namespace

BrandedPdfFonts BrandedPdfFonts::load()
{
    // One after another, in the order of the fields; the first face that fails ends the document.
    BrandedPdfFonts fonts;
    fonts.regular = pdfFont(PdfFace::robotoRegular);
    fonts.bold = pdfFont(PdfFace::robotoBold);
    fonts.heading = pdfFont(PdfFace::montserratRegular);
    return fonts;
}

pdf::Theme BrandedPdfFonts::theme() const
{
    return pdf::Theme{regular, bold, {regular}};
}

pdf::TextStyle BrandedPdfFonts::bodyStyle(PdfBodyStyle options) const
{
    // Bold selects the separate bold face, and a style without a colour of its own gets the shared
    // text colour.
    return pdf::TextStyle{.font = options.bold ? bold : regular,
                          .size = options.size,
                          .color = options.color.value_or(QColor::fromRgba(kPdfTextColor))};
}

pdf::TextStyle BrandedPdfFonts::titleStyle() const
{
    return pdf::TextStyle{.font = heading, .size = 16, .color = QColor::fromRgba(kPdfTextColor)};
}

// The "#" goes first, so that the length test sees digits only: "#088177" becomes "088177", then
// "FF088177", which reads as ARGB with full alpha. Eight digits skip the prefix and bring their
// own alpha.
QColor pdfColorFromHex(const std::optional<QString>& hex, QRgb fallback)
{
    QString text = hex.value_or(QString()).trimmed();
    if (text.startsWith(u'#'))
        text.remove(0, 1);
    if (text.size() == 6)
        text.prepend(u"FF"_s);
    bool ok = false;
    // `ok` turns true only through a successful conversion, so text refused by isHexNumber and
    // numbers too long for 64 bits both end at the fallback.
    const qlonglong value = isHexNumber(text) ? text.toLongLong(&ok, 16) : 0;
    // Only the low 32 bits carry the colour, as ARGB.
    const auto argb = ok ? QRgb(quint32(quint64(value) & 0xFFFFFFFFu)) : fallback;
    return QColor::fromRgba(argb);
}

// The weights add up to 1, which keeps the result between 0 and 1; green counts most and blue
// least.
double pdfRelativeLuminance(const QColor& color)
{
    return 0.2126 * linearize(color.redF()) + 0.7152 * linearize(color.greenF()) + 0.0722 * linearize(color.blueF());
}

// The fallback brand colour #088177 has a luminance of about 0.17, below the 0.45 limit, so the
// text on it is white.
QColor onPdfColor(const QColor& color)
{
    return pdfRelativeLuminance(color) > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
}

QString pdfFallback(const std::optional<QString>& value, const QString& fallback)
{
    const QString trimmed = value.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString pdfOfficeStreetLine(const Office& office)
{
    return joinedParts(office.street, office.houseNumber, u"Musterstraße 1"_s);
}

QString pdfOfficeCityLine(const Office& office)
{
    return joinedParts(office.zip, office.city, u"70173 Stuttgart"_s);
}

// Each part has a placeholder of its own, so even an empty practice row yields three parts with
// two bars between them.
QString brandedPdfSenderLine(const Office& office)
{
    return QStringList{pdfFallback(office.name, u"Ihre Praxis"_s), pdfOfficeStreetLine(office), pdfOfficeCityLine(office)}
        .join(u" | "_s);
}

std::optional<QImage> pdfImageFromBytes(const std::optional<QByteArray>& bytes)
{
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    // QImage reports undecodable data as a null image, not by an exception; the check below turns
    // that into no value, which the logo builders treat like a missing logo.
    QImage picture = QImage::fromData(*bytes);
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

pdf::NodePtr buildBrandedPdfLogo(const std::optional<QImage>& logo)
{
    if (!logo)
        return pdf::sizedBox(0, 0);
    return pdf::align(pdf::Alignment::centerRight(),
                      pdf::sizedBox(kLogoWidth, kLogoHeight,
                                    pdf::image(*logo, {.fit = pdf::ImageFit::contain, .alignment = pdf::Alignment::center()})));
}

// The band keeps its 84 points even when it shows nothing, so what follows starts at the same
// height with and without a logo. The spacer takes the free width and pushes the logo to the right
// edge.
pdf::NodePtr buildBrandedPdfLogoRow(bool usesOwnLetterStationery, const std::optional<QImage>& logo)
{
    if (usesOwnLetterStationery || !logo)
        return pdf::sizedBox(std::nullopt, kLogoHeight);
    return pdf::sizedBox(std::nullopt, kLogoHeight,
                         pdf::row({pdf::spacer(), buildBrandedPdfLogo(logo)}, {.cross = pdf::CrossAxisAlignment::start}));
}

pdf::NodePtr buildBrandedPdfMetaLine(const QString& label, const QString& value, const BrandedPdfFonts& fonts)
{
    // The label keeps its natural width; the value gets what is left after it and the 4-point gap,
    // and is right-aligned within that.
    const pdf::TextStyle style = fonts.bodyStyle({.size = 10.5});
    return pdf::padding(pdf::EdgeInsets{0, 0, 0, 2},
                        pdf::row({pdf::text(label, style), pdf::sizedBox(4, std::nullopt),
                                  pdf::expanded(pdf::text(value, style, {.align = pdf::TextAlign::right}))},
                                 {.cross = pdf::CrossAxisAlignment::center}));
}

// Has three outcomes: on own stationery a fixed band with or without page text, on longer
// documents the branded footer at its natural height, on one page the footer in a fixed band. The
// page context must already carry the total count, since it decides between them.
pdf::NodePtr buildBrandedPdfFooterArea(const pdf::PageContext& page, const BrandedPdfFonts& fonts, const Office& office)
{
    const QColor accent = pdfColorFromHex(office.brandColor, kPdfFallbackBrandColor);
    const QColor onAccent = onPdfColor(accent);
    if (office.usesOwnLetterStationery.value_or(false)) {
        // The paper carries the practice's own footer; only the page text is printed.
        return pdf::box({.height = kFooterBandHeight, .alignment = pdf::Alignment::topRight()},
                        page.pagesCount > 1
                            ? buildBrandedPdfPageText(fonts, page.pageNumber, page.pagesCount, pdf::TextAlign::right)
                            : nullptr);
    }
    const pdf::NodePtr footer = buildBrandedPdfFooter(fonts, accent, onAccent, office, page.pageNumber, page.pagesCount);
    // The box alone fits the band; with the page text below it the band takes the height they need, so the
    // page text stays inside the margin instead of running past the band's bottom.
    if (page.pagesCount > 1)
        return footer;
    // The spacer fills the rest of the band above the footer, so the box sits on the band's lower
    // edge however few lines it holds.
    return pdf::sizedBox(std::nullopt, kFooterBandHeight,
                         pdf::column({pdf::spacer(), footer}, {.cross = pdf::CrossAxisAlignment::stretch}));
}

QStringList brandedPdfFooterAddressLines(const Office& office)
{
    return {pdfFallback(office.name, u"Ihre Praxis"_s), pdfOfficeStreetLine(office), pdfOfficeCityLine(office)};
}

// Blank entries stay in the list as empty strings; linesColumn drops them, so a practice without a
// phone number starts with its e-mail.
QStringList brandedPdfFooterContactLines(const Office& office)
{
    return {pdfFallback(office.phoneNumber, QString()), pdfFallback(office.email, QString()),
            pdfFallback(office.website, QString())};
}

pdf::NodePtr buildBrandedPdfFooter(const BrandedPdfFonts& fonts, const QColor& accent, const QColor& onAccent,
                                   const Office& office, int pageNumber, int pageCount)
{
    const pdf::NodePtr footerBox = buildBrandedPdfFooterBox(fonts, accent, onAccent, brandedPdfFooterAddressLines(office),
                                                           brandedPdfFooterContactLines(office));
    // A one-page document gets the bare box, without the 6-point gap, because the caller fits it
    // into the fixed band.
    if (pageCount <= 1)
        return footerBox;
    return pdf::column({footerBox, pdf::sizedBox(std::nullopt, 6), buildBrandedPdfPageText(fonts, pageNumber, pageCount)},
                       {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
}

pdf::NodePtr buildBrandedPdfFooterBox(const BrandedPdfFonts& fonts, const QColor& accent, const QColor& onAccent,
                                      const QStringList& left, const QStringList& right)
{
    const pdf::TextStyle line = fonts.bodyStyle({.size = 9, .color = onAccent});
    // Both columns are expanded and so share the width equally, and they start at the top, so a
    // shorter contact list lines up with the first address line.
    return pdf::box({.padding = pdf::EdgeInsets::all(16), .fill = accent, .radius = 16},
                    pdf::row({pdf::expanded(linesColumn(left, line)), pdf::expanded(linesColumn(right, line))},
                             {.cross = pdf::CrossAxisAlignment::start}));
}

pdf::NodePtr buildBrandedPdfPageText(const BrandedPdfFonts& fonts, int pageNumber, int pageCount, pdf::TextAlign align)
{
    return pdf::text(u"Seite %1 von %2"_s.arg(pageNumber).arg(pageCount), fonts.bodyStyle({.size = 8.5}), {.align = align});
}

// Client and URL are taken by value, so the coroutine owns them across its suspensions. A blank
// URL, a missing client or a URL without the public marker ends it before any request is made.
QCoro::Task<std::optional<QByteArray>> downloadPdfLogoBytes(std::shared_ptr<BackendClient> client,
                                                            std::optional<QString> url)
{
    const QString trimmed = url.value_or(QString()).trimmed();
    if (trimmed.isEmpty() || !client)
        co_return std::nullopt;
    const std::optional<StorageObject> object = storageObjectAfterMarker(trimmed, {u"public"_s});
    if (!object)
        co_return std::nullopt;
    QByteArray bytes;
    // A failed download counts as having no logo, so the document is still made without it.
    try {
        bytes = co_await client->download(object->bucket, object->path);
    } catch (...) {
        co_return std::nullopt;
    }
    co_return co_await pdfSafeImageBytes(std::move(bytes));
}

QCoro::Task<std::optional<QByteArray>> downloadOfficeLogoBytes(std::shared_ptr<BackendClient> client,
                                                               std::optional<QString> url)
{
    return downloadPdfLogoBytes(std::move(client), std::move(url));
}

// The service is held by reference and must outlive the task. Only a missing practice row ends
// without a result; a missing logo still gives a source, with empty logo bytes.
QCoro::Task<std::optional<PdfLetterheadSource>> loadPdfLetterheadSource(OfficeService& offices,
                                                                        std::shared_ptr<BackendClient> client)
{
    QCoro::Task<std::optional<Office>> reading = offices.getOffice();
    std::optional<Office> office = co_await reading;
    if (!office)
        co_return std::nullopt;
    // The URL is copied into the download here, before the office is moved into the result below.
    QCoro::Task<std::optional<QByteArray>> downloading = downloadPdfLogoBytes(std::move(client), office->invoiceLogoUrl);
    std::optional<QByteArray> logo = co_await downloading;
    co_return PdfLetterheadSource{std::move(*office), std::move(logo)};
}
