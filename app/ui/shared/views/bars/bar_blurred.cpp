/*
 * Paints one rounded panel in a colour worked out from its options and lets its layout hold a
 * single child inside the padding. fillColor settles the colour; paintEvent only fills with it.
 */
#include "app/ui/shared/views/bars/bar_blurred.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"

BarBlurred::BarBlurred(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), child_(child)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(options_.padding);
    layout->setSpacing(0);
    if (child_)
        layout->addWidget(child_);
    if (options_.height)
        setFixedHeight(*options_.height);
    setSizePolicy(QSizePolicy::Expanding, options_.height ? QSizePolicy::Fixed : QSizePolicy::Preferred);
}

QColor BarBlurred::fillColor(const Options& options)
{
    if (options.transparent)
        return ThemeHelpers::transparent();
    QColor color = options.color.value_or(ThemeHelpers::primaryColor());
    // Nine parts colour to one part black, the alpha pulled towards opaque as well: alpha 0.5
    // becomes 0.5 × 0.9 + 0.1 = 0.55.
    if (options.darken) {
        const QColor black = ThemeHelpers::black();
        color = QColor::fromRgbF(color.redF() * 0.9f + black.redF() * 0.1f, color.greenF() * 0.9f + black.greenF() * 0.1f,
                                 color.blueF() * 0.9f + black.blueF() * 0.1f, color.alphaF() * 0.9f + 0.1f)
                    .toRgb();
    }
    // Comes last, so a requested alpha replaces the one the darkening mixed.
    if (options.alpha)
        color = ThemeHelpers::withAlpha(color, *options.alpha);
    return color;
}

void BarBlurred::paintEvent(QPaintEvent*)
{
    const QColor fill = fillColor();
    // A fully transparent fill would change no pixel, so no painter is opened.
    if (fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRectPath(QRectF(rect()), options_.radius), fill);
}
