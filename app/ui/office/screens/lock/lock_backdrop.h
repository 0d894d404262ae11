#pragma once

// The lock screens lie over a blurred picture of the page they cover: Qt Widgets cannot blur what lies
// behind a widget, so the page is grabbed once when the lock begins and blurred here.

#include <QImage>
#include <QPainter>
#include <QRect>

// `image` blurred with about the given Gaussian sigma (three box passes on a quarter-size copy).
QImage blurredLockBackdrop(const QImage& image, qreal sigma);

// The backdrop scaled to cover `rect`, then `darken` black over it (0…1); without a backdrop the primary colour, never
// the page itself.
void paintLockBackdrop(QPainter& painter, const QRect& rect, const QImage& backdrop, qreal darken);
