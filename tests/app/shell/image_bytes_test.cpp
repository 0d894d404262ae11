// Image byte conversions of the uploads: which files the image widgets draw as they are, shrinking to a
// longest side, and the plain-border detection of the avatar trim.
#include <gtest/gtest.h>

#include <QPainter>

#include "app/utils/image_bytes.h"
#include "tests/app/sync/media_world.h"

using namespace Qt::StringLiterals;
using media_test::encoded;
using media_test::imageSize;
using media_test::noiseImage;

TEST(ImageBytes, DrawableFormatsAreKnownByTheirSignature)
{
    // Twelve zero bytes lift the short signatures over the minimum length: "BM" alone has 2 bytes,
    // with the padding 14. The WebP sample brings its own 16 bytes, and its length is given
    // because a zero byte would otherwise end the literal.
    const QByteArray pad(12, '\0');
    const std::pair<const char*, QByteArray> cases[] = {
        {"JPEG", QByteArray("\xFF\xD8\xFF\xE0") + pad},
        {"PNG", QByteArray("\x89PNG\r\n\x1a\n") + pad},
        {"GIF", QByteArray("GIF89a") + pad},
        {"BMP", QByteArray("BM") + pad},
        {"WebP", QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isFlutterDecodableImage(bytes));
        EXPECT_FALSE(isFlutterDecodableImage(bytes.left(11))) << "fewer than 12 bytes";
    }
    EXPECT_FALSE(isFlutterDecodableImage(media_test::heicBytes()));
    // A sound file shares the first four bytes with WebP, so "RIFF" alone must not be enough; the
    // mark from the ninth byte on decides.
    EXPECT_FALSE(isFlutterDecodableImage(QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16)));
    EXPECT_FALSE(isFlutterDecodableImage(encoded(noiseImage(20, 20), "tiff")));
}

TEST(ImageBytes, DisplayableBytesConvertOnlyWhatCannotBeDrawn)
{
    const QImage picture = noiseImage(40, 30);
    // Qt writes no GIF: a 1 x 1 one by hand.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                         "\x00\x02\x02D\x01\x00;",
                         35);
    const std::pair<const char*, QByteArray> drawable[] = {
        {"png", encoded(picture, "png")}, {"jpeg", encoded(picture, "jpeg")}, {"gif", gif},
        {"bmp", encoded(picture, "bmp")}, {"webp", encoded(picture, "webp")},
    };
    for (const auto& [format, bytes] : drawable) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(isFlutterDecodableImage(bytes));
        EXPECT_EQ(toDisplayableImageBytes(bytes), bytes) << "passed through byte for byte";
    }
    // The other checks look at the signature and the unchanged bytes. This one proves that the
    // bytes written by hand really decode as a picture.
    EXPECT_EQ(QImage::fromData(gif).size(), QSize(1, 1));
    const QByteArray tiff = encoded(picture, "tiff");
    const QByteArray shown = toDisplayableImageBytes(tiff);
    // FF D8 is how a JPEG starts: the TIFF was converted, and its size stayed the same.
    EXPECT_TRUE(shown.startsWith("\xFF\xD8"));
    EXPECT_EQ(imageSize(shown), QSize(40, 30));
    const QByteArray heic = media_test::heicBytes();
    EXPECT_EQ(toDisplayableImageBytes(heic), heic) << "undecodable bytes come back unchanged";
    EXPECT_EQ(toDisplayableImageBytes(QByteArray()), QByteArray());
}

