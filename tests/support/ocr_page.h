#pragma once

// Pages with known text for the text-recognition tests and benchmark, drawn at run time (nothing binary is
// committed): an A5 page at 300 dpi in the program's Roboto.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTransform>

namespace lumrik::test {

struct DrawnText {
    QString text;
    QRectF box; // fractions of the page, from its top left corner
};

struct OcrPage {
    QImage image;
    QList<DrawnText> texts; // in reading order
};

inline constexpr int kA5Width = 1748;
inline constexpr int kA5Height = 2480;

// The Roboto family of the program's bundled fonts (beside bin/, tests/ and bench/ in the build tree);
// empty when the file is missing.
inline QString robotoFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QCoreApplication::applicationDirPath()
                                                         + QStringLiteral("/../share/lumrik/fonts/roboto/Roboto-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

// A blank A5 page, or one with "Heilmittelverordnung" top left and "Krankengymnastik" beside
// "Gärtnerstraße 5" on one row further down.
inline OcrPage a5Page(bool withText = true)
{
    OcrPage page;
    page.image = QImage(kA5Width, kA5Height, QImage::Format_RGB32);
    page.image.fill(Qt::white);
    if (!withText)
        return page;
    QPainter painter(&page.image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    const auto draw = [&](const QString& text, int pixelSize, QPointF baseline) {
        QFont font(robotoFamily());
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.drawText(baseline, text);
        const QRectF box = QFontMetricsF(font).tightBoundingRect(text).translated(baseline);
        page.texts.append({text, QRectF(box.left() / kA5Width, box.top() / kA5Height, box.width() / kA5Width,
                                        box.height() / kA5Height)});
    };
    draw(QStringLiteral("Heilmittelverordnung"), 72, {150, 260});
    draw(QStringLiteral("Krankengymnastik"), 56, {150, 720});
    draw(QStringLiteral("Gärtnerstraße 5"), 56, {1000, 720});
    return page;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The JPEG of `stored` with an EXIF orientation entry right after its start marker.
inline QByteArray jpegWithOrientation(const QImage& stored, quint16 orientation)
{
    QByteArray jpeg = encoded(stored, "JPEG", 90);
    const char tiff[] = {'I', 'I', 0x2A, 0, 8, 0, 0, 0,            // little-endian header, first entries at 8
                         1, 0,                                      // one entry:
                         0x12, 0x01, 3, 0, 1, 0, 0, 0,              //   orientation, SHORT, count 1,
                         char(orientation & 0xFF), char(orientation >> 8), 0, 0, //   the value
                         0, 0, 0, 0};                               // no further entries
    QByteArray segment("\xFF\xE1", 2);
    const int length = 2 + 6 + int(sizeof tiff);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append("Exif\0\0", 6).append(tiff, sizeof tiff);
    jpeg.insert(2, segment);
    return jpeg;
}

// The page as stored by a camera held turned: its pixels rotated a quarter turn to the left, orientation 6
// telling a reader to turn it back.
inline QByteArray turnedJpeg(const QImage& upright)
{
    return jpegWithOrientation(upright.transformed(QTransform().rotate(-90)), 6);
}

} // namespace lumrik::test
