#pragma once

// How the signature pad looks: a guide line, the hint while the pad is empty, and the strokes in black
// ink. The same painter draws the pad on screen and the captured image, so what the patient sees is what
// is checked and stored.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>

class QPainter;

using SignatureStroke = QList<QPointF>;

struct SignaturePainter {
    static constexpr qreal kGuideLineRatio = 0.62;
    static constexpr qreal kGuideLineInset = 16;
    static constexpr int kInkAlpha = 221;
    static constexpr qreal kStrokeWidth = 4.5;
    static constexpr qreal kDotRadius = 2.25;
    static constexpr qreal kCaptureRatio = 2.0;

    QList<SignatureStroke> strokes;
    SignatureStroke current;
    bool hasStoredImage = false;
    // The guide line's and the hint's colour.
    QColor ink;

    bool showsHint() const { return strokes.isEmpty() && current.isEmpty() && !hasStoredImage; }
    void paint(QPainter& painter, const QSizeF& size) const;
    // The strokes painted into a transparent image at twice the pad's size, as PNG; empty when the pad
    // has no area or the image cannot be encoded.
    QByteArray capture(const QSizeF& size) const;
};
