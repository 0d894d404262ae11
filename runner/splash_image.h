#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The splash picture: the SVG at `assetPath` scaled to fit `box` with its aspect ratio kept, up or down;
// when the asset is missing or unreadable, `fallbackIcon` at that size.
QPixmap splashPixmap(const QString& assetPath, const QIcon& fallbackIcon, QSize box, qreal devicePixelRatio);
