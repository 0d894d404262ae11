/*
 * Wraps the image helpers for the scan code: compressing treats undecodable bytes as an error,
 * mirroring does not.
 */
#include "app/data/services/prescriptions/scan/scan_image_utils.h"

#include <optional>

#include "app/utils/image_bytes.h"
#include "platform/errors/errors.h"

namespace ScanImageUtils {

QByteArray compress(const QByteArray& bytes, int maxEdge, int quality)
{
    std::optional<QByteArray> jpeg = shrinkToJpeg(bytes, maxEdge, quality);
    if (!jpeg)
        throw FormatError(QStringLiteral("Could not decode image"));
    return std::move(*jpeg);
}

// Quality comes before the longest side here, but after it in compress. Both are plain integers,
// so swapped arguments would still compile.
QString compressToBase64(const QByteArray& bytes, int quality, int maxEdge)
{
    return QString::fromLatin1(compress(bytes, maxEdge, quality).toBase64());
}

// `changed` is what tells a caller whether it holds a new JPEG or its own bytes.
FlippedImage flipHorizontal(const QByteArray& bytes)
{
    std::optional<QByteArray> mirrored = mirroredJpeg(bytes, 90);
    if (!mirrored)
        return {bytes, false};
    return {std::move(*mirrored), true};
}

} // namespace ScanImageUtils
