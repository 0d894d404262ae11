#pragma once

// Decoding, shrinking and mirroring of captured document images before they are read or sent. Everything
// runs synchronously on the caller's thread.

#include <QByteArray>
#include <QString>

// The image bytes after mirroring; `changed` is false when the input did not decode and came back as it was.
struct FlippedImage {
    QByteArray bytes;
    bool changed = false;
};

namespace ScanImageUtils {

// The image as JPEG of `quality`, shrunk first when a side exceeds `maxEdge` (each side the nearest integer
// to its scaled length). Throws FormatError "Could not decode image" when the bytes are no decodable image.
QByteArray compress(const QByteArray& bytes, int maxEdge, int quality = 90);

// compress as standard Base64 with padding.
QString compressToBase64(const QByteArray& bytes, int quality, int maxEdge = 1600);

// The image mirrored left to right as JPEG of quality 90; bytes that do not decode come back unchanged.
FlippedImage flipHorizontal(const QByteArray& bytes);

} // namespace ScanImageUtils
