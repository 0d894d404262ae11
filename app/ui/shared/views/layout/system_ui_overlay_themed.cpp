/*
 * Paints a themed page background behind one child widget. The constructor tints the picture once
 * and stores it. Each paint fills the colour, asks pictureRect for the place at the current size
 * and draws the stored picture there.
 */
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/asset_picture.h"

SystemUiOverlayThemed::SystemUiOverlayThemed(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (options_.showImage)
        picture_ = modulated(assetPicture(options_.imageAsset), ThemeHelpers::primaryColor());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

QColor SystemUiOverlayThemed::backgroundColor() const
{
    return options_.backgroundColor.value_or(ThemeHelpers::secondaryColor());
}

QRect SystemUiOverlayThemed::pictureRect() const
{
    if (picture_.isNull())
        return {};
    // Bottom-right in the area below the top gap, scaled down (never up) to fit it.
    const QRect area(0, kImageTop, width(), std::max(0, height() - kImageTop));
    QSize size = picture_.deviceIndependentSize().toSize();
    if (size.width() > area.width() || size.height() > area.height())
        size = size.scaled(area.size(), Qt::KeepAspectRatio);
    // QRect's right() and bottom() are the last pixels inside, hence the 1: an area 800 wide has
    // right() 799, and a picture 300 wide starts at x 500.
    return QRect(QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height()), size);
}

void SystemUiOverlayThemed::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    const QRect target = pictureRect();
    // Also true when the page is no higher than the top gap.
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(0.5);
    painter.drawImage(target, picture_);
}
