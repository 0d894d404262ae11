/*
 * Works out which part of a picture goes where in a box, and draws it there. fitImage does only
 * the geometry; paintFittedImage passes its two rectangles to the painter inside save and restore,
 * so the caller's clip and render hints come back unchanged.
 */
#include "app/ui/shared/views/images/image_fit.h"

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

std::pair<QRectF, QRectF> fitImage(const QSizeF& picture, const QRectF& box, ImageFit fit)
{
    const QRectF whole(QPointF(0, 0), picture);
    // Guards the divisions below: a picture or box without area gives an empty target.
    if (picture.isEmpty() || box.isEmpty())
        return {whole, QRectF()};
    auto centred = [&box](const QSizeF& size) {
        return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                      size.height());
    };
    const qreal scaleX = box.width() / picture.width();
    const qreal scaleY = box.height() / picture.height();
    switch (fit) {
    case ImageFit::fill:
        return {whole, box};
    case ImageFit::contain:
        return {whole, centred(picture * std::min(scaleX, scaleY))};
    case ImageFit::scaleDown:
        // The 1.0 caps the scale: a 100 × 50 picture in a 400 × 400 box stays 100 × 50, where
        // contain would give 400 × 200.
        return {whole, centred(picture * std::min({scaleX, scaleY, 1.0}))};
    case ImageFit::cover: {
        // The larger scale leaves no gap and the excess is cut from the source: 400 × 200 in a 100
        // × 100 box has scales 0.25 and 0.5, so a 200 × 200 part starting at x = 100 is drawn.
        const qreal scale = std::max(scaleX, scaleY);
        const QSizeF shown = box.size() / scale;
        const QRectF source((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2,
                            shown.width(), shown.height());
        return {source, box};
    }
    }
    return {whole, box};
}

void paintFittedImage(QPainter& painter, const QImage& image, const QRectF& box, ImageFit fit, qreal radius)
{
    if (image.isNull())
        return;
    const auto [source, target] = fitImage(image.size(), box, fit);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        // Intersecting keeps a clip the caller has already set.
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    painter.drawImage(target, image, source);
    painter.restore();
}
