/*
 * Draws a rounded card around a child widget and builds its optional header from the options. The
 * header is built once, in the constructor, with the colours of that moment, while fill, border
 * and radii are worked out from options_ at each paint. Painting and clipping both ask
 * cornerRadii(), so the painted outline and the child's mask agree. That mask depends on the
 * card's size, the child's geometry and the radii, so clipContent() has to run when one of them
 * changes: resizeEvent, the event filter on the child and setRoundBottom see to that.
 */
#include "app/ui/shared/views/sections/section.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// The count after a section's title: white bold digits on a pill of the count colour, at least 20 wide.
class CountBadge final : public QWidget {
public:
    CountBadge(int count, const QColor& color, QWidget* parent) : QWidget(parent), color_(color)
    {
        setObjectName(QStringLiteral("SectionCountBadge"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 6, 0);
        row->addWidget(new TextBodySmall(QString::number(count),
                                         {.textAlign = Qt::AlignHCenter, .maxLines = 1, .color = ThemeHelpers::white()},
                                         700, this),
                       0, Qt::AlignCenter);
        // The height of 20 gives paintEvent a corner radius of 10, so a badge at its minimum width
        // is a circle and longer numbers stretch it into a pill.
        setFixedHeight(20);
        setMinimumWidth(20);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    QColor color_;
};

} // namespace

// The base class is initialised first and reads onTap while the options are still whole; only then
// are they moved into options_, which is why the body uses options_ alone.
Section::Section(QWidget* child, Options options, QWidget* parent)
    : ClickableSurface(options.onTap, parent), options_(std::move(options)), child_(child)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (options_.onTap)
        setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(options_.padding.value_or(QMargins()));
    column->setSpacing(0);
    // Without a title no header is built, so the icon, count, subtitle and trailing widget have no
    // effect then.
    if (options_.title) {
        auto* headerPad = new QWidget(this);
        auto* padLayout = new QVBoxLayout(headerPad);
        padLayout->setContentsMargins(16, 16, 16, 0);
        padLayout->addWidget(header_ = buildHeader());
        column->addWidget(headerPad);
    }
    // The child may be null, which leaves a card with at most a header. The filter is needed
    // because the layout can move or resize the child while the card keeps its own size, and then
    // no resizeEvent comes.
    if (child_) {
        column->addWidget(child_);
        child_->installEventFilter(this);
    }
}

QColor Section::defaultBorderColor()
{
    QColor color = ThemeHelpers::onPrimary();
    color.setAlphaF(0.18f);
    return color;
}

QColor Section::baseColor() const
{
    if (options_.backgroundColor)
        return *options_.backgroundColor;
    return options_.dark ? ThemeHelpers::darkCard() : ThemeHelpers::primaryContainer();
}

// Without frosted the alpha option is ignored. Otherwise an explicit alpha wins, and a background
// colour gives 215 even when dark is set, so the opaque 255 is left to dark cards without one.
QColor Section::cardColor() const
{
    if (!options_.frosted)
        return baseColor();
    // A dark card is opaque: at the design's 150 its light text washed out over a white page.
    const int alpha = options_.alpha.value_or(options_.backgroundColor ? 215 : options_.dark ? 255 : 215);
    return ThemeHelpers::withAlpha(baseColor(), alpha);
}

// With a background colour, dark plays no part: white has luminance 1 and gets the on-container
// colour, black has 0 and gets on-primary. Exactly 0.5 counts as dark.
QColor Section::foregroundColor() const
{
    if (options_.backgroundColor)
        return relativeLuminance(*options_.backgroundColor) > 0.5 ? ThemeHelpers::onPrimaryContainer()
                                                                   : ThemeHelpers::onPrimary();
    return options_.dark ? ThemeHelpers::onPrimary() : ThemeHelpers::onPrimaryContainer();
}

// A right corner needs roundRight besides its top or bottom flag; a left one needs only the
// latter. Level 1 with roundRight off gives 32 on the left and 0 on the right; a level other than
// 1 uses 16.
CornerRadii Section::cornerRadii() const
{
    const qreal r = options_.level == 1 ? 32 : 16;
    return {.topLeft = options_.roundTop ? r : 0,
            .topRight = options_.roundTop && options_.roundRight ? r : 0,
            .bottomRight = options_.roundBottom && options_.roundRight ? r : 0,
            .bottomLeft = options_.roundBottom ? r : 0};
}

