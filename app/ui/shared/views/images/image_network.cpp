/*
 * Provides the coloured box that stands in for a picture, and a widget that shows a stored picture
 * with that box as its error view. ImageNetwork leaves loading and drawing to SupabaseImage and
 * passes no placeholder builder, so that class's own progress indicator shows while loading.
 */
#include "app/ui/shared/views/images/image_network.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/images/supabase_image.h"

ImageFallbackBox::ImageFallbackBox(const QColor& color, std::optional<Symbol> icon, int iconSize, qreal radius,
                                   Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), color_(color), icon_(icon), iconSize_(iconSize), radius_(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the indicator is a child widget; a symbol is drawn in paintEvent, so with one the
    // layout stays empty and the scheduler goes unused.
    if (!icon_)
        layout->addWidget(new CircularProgressIndicator(ThemeHelpers::primaryColor(), 24, 2, scheduler), 0,
                          Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImageFallbackBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), radius_, radius_);
    // Filled before the symbol is painted, which would otherwise be covered.
    painter.fillPath(box, color_);
    if (icon_)
        PracticeIcon::paint(painter, QRectF(rect()), *icon_, iconSize_, ThemeHelpers::onPrimary());
}

ImageNetwork::ImageNetwork(const QString& url, Symbol icon, Options options, QWidget* parent) : QWidget(parent)
{
    // Settled here as values because the error builder can run long after the constructor's
    // options are gone.
    const QColor errorColor = options.errorColor.value_or(ThemeHelpers::primaryColor());
    const qreal radius = options.borderRadius;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    image_ = new SupabaseImage(url, {.width = options.width,
                                     .height = options.height,
                                     .fit = ImageFit::cover,
                                     .errorBuilder = [errorColor, icon, radius](const QString&) -> QWidget* {
                                         // Uses the picture's radius, so the corners keep their
                                         // shape when the error box replaces it.
                                         return new ImageFallbackBox(errorColor, icon, 24, radius);
                                     },
                                     .borderRadius = radius,
                                     .store = options.store});
    layout->addWidget(image_);
}
