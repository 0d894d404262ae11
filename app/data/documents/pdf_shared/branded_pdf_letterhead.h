#pragma once

// The letterhead every practice document shares: the document fonts and their text styles, the brand
// colour and the colour that reads on it, the practice's address lines and one-line sender line, the logo
// row, the label–value line of document headers, the branded footer band with page numbers, and the logo
// download. No state: a document calls these with the current practice row and the fonts it loaded.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf/pdf_fonts.h"
#include "app/data/documents/pdf/pdf_kit.h"

#include "app/data/entities/office.h"

class BackendClient;
class OfficeService;

// #088177, fully opaque: the brand colour of a practice without a readable one of its own.
inline constexpr QRgb kPdfFallbackBrandColor = 0xFF088177;
// The documents' text colour, #0E3D4F.
inline constexpr QRgb kPdfTextColor = 0xFF0E3D4F;

struct PdfBodyStyle {
    double size = 10.5;
    bool bold = false;
    // The text colour when none.
    std::optional<QColor> color;
};

struct BrandedPdfFonts {
    PdfFont regular;   // Roboto Regular: body text
    PdfFont bold;      // Roboto Bold
    PdfFont heading;   // Montserrat Regular: titles

    // The bundled faces; throws StateError when one of them cannot be registered (the document then fails
    // clearly instead of printing in another font).
    static BrandedPdfFonts load();

    pdf::Theme theme() const;
    pdf::TextStyle bodyStyle(PdfBodyStyle options = {}) const;
    // Montserrat Regular, 16 points.
    pdf::TextStyle titleStyle() const;
};

// The colour of a hex text ("#088177", "088177", "ff088177", any case, blanks around): six digits are
// opaque, other lengths are read as they stand (eight digits: alpha first). `fallback` (ARGB) when the
// text is absent or no hexadecimal number.
QColor pdfColorFromHex(const std::optional<QString>& hex, QRgb fallback);
// The WCAG 2 relative luminance of the colour (0 black … 1 white), over its linearised sRGB channels.
double pdfRelativeLuminance(const QColor& color);
// Black on a light colour (WCAG relative luminance above 0.45), white otherwise.
QColor onPdfColor(const QColor& color);

// The value trimmed; `fallback` when absent or blank.
QString pdfFallback(const std::optional<QString>& value, const QString& fallback);
// Street and house number, or "Musterstraße 1".
QString pdfOfficeStreetLine(const Office& office);
// Zip code and city, or "70173 Stuttgart".
QString pdfOfficeCityLine(const Office& office);
// Name (or "Ihre Praxis") | street line | city line.
QString brandedPdfSenderLine(const Office& office);

// An in-memory image of embeddable bytes (pdfSafeImageBytes); none without bytes or when they do not decode.
std::optional<QImage> pdfImageFromBytes(const std::optional<QByteArray>& bytes);

// The logo in a 170 × 84 box (scaled to fit, centred), aligned right and vertically centred; an empty box
// without a logo.
pdf::NodePtr buildBrandedPdfLogo(const std::optional<QImage>& logo);
// A band of 84 points with the logo on the right; empty when the practice prints on its own stationery.
pdf::NodePtr buildBrandedPdfLogoRow(bool usesOwnLetterStationery, const std::optional<QImage>& logo);
// Label left, value right-aligned in the rest of the line, 2 points below.
pdf::NodePtr buildBrandedPdfMetaLine(const QString& label, const QString& value, const BrandedPdfFonts& fonts);
// The footer band of one page: on own stationery only the page text at the top right (documents of more
// than one page) in 82 points; otherwise the branded footer at the bottom of an 82-point band, or, on
// documents of more than one page, the footer with its page text at the height they take.
pdf::NodePtr buildBrandedPdfFooterArea(const pdf::PageContext& page, const BrandedPdfFonts& fonts, const Office& office);
// The footer box's columns: name (or "Ihre Praxis"), street line, city line; phone, e-mail, website
// (trimmed, blank ones kept for the box to leave out).
QStringList brandedPdfFooterAddressLines(const Office& office);
QStringList brandedPdfFooterContactLines(const Office& office);
// The brand-coloured box with the practice's address and contacts; "Seite x von y" below it on documents
// of more than one page.
pdf::NodePtr buildBrandedPdfFooter(const BrandedPdfFonts& fonts, const QColor& accent, const QColor& onAccent,
                                   const Office& office, int pageNumber, int pageCount);
// The box both footers share: a rounded box in `accent` holding two equally wide columns of lines (blank
// lines left out) in Roboto Regular 9 points on `onAccent`.
pdf::NodePtr buildBrandedPdfFooterBox(const BrandedPdfFonts& fonts, const QColor& accent, const QColor& onAccent,
                                      const QStringList& left, const QStringList& right);
// "Seite x von y" in body style 8.5 points, centred.
pdf::NodePtr buildBrandedPdfPageText(const BrandedPdfFonts& fonts, int pageNumber, int pageCount,
                                     pdf::TextAlign align = pdf::TextAlign::center);

// The practice logo behind a public storage URL (…/public/<bucket>/<object path>), downloaded through the
// backend's storage and made embeddable; none for anything that goes wrong on the way, without a word.
QCoro::Task<std::optional<QByteArray>> downloadPdfLogoBytes(std::shared_ptr<BackendClient> client,
                                                            std::optional<QString> url);
// The same download, for the signed documents.
QCoro::Task<std::optional<QByteArray>> downloadOfficeLogoBytes(std::shared_ptr<BackendClient> client,
                                                               std::optional<QString> url);

// The current practice row and its embeddable logo, as a letterhead document starts; none without a row.
struct PdfLetterheadSource {
    Office office;
    std::optional<QByteArray> logoBytes;
};
QCoro::Task<std::optional<PdfLetterheadSource>> loadPdfLetterheadSource(OfficeService& offices,
                                                                        std::shared_ptr<BackendClient> client);
