// The shared letterhead: brand colour and its contrast colour, the practice's address lines, the logo from
// storage, the footer band in both stationery modes and the document title, read back from real PDFs.

#include <gtest/gtest.h>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/data/entities/office.h"
#include "tests/app/documents/documents_world.h"
#include "tests/app/documents/letterhead_sample.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;
using documents_test::StorageWorld;
using documents_test::encodedImage;
using documents_test::filledImage;
using lumrik::test::PdfProbe;

namespace {

// Distances in points from the bottom edge of the page: the footer band lies between 26 and 26 +
// 82 = 108 points above it. The position checks below rely on both values.
constexpr double kMarginBottom = 26;
constexpr double kBand = 82;

// A document of `pages` pages (a table of rows that fills them), the footer area on every page, and the
// logo row first.
QByteArray footerDocument(const Office& office, int rows, const std::optional<QImage>& logo = std::nullopt)
{
    const BrandedPdfFonts fonts = BrandedPdfFonts::load();
    // The first row is the bold heading; `rows` counts only the treatments after it and so
    // controls the number of pages.
    QList<pdf::TableRow> tableRows{{{pdf::text(u"Leistung"_s, fonts.bodyStyle({.bold = true}))}}};
    for (int i = 1; i <= rows; ++i)
        tableRows << pdf::TableRow{{pdf::text(u"Behandlung %1"_s.arg(i), fonts.bodyStyle())}};
    pdf::Document document;
    document.addMultiPage(pdf::MultiPage{
        .format = {.margins = documents_test::kLetterheadMargins},
        .footer = [fonts, office](const pdf::PageContext& page) { return buildBrandedPdfFooterArea(page, fonts, office); },
        .body = {buildBrandedPdfLogoRow(office.usesOwnLetterStationery.value_or(false), logo),
                 pdf::text(u"Rechnung"_s, fonts.titleStyle()),
                 pdf::table(tableRows, {.cellPadding = pdf::EdgeInsets::all(6), .insideHorizontal = pdf::Border{Qt::gray, 0.5}})},
        .cross = pdf::CrossAxisAlignment::stretch,
    });
    return document.save();
}

// Works on the raw bytes, where each embedded picture has one such entry.
int imagesIn(const QByteArray& pdf)
{
    return int(pdf.count("/Subtype /Image"));
}


} // namespace

