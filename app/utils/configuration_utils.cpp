/*
 * Compares the sides of the top-level window that holds a widget, read afresh at each call.
 */
#include "app/utils/configuration_utils.h"

#include <QWidget>

namespace {

QSize windowSize(const QWidget* context)
{
    // Without a widget the size is -1 x -1: not portrait, and narrower than every width from 0 up.
    return context ? context->window()->size() : QSize();
}

} // namespace

bool isPortrait(const QWidget* context)
{
    const QSize size = windowSize(context);
    return size.height() > size.width();
}

bool isTablet(const QWidget* /*context*/)
{
    return false;
}

bool isScreenWidthSmaller(const QWidget* context, int width)
{
    return windowSize(context).width() < width;
}

bool isScreenWidthBigger(const QWidget* context, int width)
{
    return windowSize(context).width() > width;
}
