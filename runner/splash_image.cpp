#include "runner/splash_image.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap splashPixmap(const QString& assetPath, const QIcon& fallbackIcon, QSize box, qreal devicePixelRatio)
{
    QSvgRenderer renderer(assetPath);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
        // QIcon never scales a pixmap up; the image view does, so the icon fills the box as the logo would.
        QPixmap icon = fallbackIcon.pixmap(box, devicePixelRatio);
        if (icon.isNull())
            return icon;
        icon = icon.scaled(box * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        icon.setDevicePixelRatio(devicePixelRatio);
        return icon;
    }
    // Rendered at the final size rather than scaled from a bitmap, so the logo stays sharp at any ratio.
    const QSize logical = renderer.defaultSize().scaled(box, Qt::KeepAspectRatio);
    QPixmap pixmap(logical * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(logical)));
    return pixmap;
}
