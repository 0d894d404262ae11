#pragma once

#include <utility>

#include <QRectF>
#include <QSizeF>

class QImage;
class QPainter;

// How a picture fills its box: stretched to it, whole inside it (contain), covering it (cropped, centred),
// or like contain but never enlarged (scaleDown).
enum class ImageFit { fill, contain, cover, scaleDown };

// The part of the picture drawn (source, in picture pixels) and where it lands in `box` (target), centred.
std::pair<QRectF, QRectF> fitImage(const QSizeF& picture, const QRectF& box, ImageFit fit);

// Draws `image` into `box` by `fit`, clipped to a rounded rectangle of `radius` (none at 0), smoothly.
void paintFittedImage(QPainter& painter, const QImage& image, const QRectF& box, ImageFit fit, qreal radius = 0);
