#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// Pictures bundled with the program (the logo, the page backgrounds) are read by their asset path, such as
// "assets/images/lumriklogo.webp". A picture that is missing or unreadable is a null image, which the
// widgets draw as nothing.
QImage assetPicture(const QString& assetPath);

// `image` with every pixel's channels multiplied by `tint`'s (alpha too): a white picture takes the tint's
// colour, a transparent pixel stays transparent.
QImage modulated(const QImage& image, const QColor& tint);
