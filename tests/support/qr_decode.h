#pragma once

// Reads QR codes back from the images the application draws; the application itself never decodes them.

#include <QByteArray>
#include <QImage>

#include <ZXing/ReadBarcode.h>

namespace lumrik::test {

// The bytes zxing-cpp reads from the image; empty when it finds no QR code.
inline QByteArray decodedQrCode(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return {};
    const auto& bytes = result.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace lumrik::test
