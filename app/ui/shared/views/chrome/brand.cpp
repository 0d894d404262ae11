/*
 * Draws the brand from three nested parts: a logo recoloured to one tone, a wordmark, and a
 * subline whose letters are spaced out to fit. TitleLogo places the tinted logo beside a
 * BrandWordmark, which fixes the subline's width to the wordmark's size hint. BrandSubline then
 * spreads its letters over whatever width it was given. Its size hint and its painting both use
 * letterStyle(), so measured and drawn text agree.
 */
#include "app/ui/shared/views/chrome/brand.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/asset_picture.h"
#include "app/ui/shared/views/layout/pad.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr int kLogoSize = 40;

// A line height of 1.0 makes the subline exactly as high as its font: 14 pixel text gives a 14
// pixel high widget.
TextStyle letterStyle()
{
    TextStyle style = ThemeHelpers::bodyMedium();
    style.font.setWeight(QFont::Medium);
    style.height = 1.0;
    return style;
}

// A picture drawn as a silhouette in one colour (its shape kept, its colours replaced).
class TintedPicture final : public QWidget {
public:
    TintedPicture(const QImage& picture, const QColor& color, int size, QWidget* parent)
        : QWidget(parent), size_(size)
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TranslucentBackground);
        // Without a picture tinted_ stays null and nothing is painted, but the widget keeps its
        // fixed square, so the row beside it does not shift.
        if (picture.isNull())
            return;
        // Works on a converted copy with an alpha channel, which the next step needs; the caller's
        // picture stays as it was.
        tinted_ = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&tinted_);
        // SourceIn multiplies the fill by the alpha already there: transparent pixels stay
        // transparent, and a half-transparent edge pixel gets the new colour at half strength.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted_.rect(), color);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (tinted_.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, size_, size_), tinted_);
    }

private:
    int size_;
    QImage tinted_;
};

} // namespace

BrandSubline::BrandSubline(bool dark, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), dark_(dark), color_(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor BrandSubline::letterColor() const
{
    QColor color = color_.value_or(dark_ ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onSurface());
    // Scales the colour's own alpha instead of replacing it: a colour given at 0.5 ends at 0.31.
    color.setAlphaF(float(color.alphaF() * 0.62));
    return color;
}

QSize BrandSubline::sizeHint() const
{
    const TextStyle style = letterStyle();
    const QFontMetricsF metrics(style.font);
    // The extra 4 pixels are the 2 pixel insets that paintEvent() leaves on both sides.
    return {int(std::ceil(metrics.horizontalAdvance(kBrandWord))) + 4, int(std::ceil(style.font.pixelSize() * style.height))};
}

void BrandSubline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle style = letterStyle();
    painter.setFont(style.font);
    painter.setPen(letterColor());
    const QFontMetricsF metrics(style.font);
    const int count = int(kBrandWord.size());
    qreal lettersWidth = 0;
    for (const QChar letter : kBrandWord)
        lettersWidth += metrics.horizontalAdvance(letter);
    // Space between: the first letter at the left edge, the last at the right, equal gaps between.
    const qreal inner = width() - 4;
    // At a width of 104 with letters 60 wide in sum, the six letters get (100 - 60) / 5 = 8
    // between them, and the last one ends at 102. The gap turns negative when the widget is
    // narrower than the word, so the letters then overlap. The count test avoids dividing by zero
    // for a single letter.
    const qreal gap = count > 1 ? (inner - lettersWidth) / (count - 1) : 0;
    qreal x = 2;
    for (const QChar letter : kBrandWord) {
        const qreal advance = metrics.horizontalAdvance(letter);
        painter.drawText(QRectF(x, 0, advance, height()), Qt::AlignLeft | Qt::AlignVCenter, QString(letter));
        x += advance + gap;
    }
}

// The subline's width is read from the wordmark once, here; a later change of the wordmark's text
// does not carry over. Without a wordmark the subline stands alone at its own width.
BrandWordmark::BrandWordmark(QWidget* wordmark, bool dark, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    subline_ = new BrandSubline(dark, color, this);
    if (wordmark) {
        column->addWidget(wordmark);
        // As wide as the wordmark, however long the brand word is.
        subline_->setFixedWidth(wordmark->sizeHint().width());
    }
    column->addWidget(subline_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TitleLogo::TitleLogo(bool dark, QWidget* parent)
    : QWidget(parent), logoColor_(dark ? ThemeHelpers::primaryColor() : ThemeHelpers::onPrimary())
{
    auto* rowBox = new QWidget;
    auto* row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This stretch and the one at the end share the spare width equally, which keeps logo and
    // wordmark together in the middle.
    row->addStretch();
    row->addWidget(logo_ = new TintedPicture(assetPicture(kLogoAsset), logoColor_, kLogoSize, rowBox));
    row->addSpacing(8);
    row->addWidget(new BrandWordmark(new TextTitleLarge(kProductName, {.dark = dark}), dark, std::nullopt, rowBox));
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaddingM(rowBox));
}
