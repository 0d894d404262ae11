/*
 * Draws a signature pad onto whatever painter it is given and renders the same drawing into a PNG.
 * capture calls paint on an image, so the guide line ends up in the picture as well as the
 * strokes. Coordinates stay in pad units in both cases.
 */
#include "app/ui/office/screens/patients/questionnaire/signature_painter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

void SignaturePainter::paint(QPainter& painter, const QSizeF& size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const qreal guideY = size.height() * kGuideLineRatio;
    QColor guide = ink;
    guide.setAlpha(50);
    painter.setPen(QPen(guide, 1.0));
    painter.drawLine(QPointF(kGuideLineInset, guideY), QPointF(size.width() - kGuideLineInset, guideY));

    if (showsHint()) {
        QFont font = painter.font();
        font.setPointSizeF(13);
        painter.setFont(font);
        QColor hint = ink;
        hint.setAlpha(60);
        painter.setPen(hint);
        const QString text = u"Hier unterschreiben"_s;
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(text);
        const qreal baseline = guideY - 6 - metrics.descent();
        painter.drawText(QPointF((size.width() - width) / 2, baseline), text);
    }

    const QColor inkColor(0, 0, 0, kInkAlpha);
    QPen pen(inkColor, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    auto drawStroke = [&](const SignatureStroke& stroke) {
        if (stroke.isEmpty())
            return;
        // A path with a single point draws nothing, so a tap becomes a filled circle as wide as
        // the pen: radius 2.25 for a width of 4.5.
        if (stroke.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(inkColor);
            painter.drawEllipse(stroke.first(), kDotRadius, kDotRadius);
            return;
        }
        // The ink is partly transparent, so each stroke goes out as one path; separate segments
        // would darken where their round ends overlap.
        QPainterPath path(stroke.first());
        for (qsizetype i = 1; i < stroke.size(); ++i)
            path.lineTo(stroke[i]);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    for (const SignatureStroke& stroke : strokes)
        drawStroke(stroke);
    drawStroke(current);
    painter.restore();
}

QByteArray SignaturePainter::capture(const QSizeF& size) const
{
    const QSize pixels = (size * kCaptureRatio).toSize();
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, paint works in pad units: a 400 by 140 pad fills 800 by 280 pixels.
    image.setDevicePixelRatio(kCaptureRatio);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        paint(painter, size);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}
