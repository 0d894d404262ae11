/*
 * Keeps the layer in a static QPointer, so a destroyed layer reads as null instead of dangling.
 */
#include "app/ui/shared/main/screen_capture.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& captureLayer()
{
    static QPointer<QWidget> layer;
    return layer;
}

} // namespace

QWidget* screenCaptureKey()
{
    return captureLayer().data();
}

void setScreenCaptureKey(QWidget* layer)
{
    captureLayer() = layer;
}
