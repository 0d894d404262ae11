/*
 * Builds a bubble from a painted card and, except for the centred side, a triangular pointer, and
 * keeps itself at exactly the size they need. The constructor fills the card, fixes its height for
 * the allowed width, then lines up card and pointer in a row or a column. The side says where the
 * bubble sits, so the pointer goes on the opposite edge, facing the target. It is settled at
 * construction: another side needs a new bubble. The button only runs the supplied callback;
 * hiding or deleting the bubble is left to its owner.
 */
#include "app/ui/shared/views/hints/hint_bubble.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr int kCardRadius = 14;

// Paints its own rounded background; the corners outside the path are left unpainted, so whatever
// lies behind shows through.
class HintBubbleCard final : public QWidget {
public:
    explicit HintBubbleCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        painter.fillPath(path, ThemeHelpers::primaryColor());
    }
};

// A filled triangle in the bubble's colour whose tip points at the target.
class HintBubblePointer final : public QWidget {
public:
    HintBubblePointer(HintBubbleSide side, QWidget* parent = nullptr) : QWidget(parent), side_(side)
    {
        // The fixed size keeps the layout from stretching the triangle.
        setFixedSize(HintBubble::pointerSize(side));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal w = width();
        const qreal h = height();
        QPolygonF triangle;
        // The first two points form the base on the card's edge, the third is the tip. For
        // rightOfTarget the box is 10 × 18: the base runs down x = 10 and the tip is at (0, 9),
        // pointing left to the target.
        switch (side_) {
        case HintBubbleSide::rightOfTarget: triangle << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h / 2); break;
        case HintBubbleSide::leftOfTarget: triangle << QPointF(0, 0) << QPointF(0, h) << QPointF(w, h / 2); break;
        case HintBubbleSide::belowTarget: triangle << QPointF(0, h) << QPointF(w, h) << QPointF(w / 2, 0); break;
        case HintBubbleSide::aboveTarget: triangle << QPointF(0, 0) << QPointF(w, 0) << QPointF(w / 2, h); break;
        // The constructor creates no pointer for the centre; the case keeps the switch complete.
        case HintBubbleSide::centerOfTarget: return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeHelpers::primaryColor());
        painter.drawPolygon(triangle);
    }

private:
    HintBubbleSide side_;
};

} // namespace

// 10 is the distance from base to tip and 18 the length of the base, so the two swap between
// horizontal and vertical sides. HintBubblePointer takes its fixed size from here.
QSize HintBubble::pointerSize(HintBubbleSide side)
{
    switch (side) {
    case HintBubbleSide::rightOfTarget:
    case HintBubbleSide::leftOfTarget: return {10, 18};
    case HintBubbleSide::belowTarget:
    case HintBubbleSide::aboveTarget: return {18, 10};
    case HintBubbleSide::centerOfTarget: break;
    }
    return {0, 0};
}

HintBubble::HintBubble(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Created without a parent; adding it to the arrangement below makes the bubble its owner. The
    // same goes for the pointer.
    card_ = new HintBubbleCard;
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setColor(ThemeHelpers::black(0.25));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(16);
    card_->setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new PracticeIcon(options_.icon, 20, ThemeHelpers::onPrimary()), 0, Qt::AlignTop);
    titleRow->addWidget(new TextTitleSmall(options_.title, {.color = ThemeHelpers::onPrimary()}, 700), 1);
    column->addLayout(titleRow);
    column->addSpacing(8);
    column->addWidget(new TextBodyMedium(options_.message, {.color = ThemeHelpers::white(0.9)}));
    column->addSpacing(16);
    KitButtonStyle style;
    style.background = ThemeHelpers::transparent();
    style.foreground = ThemeHelpers::onPrimary();
    style.hoverOverlay = ThemeHelpers::white(0.08);
    style.pressedOverlay = ThemeHelpers::white(0.16);
    style.padding = QMargins(12, 0, 12, 0);
    style.textStyle = ThemeHelpers::titleSmall();
    // The click handler holds its own copy of the callback and does not capture the bubble. With
    // an empty callback a click does nothing.
    const auto dismiss = options_.onDismiss;
    button_ = new KitButton(options_.buttonLabel, std::nullopt, style, [dismiss] {
        if (dismiss)
            dismiss();
    });
    column->addWidget(button_, 0, Qt::AlignRight);
    // The card is as wide as allowed and as high as its wrapped text needs there.
    card_->setFixedWidth(options_.maxWidth);
    // This must come after all content has been added, because the height is computed from it. At
    // a width of 280 the margins leave 248 for the text to wrap in.
    card_->setFixedHeight(column->hasHeightForWidth() ? column->heightForWidth(options_.maxWidth)
                                                      : column->sizeHint().height());

    const HintBubbleSide side = options_.side;
    // Left and right sides place pointer and card next to each other; the others stack them.
    const bool row = side == HintBubbleSide::rightOfTarget || side == HintBubbleSide::leftOfTarget;
    auto* arrangement = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    arrangement->setContentsMargins(0, 0, 0, 0);
    arrangement->setSpacing(0);
    // Ties the bubble's size to the layout's size hint. With a 280 wide card it is 290 wide beside
    // the target, 280 above, below or centred on it.
    arrangement->setSizeConstraint(QLayout::SetFixedSize);
    auto* pointer = side == HintBubbleSide::centerOfTarget ? nullptr : new HintBubblePointer(side);
    // Right of or below the target, the target lies before the bubble in layout order, so the
    // pointer comes first; otherwise it follows the card.
    const bool pointerFirst = side == HintBubbleSide::rightOfTarget || side == HintBubbleSide::belowTarget;
    if (pointer && pointerFirst)
        arrangement->addWidget(pointer, 0, Qt::AlignCenter);
    arrangement->addWidget(card_);
    if (pointer && !pointerFirst)
        arrangement->addWidget(pointer, 0, Qt::AlignCenter);
}

QRect HintBubble::cardRect() const
{
    // Relative to the bubble, since the card is its direct child, and meaningful once the layout
    // has placed it. For rightOfTarget the card then starts at x = 10, after the pointer.
    return card_->geometry();
}