TEST(BrandedLetterhead, BrandColourTextsAndTheColourThatReadsOnThem)
{
    const QColor teal(0x08, 0x81, 0x77);
    struct Case {
        const char* name;
        std::optional<QString> hex;
        QColor want;
    };
    // Six digits give an opaque colour, eight start with the alpha: 80FF0000 is red with alpha
    // 128. Three digits are not widened but read as the number 0x00000FFF, hence red 0, green
    // 0x0F, blue 0xFF and alpha 0. Text that is no hex number, empty or absent gives the fallback.
    const Case cases[] = {
        {"with number sign", u"#088177"_s, teal},
        {"without", u"088177"_s, teal},
        {"with alpha", u"ff088177"_s, teal},
        {"blanks around", u" #088177 "_s, teal},
        {"upper case", u"#FF0000"_s, QColor(255, 0, 0)},
        {"no hex number", u"zz"_s, teal},
        {"empty", u""_s, teal},
        {"none", std::nullopt, teal},
        {"eight digits, alpha first", u"80FF0000"_s, QColor(255, 0, 0, 128)},
        {"three digits as they stand", u"fff"_s, QColor(0, 0x0F, 0xFF, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // rgba() includes the alpha, so a wrong transparency fails too.
        EXPECT_EQ(pdfColorFromHex(c.hex, kPdfFallbackBrandColor).rgba(), c.want.rgba());
    }
    struct Contrast {
        QColor colour;
        QColor want;
    };
    // The two greys lie close on either side of the switch: 0xB0 still gets white text, 0xB5
    // already black.
    const Contrast contrasts[] = {
        {teal, Qt::white}, {QColor(0xB0, 0xB0, 0xB0), Qt::white}, {QColor(0xB5, 0xB5, 0xB5), Qt::black}, {Qt::white, Qt::black}};
    for (const Contrast& c : contrasts) {
        SCOPED_TRACE(c.colour.name().toStdString());
        EXPECT_EQ(onPdfColor(c.colour), c.want);
    }
}

TEST(BrandedLetterhead, AddressLinesFallBackToThePlaceholders)
{
    Office empty;
    // Each part has its own placeholder, and an office without any data shows all of them.
    EXPECT_EQ(brandedPdfSenderLine(empty), u"Ihre Praxis | Musterstraße 1 | 70173 Stuttgart"_s);
    Office street;
    street.street = u"  Hauptstr. "_s;
    // A blank house number counts as missing, and the street is trimmed, so no blank is left at
    // the end of the line.
    street.houseNumber = u"  "_s;
    street.zip = u"10115"_s;
    street.city = u""_s;
    EXPECT_EQ(pdfOfficeStreetLine(street), u"Hauptstr."_s);
    // With part of the line present, the placeholder city is not mixed in.
    EXPECT_EQ(pdfOfficeCityLine(street), u"10115"_s) << "the zip alone";
    street.name = u" Praxis Nord "_s;
    street.houseNumber = u"4a"_s;
    street.city = u"Berlin"_s;
    EXPECT_EQ(brandedPdfSenderLine(street), u"Praxis Nord | Hauptstr. 4a | 10115 Berlin"_s);
    EXPECT_EQ(pdfFallback(std::nullopt, u"x"_s), u"x"_s);
    // The value is trimmed when used, not only when tested for being blank.
    EXPECT_EQ(pdfFallback(u" y "_s, u"x"_s), u"y"_s);
}

TEST(BrandedLetterhead, TheLogoComesFromStorageByItsPublicUrlOrNotAtAll)
{
    StorageWorld world;
    // One red pixel as GIF (Qt reads GIF but cannot write it).
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000ff00000000002c00000000010001000002024401003b");
    // Makes sure the sample image can be decoded, so that a missing logo below cannot be blamed on
    // the sample.
    ASSERT_FALSE(QImage::fromData(gif).isNull());
    const QString url = world.store(u"branding"_s, u"17/office/logo.png"_s, gif);
    ASSERT_TRUE(url.contains(u"/public/branding/17/office/logo.png"_s)) << url.toStdString();
    // Forgets the upload, so that the count and the last request below belong to the download.
    world.backend->controls().clearRequests();

    const std::optional<QByteArray> logo = world.await(downloadPdfLogoBytes(world.client, url));
    ASSERT_TRUE(logo);
    // The source is a GIF under a .png name, so the PNG signature shows that the bytes were
    // converted and not just passed through.
    EXPECT_TRUE(logo->startsWith("\x89PNG")) << "the GIF comes back as PNG";
    ASSERT_EQ(world.downloads(), 1);
    const LoggedRequest& request = world.backend->controls().requests().back();
    // The URL is split behind /public/: the first segment is the bucket, the rest is the path in
    // it. Here "branding/17/office/logo.png" gives "branding" and "17/office/logo.png".
    EXPECT_EQ(request.target, u"branding"_s);
    EXPECT_EQ(request.params["path"], "17/office/logo.png");
    EXPECT_TRUE(world.await(downloadOfficeLogoBytes(world.client, url))) << "the second entry point";

    const QString base = url.left(url.indexOf(u"/public/"_s));
    // In turn: a bucket without a path, no /public/ part, a file that does not exist, an empty
    // text and blanks. None may fail loudly, since a document has to be possible without a logo.
    for (const QString& unusable : {base + u"/public/branding"_s, base + u"/branding/17/office/logo.png"_s,
                                    base + u"/public/branding/17/office/missing.png"_s, u""_s, u"   "_s}) {
        SCOPED_TRACE(unusable.toStdString());
        EXPECT_EQ(world.await(downloadPdfLogoBytes(world.client, unusable)), std::nullopt);
    }
    EXPECT_EQ(world.await(downloadPdfLogoBytes(world.client, std::nullopt)), std::nullopt);
}

TEST(BrandedLetterhead, FooterBandCarriesTheBrandBoxOrOnlyThePageText)
{
    Office office = documents_test::sampleOffice();
    const QImage logo = filledImage(300, 100, Qt::darkBlue);
    {
        SCOPED_TRACE("branded, three pages");
        // 70 rows fill three pages, so the second one, index 1, has pages on both sides.
        const QByteArray bytes = footerDocument(office, 70, logo);
        const PdfProbe probe(bytes);
        ASSERT_EQ(probe.pageCount(), 3);
        const double height = probe.pageSize(1).height();
        const auto pageText = probe.find(1, u"Seite 2 von 3"_s);
        ASSERT_TRUE(pageText);
        // Positions count from the top, so the band runs from height - 108 to height - 26; the
        // page text has to lie within it.
        EXPECT_GE(pageText->box.top(), height - kMarginBottom - kBand);
        EXPECT_LE(pageText->box.center().y(), height - kMarginBottom);
        EXPECT_TRUE(probe.find(1, u"030 1234567"_s)) << "the contacts in the box";
        EXPECT_EQ(imagesIn(bytes), 1) << "the logo";
        // The box in the brand colour, with white text on it.
        const QImage page = probe.render(1, 144);
        // At 144 dpi one point is two pixels, hence the factor 2. The sample point is 555 points
        // across and 70 above the bottom edge, inside the band but beside the text.
        EXPECT_TRUE(documents_test::isNearColour(page.pixel(2 * 555, int(2 * (height - 70))), QColor(0x08, 0x81, 0x77))) << "in the padding";
        // In points, 50 to 540 across and 100 to 50 above the bottom edge: the part of the box
        // that holds the text.
        const QRect box(2 * 50, int(2 * (height - 100)), 2 * 490, 2 * 50);
        int white = 0;
        for (int y = box.top(); y < box.bottom(); ++y) {
            // The tolerance of 40 also lets in slightly tinted pixels, since the edges of letters
            // are smoothed.
            for (int x = box.left(); x < box.right(); ++x)
                white += documents_test::isNearColour(page.pixel(x, y), Qt::white, 40) ? 1 : 0;
        }
        EXPECT_GT(white, 50) << "the practice's lines in white";
        // The title of letterhead documents.
        const auto title = probe.find(0, u"Rechnung"_s);
        ASSERT_TRUE(title);
        // Compares only the end of the name, because a font embedded in part carries a tag before
        // its name in a PDF.
        EXPECT_TRUE(title->fontName.endsWith(u"Montserrat-Regular"_s)) << title->fontName.toStdString();
        EXPECT_NEAR(title->fontSize, 16, 0.1);
    }
    {
        SCOPED_TRACE("one page, both modes");
        // The page text depends on there being more than one page, not on the stationery.
        for (const bool own : {false, true}) {
            office.usesOwnLetterStationery = own;
            const PdfProbe probe(footerDocument(office, 3));
            ASSERT_EQ(probe.pageCount(), 1);
            EXPECT_FALSE(probe.text(0).contains(u"Seite"_s));
        }
    }
    {
        SCOPED_TRACE("own stationery, two pages");
        office.usesOwnLetterStationery = true;
        const QByteArray bytes = footerDocument(office, 40, logo);
        const PdfProbe probe(bytes);
        ASSERT_EQ(probe.pageCount(), 2);
        const double height = probe.pageSize(0).height();
        const auto pageText = probe.find(0, u"Seite 1 von 2"_s);
        ASSERT_TRUE(pageText);
        // The text ends at the right margin, 32 points from the edge of the page.
        EXPECT_NEAR(pageText->box.right(), probe.pageSize(0).width() - 32, 1.5) << "at the right";
        // It starts no more than 12 points below the upper edge of the band.
        EXPECT_LT(pageText->box.top(), height - kMarginBottom - kBand + 12) << "at the top of the band";
        EXPECT_FALSE(probe.text(0).contains(u"030 1234567"_s)) << "the paper carries the practice's footer";
        // The logo was passed in, so its absence comes from the stationery setting alone.
        EXPECT_EQ(imagesIn(bytes), 0) << "the logo row stays empty on own stationery";
        const QImage page = probe.render(0, 72);
        // At 72 dpi a pixel is a point. This one lies 56 points above the bottom edge, within the
        // band, where a branded page would have its box.
        EXPECT_TRUE(documents_test::isNearColour(page.pixel(300, int(height - kMarginBottom - 30)), Qt::white)) << "no brand box";
    }
}

TEST(BrandedLetterhead, MetaLinePutsTheValueAtTheRightEdge)
{
    const BrandedPdfFonts fonts = BrandedPdfFonts::load();
    pdf::Document document;
    document.addMultiPage(pdf::MultiPage{.format = {.margins = documents_test::kLetterheadMargins},
                                         .body = {buildBrandedPdfMetaLine(u"Rechnungsnummer"_s, u"2026-0017"_s, fonts)},
                                         .cross = pdf::CrossAxisAlignment::stretch});
    const PdfProbe probe(document.save());
    const auto label = probe.find(0, u"Rechnungsnummer"_s);
    const auto value = probe.find(0, u"2026-0017"_s);
    ASSERT_TRUE(label && value);
    // Label and value touch opposite margins, 32 points each, which shows that the line takes the
    // full width.
    EXPECT_NEAR(label->box.left(), 32, 1);
    EXPECT_NEAR(value->box.right(), probe.pageSize(0).width() - 32, 1.5);
    EXPECT_NEAR(label->fontSize, 10.5, 0.1);
    // Equal centres show that both stand on one line and that the value has not wrapped below the
    // label.
    EXPECT_NEAR(label->box.center().y(), value->box.center().y(), 0.5);
}
