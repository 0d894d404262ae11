// The small PDF tools: the PDF test, the bytes a document may embed as a picture, reading the flattening
// function's answer, and printing with sharing as the way out.

#include <gtest/gtest.h>

#include <QImage>

#include "app/data/documents/pdf/pdf_safe_image_bytes.h"
#include "app/data/documents/pdf/pdf_utils.h"
#include "app/data/documents/pdf_flatten_service.h"
#include "platform/log/dev_log.h"
#include "tests/app/documents/documents_world.h"

using namespace Qt::StringLiterals;
using documents_test::RecordingPdfOutput;
using documents_test::colouredPagesPdf;
using documents_test::encodedImage;
using documents_test::filledImage;
using documents_test::settled;

namespace {

// One red pixel as GIF: Qt reads GIF but cannot write it.
const QByteArray kRedPixelGif = QByteArray::fromHex(
    "47494638396101000100800000ff00000000002c00000000010001000002024401003b");

// Overwrites 5 filler bytes with the 5 bytes of the header, so the length stays at size as long as
// offset + 5 does not exceed it.
QByteArray headerAt(qsizetype offset, qsizetype size)
{
    QByteArray bytes(size, 'x');
    bytes.replace(offset, 5, "%PDF-");
    return bytes;
}


} // namespace

TEST(PdfUtils, LooksLikePdfFindsTheHeaderInTheFirst512Bytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool want;
    };
    // The whole header has to lie within the window, not just its start: at 507 it ends with byte
    // 512 and is found, at 508 its last byte is the 513th and it is not.
    const Case cases[] = {
        {"exactly the header", "%PDF-", true},
        {"four bytes", "%PDF", false},
        {"empty", "", false},
        {"header at 507 of 600", headerAt(507, 600), true},
        {"header at 508 of 600", headerAt(508, 600), false},
        {"short junk before the header", "\r\n%PDF-1.7", true},
        {"a picture", "\x89PNG\r\n\x1a\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikePdf(c.bytes), c.want);
    }
    // Valid bytes come back unchanged, including what follows the header.
    EXPECT_EQ(requirePdfBytes("%PDF-1.4 rest"), QByteArray("%PDF-1.4 rest"));
    // Caught by hand instead of with EXPECT_THROW, because the German message is checked too.
    try {
        requirePdfBytes("abc");
        FAIL() << "no PDF accepted";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), u"Das Dokument ist kein gültiges PDF."_s);
    }
}

TEST(PdfUtils, FlattenedBytesComeOnlyFromANonEmptyValidBase64Text)
{
    struct Case {
        const char* name;
        Row data;
        // No value stands for any answer that cannot be used; the function reports it this way and
        // does not throw.
        std::optional<QByteArray> want;
    };
    // The list, the wrong key and the bare text all carry the same well-formed Base64, so they are
    // turned down for the shape of the answer and not for its content.
    const Case cases[] = {
        {"the flattened PDF", Row{{"pdf_base64", QByteArray("%PDF-1.7 flat").toBase64().toStdString()}},
         QByteArray("%PDF-1.7 flat")},
        {"a list", Row::array({"JVBERi0="}), std::nullopt},
        {"an object without the key", Row{{"pdf", "JVBERi0="}}, std::nullopt},
        {"an empty text", Row{{"pdf_base64", ""}}, std::nullopt},
        {"a number", Row{{"pdf_base64", 17}}, std::nullopt},
        {"invalid Base64", Row{{"pdf_base64", "not*base64!"}}, std::nullopt},
        {"a bare text", Row("JVBERi0="), std::nullopt},
        {"a bare number", Row(17), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals keeps no value apart from an empty byte array, so an empty text
        // must not come back as an empty PDF.
        EXPECT_EQ(flattenedBytesFrom(c.data), c.want);
    }
}

TEST(PdfSafeImageBytes, PassesPicturesThroughConvertsTheRestAndLeavesOutWhatItCannotRead)
{
    const QImage picture = filledImage(40, 30, Qt::darkCyan);
    const QByteArray png = encodedImage(picture, "PNG");
    const QByteArray jpeg = encodedImage(picture, "JPEG");
    struct Case {
        const char* name;
        QByteArray bytes;
        // The three outcomes: left out, returned byte for byte, or re-encoded as PNG.
        enum { none, same, png } want;
        // An empty text means that the log is not checked for this case, not that it has to stay
        // silent.
        QString logLine;
    };
    // PNG and JPEG pass through, while the other readable formats become PNG. The two fragments
    // start like a known format but hold no picture, so a matching first few bytes are not enough.
    // The damaged PDF has a valid header and fails only when it is rendered, hence its own log
    // line.
    const Case cases[] = {
        {"three JPEG signature bytes", QByteArray("\xFF\xD8\xFF"), Case::none, {}},
        {"a five-byte PNG fragment", QByteArray("\x89PNG\r"), Case::none, u"ℹ️ Anhang ist kein lesbares Bild — wird ausgelassen."_s},
        {"PNG", png, Case::same, {}},
        {"JPEG", jpeg, Case::same, {}},
        {"GIF", kRedPixelGif, Case::png, {}},
        {"BMP", encodedImage(picture, "BMP"), Case::png, {}},
        {"TIFF", encodedImage(picture, "TIFF"), Case::png, {}},
        {"WebP", encodedImage(picture, "WEBP"), Case::png, {}},
        {"a damaged PDF", QByteArray("%PDF-1.7 garbage, no objects at all"), Case::none,
         u"⚠️ PDF-Anhang konnte nicht gerendert werden: "_s},
        {"text", QByteArray("just some words"), Case::none, u"ℹ️ Anhang ist kein lesbares Bild"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Catches an encoder that produced nothing, for instance where Qt lacks the plugin for
        // TIFF or WebP. The shortest case has 3 bytes, so the limit lets it through.
        ASSERT_GT(c.bytes.size(), 2);
        // A new capture for each case, so a line logged by an earlier one cannot satisfy the
        // check.
        DevLogCapture log;
        const std::optional<QByteArray> result = settled(pdfSafeImageBytes(c.bytes));
        switch (c.want) {
        case Case::none:
            EXPECT_EQ(result, std::nullopt);
            break;
        case Case::same:
            EXPECT_EQ(result, c.bytes) << "passed through undecoded";
            break;
        case Case::png:
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->startsWith("\x89PNG"));
            // The converted picture must keep its pixel size; a rescaled copy would fail here.
            EXPECT_EQ(QImage::fromData(*result).size(), QImage::fromData(c.bytes).size());
            break;
        }
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logLine)) << log.lines().join(u'\n').toStdString();
        }
    }
}

