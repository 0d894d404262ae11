/*
 * Decodes image bytes into a QImage, changes the picture and encodes it again through one shared
 * helper. That helper throws when encoding fails: toDisplayableImageBytes and trimAvatarBorder
 * catch this and fall back, while shrinkToJpeg, mirroredJpeg and compressAvatarImage let it reach
 * the caller. Border detection works on pixels only, and trimAvatarBorder adds the decoding,
 * cropping and choice of format around it.
 */
#include "app/utils/image_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include "platform/errors/errors.h"

namespace {

bool startsWith(const QByteArray& bytes, qsizetype at, QByteArrayView signature)
{
    // The length test must come first, because sliced requires a range that lies inside the bytes.
    return bytes.size() >= at + signature.size() && QByteArrayView(bytes).sliced(at, signature.size()) == signature;
}

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of -1 leaves the choice to the format's default.
    writer.setQuality(quality);
    if (!writer.write(image))
        throw StateError(QStringLiteral("image encoding failed: ") + writer.errorString());
    return out;
}

int scaledSide(int side, double scale)
{
    // Rounding could bring a very thin side to 0: 1 pixel at scale 0.025 rounds to 0 and is raised
    // to 1, so the scaled picture is never empty.
    return std::max(1, int(std::lround(side * scale)));
}

} // namespace

bool isFlutterDecodableImage(const QByteArray& bytes)
{
    // Twelve bytes are what the WebP test needs: "RIFF", four bytes in between that are not
    // checked, then "WEBP" at offset 8.
    if (bytes.size() < 12)
        return false;
    return startsWith(bytes, 0, "\xFF\xD8") || startsWith(bytes, 0, "\x89PN") || startsWith(bytes, 0, "GIF")
           || startsWith(bytes, 0, "BM") || (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP"));
}

bool hasReadableImageHeader(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return false;
    // A format handler that cannot report a size in advance is accepted on recognition alone.
    if (!reader.supportsOption(QImageIOHandler::Size))
        return true;
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty();
}

QByteArray toDisplayableImageBytes(const QByteArray& bytes)
{
    // Returning drawable bytes as they are avoids a second lossy encoding.
    if (bytes.isEmpty() || isFlutterDecodableImage(bytes))
        return bytes;
    try {
        const QImage image = QImage::fromData(bytes);
        if (image.isNull())
            return bytes;
        return encoded(image, "jpeg", 90);
    } catch (...) {
        return bytes;
    }
}

std::optional<QByteArray> shrinkToJpeg(const QByteArray& bytes, int maxSide, int quality)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return std::nullopt;
    const int width = image.width();
    const int height = image.height();
    if (width > maxSide || height > maxSide) {
        // Dividing by the larger side makes that side exactly maxSide: 4000 x 3000 with a limit of
        // 1000 has scale 0.25 and becomes 1000 x 750. Smaller pictures skip this block and are
        // never enlarged, but they are still encoded again.
        const double scale = double(maxSide) / double(width >= height ? width : height);
        // Both sides are already in proportion, so Qt is told not to adjust them again, which
        // could undo the minimum of 1 pixel.
        image = image.scaled(scaledSide(width, scale), scaledSide(height, scale), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    return encoded(image, "jpeg", quality);
}

std::optional<QByteArray> mirroredJpeg(const QByteArray& bytes, int quality)
{
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return std::nullopt;
    return encoded(image.mirrored(true, false), "jpeg", quality);
}

QByteArray compressAvatarImage(const QByteArray& bytes, int maxSide)
{
    // Only a failed decode falls back to the original bytes.
    return shrinkToJpeg(bytes, maxSide).value_or(bytes);
}

std::optional<QRect> uniformBorderInsets(const QImage& source)
{
    const int width = source.width();
    const int height = source.height();
    if (width < 8 || height < 8)
        return std::nullopt;
    // Read from the source, because the converted copy has an alpha channel in every case.
    const bool hasAlpha = source.hasAlphaChannel();
    // The conversion gives each pixel the 32-bit QRgb layout that the scan-line cast in isBorder
    // depends on.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb reference = image.pixel(0, 0);
    auto isBorder = [&](int x, int y) {
        const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        // Nearly transparent pixels may hold different colours that nobody sees, so two alphas
        // below 16 match whatever their red, green and blue are.
        if (hasAlpha && qAlpha(pixel) < 16 && qAlpha(reference) < 16)
            return true;
        return std::abs(qRed(pixel) - qRed(reference)) <= 24 && std::abs(qGreen(pixel) - qGreen(reference)) <= 24
               && std::abs(qBlue(pixel) - qBlue(reference)) <= 24 && std::abs(qAlpha(pixel) - qAlpha(reference)) <= 24;
    };
    auto rowHasContent = [&](int y) {
        for (int x = 0; x < width; ++x) {
            if (!isBorder(x, y))
                return true;
        }
        return false;
    };
    auto columnHasContent = [&](int x) {
        for (int y = 0; y < height; ++y) {
            if (!isBorder(x, y))
                return true;
        }
        return false;
    };

    int top = 0;
    while (top < height && !rowHasContent(top))
        ++top;
    // No row has content, so the whole picture is border. Past this point a content pixel exists,
    // and the three scans below must find an edge.
    if (top == height)
        return std::nullopt;
    int bottom = height - 1;
    // Stopping at top keeps the rectangle at least one row high; the scan from the right does the
    // same for columns.
    while (bottom > top && !rowHasContent(bottom))
        --bottom;
    int left = 0;
    while (left < width && !columnHasContent(left))
        ++left;
    int right = width - 1;
    while (right > left && !columnHasContent(right))
        --right;

    // For 400 x 300 the threshold is 0.02 * 300 = 6: a border of 5 pixels on all four sides is
    // ignored, but one side of 6 is enough to crop, and then the narrower sides are cut as well.
    const double threshold = 0.02 * std::min(width, height);
    if (top < threshold && height - 1 - bottom < threshold && left < threshold && width - 1 - right < threshold)
        return std::nullopt;
    // The edges are inclusive indices, hence the + 1 for width and height.
    return QRect(left, top, right - left + 1, bottom - top + 1);
}

std::optional<std::pair<QByteArray, QString>> trimAvatarBorder(const QByteArray& bytes)
{
    try {
        const QImage image = QImage::fromData(bytes);
        if (image.isNull())
            return std::nullopt;
        const std::optional<QRect> content = uniformBorderInsets(image);
        if (!content)
            return std::nullopt;
        const QImage cropped = image.copy(*content);
        // JPEG cannot store transparency, so a picture with an alpha channel stays in a format
        // that can.
        if (image.hasAlphaChannel())
            return std::make_pair(encoded(cropped, "png", -1), QStringLiteral("png"));
        // The returned text is "jpg", while the name given to the writer is "jpeg".
        return std::make_pair(encoded(cropped, "jpeg", 90), QStringLiteral("jpg"));
    } catch (...) {
        return std::nullopt;
    }
}