TEST(ImageBytes, CompressAvatarImageShrinksToTheLongestSideAsJpeg)
{
    // The longer side is brought to 800 and the other follows: 4000 x 3000 shrinks by 0.2 to 800 x
    // 600. Smaller pictures are not enlarged. For 1 x 2000 the factor 0.4 would leave a width
    // below one pixel, so it is held at 1.
    const std::tuple<const char*, QSize, QSize> cases[] = {
        {"landscape", {4000, 3000}, {800, 600}},
        {"portrait", {3000, 4000}, {600, 800}},
        {"small", {500, 400}, {500, 400}},
        {"1 x 2000", {1, 2000}, {1, 800}},
    };
    for (const auto& [name, size, want] : cases) {
        SCOPED_TRACE(name);
        const QByteArray result = compressAvatarImage(encoded(noiseImage(size.width(), size.height()), "png"), 800);
        EXPECT_TRUE(result.startsWith("\xFF\xD8"));
        EXPECT_EQ(imageSize(result), want);
    }
    // A JPEG that needs no resize is still encoded again (at quality 80).
    const QByteArray fine = encoded(noiseImage(500, 400), "jpeg", 100);
    const QByteArray again = compressAvatarImage(fine, 800);
    EXPECT_EQ(imageSize(again), QSize(500, 400));
    EXPECT_LT(again.size(), fine.size());
    const QByteArray heic = media_test::heicBytes();
    // The two treat undecodable input differently: compressAvatarImage() gives the bytes back
    // unchanged, while shrinkToJpeg() returns nothing, so its caller can notice the failure.
    EXPECT_EQ(compressAvatarImage(heic, 800), heic);
    EXPECT_FALSE(shrinkToJpeg(heic, 800));
}

TEST(ImageBytes, UniformBorderInsetsFindAPlainFrameWorthTrimming)
{
    // Fills the whole picture with the frame colour and paints a blue area inside it. With a side
    // of 1000 pixels, a border of 30 is 3 % and one of 19 is 1.9 %, just on either side of the 2 %
    // limit.
    auto framed = [](int border, QColor frame, QImage::Format format = QImage::Format_RGB32) {
        QImage image(1000, 1000, format);
        image.fill(frame);
        QPainter painter(&image);
        painter.fillRect(border, border, 1000 - 2 * border, 1000 - 2 * border, QColor(30, 90, 160));
        return image;
    };
    // Despite the function's name, the result is the area to keep and not the border widths: it
    // starts at 30, 30 and measures 1000 - 2 * 30 = 940 each way.
    EXPECT_EQ(uniformBorderInsets(framed(30, Qt::white)), QRect(30, 30, 940, 940));
    EXPECT_EQ(uniformBorderInsets(framed(19, Qt::white)), std::nullopt) << "below 2 % on every side";
    EXPECT_EQ(uniformBorderInsets(framed(30, QColor(0, 0, 0, 0), QImage::Format_ARGB32)), QRect(30, 30, 940, 940))
        << "a transparent margin counts as border";
    EXPECT_EQ(uniformBorderInsets(QImage(7, 100, QImage::Format_RGB32)), std::nullopt);
    QImage blank(100, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(uniformBorderInsets(blank), std::nullopt) << "all border";

    // Near-white frame pixels (within 24 per channel) are border too; one-sided frames count.
    QImage band = framed(0, Qt::white);
    {
        // The block ends the painter before the picture is examined.
        QPainter painter(&band);
        painter.fillRect(0, 0, 1000, 50, Qt::white);
        // This strip differs from white by 15, 20 and 5, all within the tolerance, so it joins the
        // white below it into one border 50 pixels high.
        painter.fillRect(0, 0, 1000, 10, QColor(240, 235, 250));
    }
    EXPECT_EQ(uniformBorderInsets(band), QRect(0, 50, 1000, 950));

    const auto trimmed = trimAvatarBorder(encoded(framed(30, Qt::white), "png"));
    ASSERT_TRUE(trimmed);
    // A PNG went in, but the trimmed picture is a JPEG, so the extension comes back with the bytes
    // for whoever stores them.
    EXPECT_EQ(trimmed->second, u"jpg"_s);
    EXPECT_EQ(imageSize(trimmed->first), QSize(940, 940));
    // Nothing comes back both when the border is too thin to be worth trimming and when the bytes
    // are no picture at all.
    EXPECT_FALSE(trimAvatarBorder(encoded(framed(19, Qt::white), "png")));
    EXPECT_FALSE(trimAvatarBorder(QByteArray("kein Bild")));
}
