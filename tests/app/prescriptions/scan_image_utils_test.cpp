// The image and PDF utilities of the scans: sizes, formats and the neutral results of broken input.
#include <optional>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include "app/data/services/prescriptions/scan/scan_image_utils.h"
#include "app/data/services/prescriptions/scan/scan_pdf_helper.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "tests/support/coloured_pages_pdf.h"
#include "tests/support/ocr_page.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::encoded;

namespace {

// Checks the scan's picture helpers on small generated images and PDFs, without a program or a
// backend. Pictures go in as PNG bytes, and what comes back is decoded again and judged by size,
// signature and a few pixels. Broken input has two outcomes: compressing throws a FormatError,
// while flipping hands the bytes back and the PDF helper answers with none and a warning.
QImage filled(int width, int height, QColor colour = Qt::gray)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Red on the left half, white on the right.
QImage redLeft(int width, int height)
{
    QImage image = filled(width, height, Qt::white);
    // The painter is a temporary that ends with this statement, so the image is free again when it
    // is returned.
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
    return image;
}

// JPEG does not keep colours exactly, so a channel may be off by up to 23. A red pixel of 240, 10,
// 5 passes for 255, 0, 0, while white fails on green and blue.
bool isNear(QRgb pixel, QColor colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 24 && std::abs(qGreen(pixel) - colour.green()) < 24
           && std::abs(qBlue(pixel) - colour.blue()) < 24;
}

// A JPEG stream begins with the bytes FF D8. This looks at the signature alone; whether the
// picture can be read is checked separately by decoding it.
bool isJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8");
}

// An A4 PDF of `colours.size()` pages, each with a mark of its colour in the upper left quarter.
QByteArray pdfWithMarks(const QList<QColor>& colours)
{
    return colouredPagesPdf(colours, QRectF(0.1, 0.1, 0.3, 0.1));
}

// Blocks until the task is done, so a coroutine can be used like a plain call inside an
// expectation.
template<class T>
T settled(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

TEST(ScanImageUtils, CompressShrinksToTheLongestEdgeAndAlwaysWritesJpeg)
{
    // The longer edge decides, whichever way the picture lies: 4000 x 3000 at 2000 is halved, and
    // 900 x 1200 at 600 becomes 450 x 600. Smaller pictures are not enlarged.
    const struct {
        const char* name;
        QSize input;
        int maxEdge;
        QSize want;
    } cases[] = {
        {"landscape over the edge", {4000, 3000}, 2000, {2000, 1500}},
        {"portrait over the edge", {900, 1200}, 600, {450, 600}},
        {"within the edge keeps its size", {1200, 900}, 2000, {1200, 900}},
        {"exactly the edge", {1600, 1200}, 1600, {1600, 1200}},
        {"one pixel over: 9.99 rounds to 10", {1601, 10}, 1600, {1600, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = ScanImageUtils::compress(encoded(filled(c.input.width(), c.input.height()), "PNG"), c.maxEdge);
        EXPECT_TRUE(isJpeg(jpeg));
        EXPECT_EQ(QImage::fromData(jpeg).size(), c.want);
    }
}

TEST(ScanImageUtils, CompressRefusesWhatIsNoImage)
{
    // The last input has the first bytes of a JPEG and nothing behind them, so a check of the
    // signature alone would let it through.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("kein Bild, nur Text"), QByteArray("\xFF\xD8\xFF\xE0", 4)}) {
        SCOPED_TRACE(bytes.toStdString());
        try {
            ScanImageUtils::compress(bytes, 2000);
            ADD_FAILURE() << "no exception";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), u"Could not decode image"_s);
        }
        EXPECT_THROW(ScanImageUtils::compressToBase64(bytes, 90), FormatError);
    }
}

TEST(ScanImageUtils, Base64IsTheStandardPaddedFormOfTheCompressedJpeg)
{
    // 1601 wide at the default edge 1600: the encoding is of the shrunk picture.
    const QByteArray png = encoded(redLeft(1601, 7), "PNG");
    const QString text = ScanImageUtils::compressToBase64(png, 70);
    EXPECT_EQ(text.size() % 4, 0);
    EXPECT_FALSE(text.contains(u'-') || text.contains(u'_')) << "not the URL alphabet";
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(decoded);
    // Byte equality with a direct call pins both settings: the edge that compressToBase64 uses by
    // default and the quality passed on to it.
    EXPECT_EQ(decoded.decoded, ScanImageUtils::compress(png, 1600, 70));
    EXPECT_EQ(QImage::fromData(decoded.decoded).size(), QSize(1600, 7));
}

TEST(ScanImageUtils, FlipMirrorsAPictureAndLeavesOtherBytesAlone)
{
    const QImage picture = redLeft(40, 20);
    const FlippedImage flipped = ScanImageUtils::flipHorizontal(encoded(picture, "PNG"));
    EXPECT_TRUE(flipped.changed);
    EXPECT_EQ(flipped.bytes, encoded(picture.mirrored(true, false), "JPEG", 90)) << "a JPEG of quality 90";
    const QImage back = QImage::fromData(flipped.bytes);
    EXPECT_EQ(back.size(), QSize(40, 20));
    // Red covered columns 0 to 19 and lies at 20 to 39 after mirroring. Both probes keep away from
    // the border at 20, where JPEG mixes the colours.
    EXPECT_TRUE(isNear(back.pixel(35, 10), Qt::red));
    EXPECT_TRUE(isNear(back.pixel(4, 10), Qt::white));

    const QByteArray text("kein Bild");
    const FlippedImage unchanged = ScanImageUtils::flipHorizontal(text);
    EXPECT_FALSE(unchanged.changed);
    EXPECT_EQ(unchanged.bytes, text);
}

TEST(ScanPdfHelper, RendersOnlyTheFirstPageAt200DpiOnWhite)
{
    const std::optional<QByteArray> png
        = settled(ScanPdfHelper::firstPageAsImage(pdfWithMarks({Qt::red, Qt::green, Qt::blue})));
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    const QImage page = QImage::fromData(*png, "PNG");
    // A4 is 210 x 297 mm: 210 / 25.4 x 200 gives 1653.5 and 297 / 25.4 x 200 gives 2338.6. The
    // tolerance of one pixel leaves the rounding open.
    EXPECT_NEAR(page.width(), 1654, 1);
    EXPECT_NEAR(page.height(), 2339, 1);
    // The mark spans 10 to 40 % of the width and 10 to 20 % of the height, so 25 % and 15 % hit
    // its middle. Green or blue here would mean that another page was rendered.
    EXPECT_TRUE(isNear(page.pixel(page.width() / 4, page.height() * 3 / 20), Qt::red)) << "page 1's mark";
    EXPECT_TRUE(isNear(page.pixel(page.width() * 3 / 4, page.height() / 2), Qt::white)) << "white paper";
}

TEST(ScanPdfHelper, DamagedOrEmptyBytesGiveNoneWithAWarning)
{
    QByteArray damaged = pdfWithMarks({Qt::red});
    // Keeping the first third leaves a valid beginning but cuts off the end of the file, where a
    // PDF's cross-reference data is found.
    damaged.truncate(damaged.size() / 3);
    for (const QByteArray& bytes : {damaged, QByteArray("%PDF-1.4 kaputt"), QByteArray()}) {
        // Created anew for every input, so the one expected line belongs to this input and not to
        // an earlier one.
        DevLogCapture log;
        EXPECT_EQ(settled(ScanPdfHelper::firstPageAsImage(bytes)), std::nullopt);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(u"⚠️ PDF konnte nicht gerendert werden: "_s)) << log.lines()[0].toStdString();
    }
}
