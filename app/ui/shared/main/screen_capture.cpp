#include "app/ui/shared/main/screen_capture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

QPointer<QWidget>& registered()
{
    static QPointer<QWidget> boundary;
    return boundary;
}

} // namespace

void ScreenCaptureKey::setBoundary(QWidget* boundary)
{
    registered() = boundary;
}

QWidget* ScreenCaptureKey::boundary()
{
    return registered();
}

QCoro::Task<std::optional<QByteArray>> captureCurrentScreen()
{
    QWidget* boundary = ScreenCaptureKey::boundary();
    if (!boundary || boundary->size().isEmpty())
        co_return std::nullopt;
    constexpr qreal kPixelRatio = 1.5;
    QImage image(boundary->size() * kPixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        boundary->render(&painter);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
        co_return std::nullopt;
    co_return png;
}