TEST(PdfSafeImageBytes, APdfBecomesItsFirstPageAt150Dpi)
{
    // The pages differ in colour, so a single pixel tells which one was rendered.
    const std::optional<QByteArray> result = settled(pdfSafeImageBytes(colouredPagesPdf({Qt::red, Qt::blue})));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->startsWith("\x89PNG"));
    const QImage page = QImage::fromData(*result);
    // A4 is 595.28 by 841.89 points; divided by 72 and multiplied by 150 that gives about 1240 by
    // 1754 pixels.
    EXPECT_NEAR(page.width(), 1240, 1);
    EXPECT_NEAR(page.height(), 1754, 1);
    EXPECT_TRUE(documents_test::isNearColour(page.pixel(page.width() / 2, page.height() / 2), Qt::red)) << "page 1, not page 2";
}

TEST(PrintOrSharePdf, PrintsSharesWhenPrintingCannotStartAndRefusesNonPdf)
{
    const QByteArray pdf = colouredPagesPdf({Qt::white});
    {
        SCOPED_TRACE("no PDF");
        RecordingPdfOutput output;
        // Data that is no PDF yields false and no exception, unlike requirePdfBytes.
        EXPECT_FALSE(settled(printOrSharePdf(output, "<html>", u"Brief.pdf"_s)));
        EXPECT_TRUE(output.calls.empty()) << "no dialog at all";
    }
    {
        SCOPED_TRACE("printed");
        RecordingPdfOutput output;
        EXPECT_TRUE(settled(printOrSharePdf(output, pdf, u"Rechnung 2026-17.pdf"_s)));
        ASSERT_EQ(output.calls.size(), 1u);
        EXPECT_EQ(output.calls[0].kind, u"print"_s);
        EXPECT_EQ(output.calls[0].name, u"Rechnung 2026-17.pdf"_s) << "the file name is the job name";
        EXPECT_EQ(output.calls[0].bytes, pdf) << "unchanged";
    }
    {
        SCOPED_TRACE("printing cannot start");
        RecordingPdfOutput output;
        output.printFails = true;
        // Sharing counts as success, so the result is true here as well.
        EXPECT_TRUE(settled(printOrSharePdf(output, pdf, u"Brief.pdf"_s)));
        // The recorder keeps no entry for the failed print, so the single call is the share, under
        // the same file name.
        ASSERT_EQ(output.calls.size(), 1u);
        EXPECT_EQ(output.calls[0].kind, u"share"_s);
        EXPECT_EQ(output.calls[0].name, u"Brief.pdf"_s);
    }
    {
        SCOPED_TRACE("sharing fails too");
        RecordingPdfOutput output;
        output.printFails = true;
        output.shareFails = true;
        // With both ways blocked the error reaches the caller; false is the answer for data that
        // is not a PDF.
        EXPECT_THROW(settled(printOrSharePdf(output, pdf, u"Brief.pdf"_s)), StateError);
    }
}
