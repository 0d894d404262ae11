/*
 * Encodes text with libqrencode into a plain module matrix and paints that matrix as a greyscale
 * image. The library's result is copied into QrCode, so nothing of it outlives encodeQrCode.
 */
#include "app/data/billing/qr_code.h"

#include <algorithm>
#include <memory>

#include <qrencode.h>

std::optional<QrCode> encodeQrCode(const QString& text, QrErrorCorrection level)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest one; the bytes go in as they are (8-bit mode).
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> encoded(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          level == QrErrorCorrection::medium ? QR_ECLEVEL_M : QR_ECLEVEL_L),
        &QRcode_free);
    // A null result is the library's only sign of failure here; the smart pointer then has nothing
    // to free.
    if (!encoded)
        return std::nullopt;
    QrCode code;
    code.size = encoded->width;
    code.modules.resize(std::size_t(code.size) * std::size_t(code.size));
    for (std::size_t i = 0; i < code.modules.size(); ++i)
        code.modules[i] = (encoded->data[i] & 1) != 0; // bit 0: dark module
    return code;
}

QImage QrCode::toImage(int pixelsPerModule) const
{
    const int scale = std::max(1, pixelsPerModule);
    // The quiet zone counts on both sides: 21 modules at 4 pixels give (21 + 8) * 4 = 116 pixels.
    const int side = (size + 2 * kQuietZoneModules) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!isDark(x, y))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = image.scanLine((y + kQuietZoneModules) * scale + dy);
                // One byte is one pixel in this format, so `scale` bytes blacken one row of the
                // module.
                std::fill_n(line + (x + kQuietZoneModules) * scale, scale, uchar(0));
            }
        }
    }
    return image;
}
