/*
 * Places a card on a transparent child widget that covers the window, and turns presses beside the
 * card or Escape into a dismissal. The menu and the anchored list build their rows first, then the
 * surface around them, then the layer; the rows reach the layer through a shared handle that is
 * filled last. Closing has two ways: closeQuietly() drops the dismiss hook, dismiss() runs it.
 * Both hide the layer at once and leave its deletion to the event loop.
 */
#include "app/ui/shared/views/fields/popup_layer.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

PopupLayer::PopupLayer(QWidget* context, QWidget* card, const QRect& cardGeometry, Options options)
    : QWidget(context->window()), card_(card)
{
    setObjectName(QStringLiteral("PopupLayer"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events the layer leaves unhandled would otherwise travel on to the window, its parent.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(options.takesFocus ? Qt::StrongFocus : Qt::NoFocus);
    // The layer is in no layout, so it watches the window for resizes and follows them in
    // eventFilter().
    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    if (card_) {
        // setParent() hides a widget, which is why show() follows. The layer starts at the
        // window's origin, so window coordinates are also the card's coordinates here.
        card_->setParent(this);
        card_->setGeometry(cardGeometry);
        card_->show();
    }
    show();
    raise();
    if (options.takesFocus)
        setFocus(Qt::PopupFocusReason);
}

// Covers the layer being destroyed without a prior close, as when its window goes: the hook still
// runs. After closeQuietly() or dismiss() it is empty, so it can't run twice. closing_ is set
// first so that a hook calling back into either method returns at once.
PopupLayer::~PopupLayer()
{
    closing_ = true;
    if (auto hook = std::exchange(onDismiss_, {}))
        hook();
}

QList<PopupLayer*> PopupLayer::openLayers(const QWidget* window)
{
    QList<PopupLayer*> layers;
    if (!window)
        return layers;
    // The constructor makes each layer a direct child of the window, so no deeper search is
    // needed. A closed layer stays a child until its deferred deletion and has to be skipped.
    for (PopupLayer* layer : window->findChildren<PopupLayer*>(Qt::FindDirectChildrenOnly)) {
        if (!layer->isClosing())
            layers.append(layer);
    }
    return layers;
}

void PopupLayer::setCardGeometry(const QRect& cardGeometry)
{
    if (card_)
        card_->setGeometry(cardGeometry);
}

void PopupLayer::closeQuietly()
{
    if (closing_)
        return;
    closing_ = true;
    // Emptied here because the destructor runs later and would call whatever is left.
    onDismiss_ = {};
    hide();
    deleteLater();
}

void PopupLayer::dismiss()
{
    if (closing_)
        return;
    // The hook is taken out before closeQuietly() clears it, and runs after it, so it already
    // finds this layer closing and missing from openLayers().
    auto hook = std::exchange(onDismiss_, {});
    closeQuietly();
    if (hook)
        hook();
}

void PopupLayer::paintEvent(QPaintEvent*)
{
    // The layer paints the shadow because a widget can't paint outside its own rectangle. Cards of
    // another type get none.
    const auto* surface = qobject_cast<const PopupSurface*>(card_.data());
    if (!surface || surface->elevation() <= 0 || !surface->isVisible())
        return;
    // A soft shadow under the card, a little below it: rings of falling strength.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int spread = surface->elevation();
    const QRectF card = QRectF(surface->geometry()).translated(0, spread / 3.0);
    // With a spread of 8, the outermost ring has an alpha of 0.075 × 1/9, about 0.008, and the
    // innermost 0.075 × 8/9, about 0.067; the eight rings add up to 0.3.
    for (int ring = spread; ring > 0; --ring) {
        // The rings overlap: the shadow darkens towards the card, to about 30 % black at its edge.
        painter.setBrush(ThemeHelpers::black(0.6 / spread * (1.0 - qreal(ring) / (spread + 1))));
        // The corner is capped at half the card's height, as PopupSurface does when painting, and
        // grows with the ring so that the outlines stay parallel.
        const qreal radius = std::min<qreal>(surface->radius(), card.height() / 2) + ring;
        painter.drawRoundedRect(card.adjusted(-ring, -ring, ring, ring), radius, radius);
    }
}

void PopupLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Presses that the card's children don't handle can arrive here too; the geometry test keeps
    // them from closing the pop-up. Once the card has been deleted, a press anywhere dismisses.
    if (!card_ || !card_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void PopupLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PopupLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

PopupSurface::PopupSurface(QWidget* child, const QColor& color, int radius, int verticalPadding, int elevation,
                           QWidget* parent)
    : QWidget(parent), color_(color), radius_(radius), elevation_(elevation)
{
    setObjectName(QStringLiteral("PopupSurface"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    column->setSpacing(0);
    if (child)
        column->addWidget(child);
}

void PopupSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A radius above half the height is reduced to a full round end: 24 on a surface 40 high
    // becomes 20.
    const qreal r = std::min<qreal>(radius_, height() / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), r, r);
    painter.fillPath(shape, color_);
}

PopupRow::PopupRow(QWidget* content, const QMargins& padding, std::function<void()> onTap, QWidget* parent)
    : ClickableSurface(std::move(onTap), parent)
{
    setObjectName(QStringLiteral("PopupRow"));
    // The list's keys belong to the layer, which moves the highlight; a row takes no focus of its own.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content, 1);
}

void PopupRow::setHighlighted(bool highlighted, const QColor& tint)
{
    highlighted_ = highlighted;
    tint_ = tint;
    update();
}

void PopupRow::tap()
{
    click();
}

void PopupRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The highlight wins over hovering, so a row never shows both tints.
    if (highlighted_)
        painter.fillRect(rect(), tint_);
    else if (isHovered())
        // Darker, not lighter: white on the list's teal has no contrast to spare.
        painter.fillRect(rect(), ThemeHelpers::black(0.12));
}

QWidget* startAligned(QWidget* content)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    layout->addStretch();
    return row;
}

QWidget* popupList(const QList<PopupRow*>& rows, std::optional<int> maxHeight)
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("PopupList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (PopupRow* row : rows)
        column->addWidget(row);
    if (!maxHeight)
        return list;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("PopupScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // setWidget makes the list fill its background; it stands on the pop-up's colour.
    list->setAutoFillBackground(false);
    // Measured after the rows are in. Rows 480 high with a limit of 300 give a scroll area of 300;
    // rows of 200 give 200 and nothing to scroll.
    const int full = list->sizeHint().height();
    scroll->setFixedHeight(std::min(full, *maxHeight));
    return scroll;
}

QRect belowAnchor(const QWidget* anchor, int gap, int height, int minWidth)
{
    const QWidget* window = anchor->window();
    const QPoint topLeft = anchor->mapTo(window, QPoint(0, 0));
    const int width = std::max(anchor->width(), minWidth);
    QRect rect(topLeft.x(), topLeft.y() + anchor->height() + gap, width, height);
    // QRect::right() is the last column inside the rectangle, hence the -1. In a window 400 wide,
    // a card of 160 at x 300 ends at 459 and moves to 240. A card wider than the window starts at
    // 0.
    if (rect.right() > window->width() - 1)
        rect.moveLeft(std::max(0, window->width() - width));
    // The card is moved up just as far as needed and may then cover the anchor: a card 200 high at
    // y 552 in a window of 600 goes to 400.
    if (rect.bottom() > window->height() - 1)
        rect.moveTop(std::max(0, window->height() - height));
    return rect;
}

PopupLayer* showPopupMenu(QWidget* context, QPoint position, const QList<PopupMenuEntry>& entries, const QColor& color)
{
    // The rows are made before their layer exists, so they share a handle that is set at the end.
    // Its QPointer becomes null when the layer is deleted.
    auto layerHandle = std::make_shared<QPointer<PopupLayer>>();
    QList<PopupRow*> rows;
    const TextStyle style = fieldInputStyle().withColor(ThemeHelpers::onPrimary());
    for (const PopupMenuEntry& entry : entries) {
        auto* content = new QWidget;
        content->setFixedHeight(48);
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new PracticeIcon(entry.icon, 24, ThemeHelpers::onPrimary()));
        row->addWidget(new BaseText(entry.text, style, style), 1, Qt::AlignVCenter);
        // closeQuietly() defers the deletion, so the row isn't destroyed in the middle of its own
        // click. The action runs with the menu already hidden, and no dismissal is reported.
        rows.append(new PopupRow(content, QMargins(12, 0, 16, 0), [layerHandle, run = entry.onSelected] {
            if (*layerHandle)
                (*layerHandle)->closeQuietly();
            if (run)
                run();
        }));
    }
    auto* surface = new PopupSurface(popupList(rows, std::nullopt), color, 24, 8, 8);
    const QSize size(std::max(160, surface->sizeHint().width()), surface->sizeHint().height());
    const QWidget* window = context->window();
    QRect rect(position, size);
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. A menu
    // 200 wide asked for at x 700 in a window of 800 moves to 600.
    rect.moveLeft(std::clamp(rect.left(), 0, std::max(0, window->width() - size.width())));
    rect.moveTop(std::clamp(rect.top(), 0, std::max(0, window->height() - size.height())));
    auto* layer = new PopupLayer(context, surface, rect, {});
    *layerHandle = layer;
    return layer;
}

PopupLayer* showAnchoredList(QWidget* anchor, const QList<QWidget*>& rowContents, const AnchoredListStyle& style,
                             std::function<void(int)> onChosen, std::function<void()> onDismiss)
{
    auto layerHandle = std::make_shared<QPointer<PopupLayer>>();
    // One shared copy of the callback serves all rows; each row adds its own index.
    auto chosen = std::make_shared<std::function<void(int)>>(std::move(onChosen));
    QList<PopupRow*> rows;
    for (int i = 0; i < rowContents.size(); ++i) {
        auto* row = new PopupRow(rowContents[i], style.rowPadding, [layerHandle, chosen, i] {
            if (*layerHandle)
                (*layerHandle)->closeQuietly();
            if (*chosen)
                (*chosen)(i);
        });
        row->setMinimumHeight(style.rowMinHeight);
        rows.append(row);
    }
    // style.maxHeight is for the whole card, so the padding above and below comes off first: 300
    // with a padding of 8 leaves 284 for the rows.
    const std::optional<int> listMax =
        style.maxHeight ? std::optional<int>(std::max(0, *style.maxHeight - 2 * style.verticalPadding)) : std::nullopt;
    auto* surface =
        new PopupSurface(popupList(rows, listMax), style.color, style.radius, style.verticalPadding, style.elevation);
    surface->setFixedWidth(std::max(1, anchor->width()));
    const int height = surface->sizeHint().height();
    auto* layer = new PopupLayer(anchor, surface, belowAnchor(anchor, style.gap, height), {});
    // A chosen row closes the layer quietly, which drops this hook, so a caller hears either
    // onChosen or onDismiss, not both.
    layer->setOnDismiss(std::move(onDismiss));
    *layerHandle = layer;
    return layer;
}
