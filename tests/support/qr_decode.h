#pragma once

// Reads QR codes back from the images the application draws; the application itself never decodes them.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <ZXing/ReadBarcode.h>

namespace lumrik::test {

struct QrReading {
    QByteArray bytes;
    QString errorCorrection; // "L", "M", "Q" or "H"
};

// What zxing-cpp reads from the image; empty bytes when it finds no QR code.
inline QrReading readQrCode(const QImage& image)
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
    QrReading reading{QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), {}};
    for (const auto c : result.ecLevel()) // a wide or a narrow string, depending on the library's build
        reading.errorCorrection += QChar(char16_t(c));
    return reading;
}

// The bytes zxing-cpp reads from the image; empty when it finds no QR code.
inline QByteArray decodedQrCode(const QImage& image)
{
    return readQrCode(image).bytes;
}

} // namespace lumrik::test
