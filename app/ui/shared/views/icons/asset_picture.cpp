/*
 * Loads bundled pictures from the Qt resource system and tints them; a failed load gives a null
 * image, which modulated hands on as one, so the two can be chained without a check.
 */
#include "app/ui/shared/views/icons/asset_picture.h"

#include <QImageReader>

QImage assetPicture(const QString& assetPath)
{
    if (assetPath.isEmpty())
        return {};
    QImageReader reader(QStringLiteral(":/") + assetPath);
    return reader.read();
}

QImage modulated(const QImage& image, const QColor& tint)
{
    if (image.isNull())
        return {};
    // Works on a converted copy, so the caller's image keeps its pixels, and 32 bits a pixel let a
    // scan line be read as QRgb.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int r = tint.red(), g = tint.green(), b = tint.blue(), a = tint.alpha();
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = line[x];
            // Premultiplied channels stay premultiplied when all four are scaled.
            line[x] = qRgba(qRed(p) * r / 255, qGreen(p) * g / 255, qBlue(p) * b / 255, qAlpha(p) * a / 255);
        }
    }
    return result;
}