QColor Section::borderColor() const
{
    return options_.borderColor.value_or(defaultBorderColor());
}

void Section::setSubtitle(const QString& subtitle)
{
    // The label exists only if the constructor got both a title and a subtitle; otherwise the call
    // changes nothing, options_ included.
    if (!subtitleLabel_ || options_.subtitle == subtitle)
        return;
    options_.subtitle = subtitle;
    subtitleLabel_->setText(subtitle);
}

void Section::setRoundBottom(bool roundBottom)
{
    if (options_.roundBottom == roundBottom)
        return;
    // Set before the two calls below, since clipping and painting read the flag back through
    // cornerRadii().
    options_.roundBottom = roundBottom;
    clipContent();
    update();
}

void Section::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    clipContent();
}

bool Section::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == child_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        clipContent();
    // The event is only watched, not consumed, so the child still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void Section::clipContent()
{
    // A child that was given another parent is left alone: its position no longer refers to this
    // card.
    if (!child_ || child_->parentWidget() != this)
        return;
    const CornerRadii radii = cornerRadii();
    // With four square corners an earlier mask has to be removed, or the child would stay cut to
    // the old outline.
    if (radii.topLeft == 0 && radii.topRight == 0 && radii.bottomRight == 0 && radii.bottomLeft == 0) {
        child_->clearMask();
        return;
    }
    // A mask is in the child's own coordinates, so the card's outline is shifted back by the
    // child's position. For a child at (0, 60) below a header the outline starts at y = -60: radii
    // of 32 end above the child and cut nothing from its top, only from its bottom corners where
    // they reach the card's.
    const QPainterPath outline = roundedRectPath(QRectF(rect()), radii).translated(-QPointF(child_->pos()));
    child_->setMask(QRegion(outline.toFillPolygon().toPolygon()).intersected(QRect(QPoint(0, 0), child_->size())));
}

// Works from the inside out: the title row, put into a column if there is a subtitle, put into a
// line if there is a trailing widget. The result has no parent yet; the layout it is added to in
// the constructor adopts it.
QWidget* Section::buildHeader()
{
    const QColor foreground = foregroundColor();
    // Taken from the resulting colour and not from options_.dark, so a light background colour on
    // a section with dark set also gets the regular title weight and an unfaded subtitle.
    const bool onContainer = foreground == ThemeHelpers::onPrimaryContainer();

    auto* titleRow = new QWidget;
    auto* row = new QHBoxLayout(titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (options_.icon) {
        row->addWidget(new PracticeIcon(*options_.icon, 22, foreground, titleRow));
        row->addSpacing(8);
    }
    // The title's weight follows the card: regular on light cards, medium on dark ones.
    TextStyle titleStyle = ThemeHelpers::titleMedium().withColor(foreground);
    titleStyle.font.setWeight(onContainer ? QFont::Normal : QFont::Medium);
    titleLabel_ = new BaseText(*options_.title, titleStyle, titleStyle, {}, titleRow);
    row->addWidget(titleLabel_);
    if (options_.count && *options_.count > 0) {
        row->addSpacing(8);
        row->addWidget(countBadge_ = new CountBadge(*options_.count, options_.countColor.value_or(ThemeHelpers::error()),
                                                    titleRow));
    }
    row->addStretch(1);

    QWidget* block = titleRow;
    if (options_.subtitle) {
        block = new QWidget;
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(titleRow);
        column->addSpacing(2);
        QColor subtitleColor = foreground;
        if (!onContainer)
            subtitleColor.setAlphaF(0.85f);
        subtitleLabel_ = new TextBodyMedium(*options_.subtitle, {.color = subtitleColor}, {}, block);
        column->addWidget(subtitleLabel_);
    }
    if (!options_.trailing)
        return block;
    auto* full = new QWidget;
    auto* line = new QHBoxLayout(full);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // The stretch gives the block the free width, which keeps the trailing widget at the right
    // edge.
    line->addWidget(block, 1);
    line->addSpacing(8);
    line->addWidget(options_.trailing);
    return full;
}

void Section::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CornerRadii radii = cornerRadii();
    painter.fillPath(roundedRectPath(QRectF(rect()), radii), cardColor());
    if (options_.bordered) {
        painter.setPen(QPen(borderColor(), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen lies half on each side of its path. Half a pixel inwards the whole line falls
        // inside the widget; on the edge itself its outer half would be cut off.
        painter.drawPath(roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radii));
    }
}

