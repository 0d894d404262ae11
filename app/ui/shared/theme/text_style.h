#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// One text style: the font (family, pixel size, weight, letter spacing), its colour and its line height as
// a multiple of the font size.
struct TextStyle {
    QFont font;
    QColor color;
    qreal height = 1.0;

    // The same style with only the colour replaced.
    TextStyle withColor(const QColor& newColor) const;
    // The same style with only the font size replaced.
    TextStyle withPixelSize(int pixelSize) const;
    // Sets the widget's font and its text colours (window text, text, button text).
    void applyTo(QWidget& widget) const;

    bool operator==(const TextStyle& other) const = default;
};
