/*
 * Draws table rows from cell descriptions and turns pointer input on them into row taps and icon
 * actions. The view fetches the cells of an index, from its columns or from the model, and the
 * delegate lays them out and paints them. Hit testing runs through the same layout, so an icon
 * reacts where it is drawn. Hover state lives in the view, and the delegate reads it while
 * painting. Avatars are requested during painting: a missing one shows initials, loads in the
 * background and has its rows redrawn on arrival.
 */
#include "app/ui/shared/views/table/table_body_row.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>

#include "app/data/services/storage/supabase_image_bytes.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/window_watch.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

namespace {

constexpr int kCellSpacing = TableLayout::kSpacing;
constexpr qreal kRowRadius = 16;

TextStyle cellTextStyle()
{
    return ThemeHelpers::bodyMediumOnPrimaryContainer();
}

// The font must be sized in pixels, since QFont gives -1 as pixel size for a font set in points. A
// 14 pixel font with a height factor of 1.5 gives lines of 21.
qreal lineHeightOf(const TextStyle& style)
{
    return style.font.pixelSize() * style.height;
}

// Crops the picture to a circle of `size` pixels. The source must not be null, because its width
// and height are divisors.
QImage circleImage(const QImage& source, int size)
{
    QImage circle(size, size, QImage::Format_ARGB32_Premultiplied);
    circle.fill(ThemeHelpers::transparent());
    QPainter painter(&circle);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, size, size));
    painter.setClipPath(clip);
    // Covering the circle, centred.
    const qreal scale = std::max(qreal(size) / source.width(), qreal(size) / source.height());
    // The part of the source that fills the square. For a 200 × 100 picture and size 40 the scale
    // is max(0.2, 0.4) = 0.4, so 100 × 100 source pixels are shown, starting at x = 50.
    const QSizeF shown = QSizeF(size, size) / scale;
    painter.drawImage(QRectF(0, 0, size, size), source,
                      QRectF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2,
                             shown.width(), shown.height()));
    return circle;
}

} // namespace

QString resolveInitials(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("??");
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9ÄÖÜäöüß ]+"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QString cleaned = QString(trimmed).replace(other, QStringLiteral(" ")).trimmed();
    const QStringList parts = cleaned.split(spaces, Qt::SkipEmptyParts);
    if (parts.size() >= 2)
        return (parts[0].left(1) + parts[1].left(1)).toUpper();
    // When no word is left the cleaned text is empty too, so both length checks below fail and the
    // question marks are returned.
    const QString single = parts.isEmpty() ? QString(cleaned).remove(u' ') : parts.first();
    if (single.size() >= 2)
        return single.left(2).toUpper();
    if (single.size() == 1)
        return (single + single).toUpper();
    return QStringLiteral("??");
}

TableBodyRow::TableBodyRow(TableBody& body, Options options) : QStyledItemDelegate(&body), body_(body), options_(options)
{
}

QColor TableBodyRow::accentColor() const
{
    return options_.accentColor.value_or(ThemeHelpers::primaryColor());
}

// The cell's own colour wins, then the row's text colour, then the accent.
QColor TableBodyRow::iconColor(const TableBodyColumn& cell) const
{
    if (cell.color)
        return *cell.color;
    if (options_.textColor)
        return *options_.textColor;
    return accentColor();
}

// Same order as for icons, but the last resort is the theme's cell text colour instead of the
// accent.
QColor TableBodyRow::textColor(const TableBodyColumn& cell) const
{
    return cell.color.value_or(options_.textColor.value_or(cellTextStyle().color));
}

// Places the cells that fit the screen width and returns their boxes. A hidden cell takes no space
// but still counts in the numbering: if cell 1 of three is hidden, the boxes carry the cells 0 and
// 2. Callers can therefore index the full cell list with `cell`, and hovered or pressed icons keep
// the same number.
QList<TableBodyRow::CellBox> TableBodyRow::layoutRow(const QRect& rowRect, const QList<TableBodyColumn>& cells,
                                                     int screenWidth) const
{
    const int inset = options_.outerHorizontalPadding + options_.innerHorizontalPadding;
    const QRect content = rowRect.adjusted(inset, 0, -inset, 0);
    QList<TableLayout::Slot> columnSlots;
    QList<int> shown;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (cells[i].minScreenWidth > screenWidth)
            continue;
        columnSlots << TableLayout::slotOf(cells[i]);
        shown << int(i);
    }
    // The spans come back in the order of the slots passed in, with offsets relative to the
    // content's left edge.
    const QList<std::pair<int, int>> spans = TableLayout::spans(columnSlots, content.width());
    QList<CellBox> boxes;
    for (qsizetype k = 0; k < shown.size(); ++k)
        boxes.append({shown[k], QRect(content.left() + spans[k].first, content.top(), spans[k].second, content.height())});
    return boxes;
}

QRect TableBodyRow::iconButtonRect(const QRect& cell)
{
    const int size = TableLayout::kIconButtonWidth;
    // QRect's centre rounds down for even heights, hence the + 1. With a 50 pixel cell at top 0
    // and a 40 pixel button the centre is 24, and 24 - 20 + 1 = 5 leaves 5 pixels above and below.
    return QRect(cell.left() + (cell.width() - size) / 2, cell.center().y() - size / 2 + 1, size, size);
}

QSize TableBodyRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Only the height matters here; painting takes the width from the rectangle the view passes
    // in.
    return {0, body_.rowHeight()};
}

void TableBodyRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QList<TableBodyColumn> cells = body_.cellsAt(index);
    // The row proper is shorter than the item when dividers are on; the rest below it belongs to
    // the divider.
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), kMinRowHeight);
    const bool hovered = body_.hoveredRow() == index.row();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The hover ink promises a tap, so it appears only if a row tap has a handler.
    if (hovered && body_.options().onRowTap) {
        QPainterPath ink;
        ink.addRoundedRect(QRectF(row.adjusted(options_.outerHorizontalPadding, 0, -options_.outerHorizontalPadding, 0)),
                           kRowRadius, kRowRadius);
        painter->fillPath(ink, ThemeHelpers::black(0.04));
    }
    for (const CellBox& box : layoutRow(row, cells, body_.screenWidth())) {
        const bool iconHovered = hovered && body_.hoveredIcon() == box.cell;
        paintCell(*painter, cells[box.cell], box.rect, hovered, iconHovered);
    }
    // The last row gets no line, although its item keeps the divider's height, since the view is
    // told that its items are all the same size.
    if (body_.options().dividers && index.row() + 1 < index.model()->rowCount(index.parent()))
        TableRowDivider::paint(*painter, QRectF(row.left(), row.bottom() + 1, row.width(), TableBody::kDividerHeight),
                               TableRowDivider::colorFor(body_.options().dividerColor));
    painter->restore();
}

// Handles the cell kinds in order of precedence: icon button, spacer, therapist pill, then avatar
// with content and trailing part. A column with a fixed width skips the pill and the avatar.
void TableBodyRow::paintCell(QPainter& painter, const TableBodyColumn& cell, const QRect& box, bool hovered,
                             bool iconHovered) const
{
    if (cell.isIconButton()) {
        // Invisible until the pointer is over the row.
        if (!hovered)
            return;
        const QRect button = iconButtonRect(box);
        const QColor color = iconColor(cell);
        if (iconHovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeHelpers::withAlpha(color, 20));
            painter.drawEllipse(button);
        }
        PracticeIcon::paint(painter, QRectF(button), *cell.buttonSymbol(), kIconSize, color);
        return;
    }
    if (cell.spacer)
        return;
    painter.save();
    // Keeps a pill or custom content wider than its column from running into the next one. Each
    // way out below this point must restore the painter, or the clip would stay on for later
    // cells.
    painter.setClipRect(box);
    QRectF area(box);
    if (!cell.width && cell.therapistColumn) {
        if (cell.therapist) {
            const QString name = cell.therapist->formattedName();
            const QSizeF size = StatusPill::paintedSize(name);
            StatusPill::paint(painter, QPointF(area.left(), area.center().y() - size.height() / 2), name,
                              cell.therapist->getColor());
        }
        painter.restore();
        return;
    }
    if (!cell.width && cell.avatar && !cell.custom) {
        paintAvatar(painter, cell, QRectF(area.left(), area.center().y() - kAvatarSize / 2.0, kAvatarSize, kAvatarSize));
        area.setLeft(area.left() + kAvatarSize + kAvatarGap);
    }
    // Space for the trailing part is set aside first, so long text cannot push it out. In a 200
    // pixel area a 30 pixel part reserves 38 and leaves 162 for the content; if the text is only
    // 100 wide, the part follows it at 108.
    const qreal trailingWidth = cell.trailing ? cell.trailing->paintedWidth() + 8 : 0;
    QRectF contentArea = area;
    contentArea.setRight(std::max(area.left(), area.right() - trailingWidth));
    const qreal end = paintContent(painter, cell, contentArea, hovered);
    if (cell.trailing)
        cell.trailing->paintIn(painter, QRectF(end + 8, area.top(), cell.trailing->paintedWidth(), area.height()), hovered);
    painter.restore();
}

// Paints custom content or text and returns the right edge of what was drawn, which the caller
// uses to place the trailing part.
qreal TableBodyRow::paintContent(QPainter& painter, const TableBodyColumn& cell, const QRectF& area, bool hovered) const
{
    if (cell.custom) {
        const qreal width = std::min(area.width(), cell.custom->paintedWidth());
        cell.custom->paintIn(painter, QRectF(area.left(), area.top(), width, area.height()), hovered);
        return area.left() + width;
    }
    TextStyle style = cellTextStyle();
    QFont font = style.font;
    font.setStrikeOut(cell.strikeThrough);
    const qreal lineHeight = lineHeightOf(style);
    // Rows have one height: text longer than fits is cut with an ellipsis.
    const int fitting = std::max(1, int(std::floor(area.height() / lineHeight)));
    // The cell's own limit can lower the number of lines but not raise it above what fits: 52
    // pixels at a line height of 20 fit 2 lines, even if the cell allows 3.
    const int lines = std::min(cell.maxLines.value_or(fitting), fitting);
    const int width = std::max(1, int(std::floor(area.width())));
    QStringList shown;
    const QFontMetricsF metrics(font);
    const qreal natural = metrics.horizontalAdvance(cell.text);
    // Text that fits on one line skips the line breaking, which matters because this runs for each
    // visible cell on each repaint.
    if (natural <= width && !cell.text.contains(u'\n'))
        shown << cell.text;
    else
        shown = layoutTextLines(cell.text, font, width, lines, TextOverflow::ellipsis);
    painter.setFont(font);
    painter.setPen(textColor(cell));
    // Centres the block of lines as a whole: two lines of 20 in a 52 pixel area start 6 pixels
    // below its top.
    qreal y = area.center().y() - shown.size() * lineHeight / 2;
    qreal widest = 0;
    for (const QString& line : shown) {
        painter.drawText(QRectF(area.left(), y, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        widest = std::max(widest, metrics.horizontalAdvance(line));
        y += lineHeight;
    }
    return area.left() + std::min(area.width(), std::ceil(widest));
}

void TableBodyRow::paintAvatar(QPainter& painter, const TableBodyColumn& cell, const QRectF& circle) const
{
    // Asking for the picture also starts its loading when needed. Until it is there, or if it
    // fails, the initials below are drawn.
    if (cell.imagePath && !cell.imagePath->isEmpty()) {
        if (const std::optional<QImage> picture = body_.avatarPicture(*cell.imagePath)) {
            painter.drawImage(circle.topLeft(), *picture);
            return;
        }
    }
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.fillPath(clip, accentColor());
    const TextStyle style = ThemeHelpers::bodySmall();
    painter.setFont(style.font);
    painter.setPen(ThemeHelpers::onPrimary());
    painter.drawText(circle, Qt::AlignCenter, resolveInitials(cell.text));
}

TableBody::TableBody(QAbstractItemModel* model, Options options, QWidget* parent)
    : QListView(parent), options_(std::move(options))
{
    // The delegate is a child of the view, which deletes it; setItemDelegate itself takes no
    // ownership.
    delegate_ = new TableBodyRow(*this, options_.row);
    setItemDelegate(delegate_);
    setModel(model);
    // Lets the view measure one row and use it for the others, so sizeHint of the delegate must
    // not vary by index.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar floats over the rows' outer padding, so it takes no width from the columns, which
    // must line up with the header's.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    QPalette transparentBase = palette();
    transparentBase.setColor(QPalette::Base, ThemeHelpers::transparent());
    setPalette(transparentBase);
    // The paddings lie outside the viewport, so the rows do not scroll through them and viewport
    // coordinates start below the top one.
    setViewportMargins(0, options_.topPadding, 0, options_.bottomPadding);

    overlayBar_ = new QScrollBar(Qt::Vertical, this);
    overlayBar_->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: %1; width: 6px; margin: 0; }"
                                              "QScrollBar::handle:vertical { background: %2; border-radius: 3px;"
                                              " min-height: 24px; }"
                                              "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                              "QScrollBar::add-page, QScrollBar::sub-page { background: %1; }")
                                   .arg(ThemeHelpers::transparent().name(QColor::HexArgb),
                                        ThemeHelpers::white(0.35).name(QColor::HexArgb)));
    // The hidden built-in bar still holds range and position. The overlay mirrors both and passes
    // its own moves back.
    QScrollBar* inner = verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, overlayBar_, [this](int minimum, int maximum) {
        overlayBar_->setRange(minimum, maximum);
        overlayBar_->setPageStep(verticalScrollBar()->pageStep());
        overlayBar_->setVisible(maximum > minimum);
    });
    connect(inner, &QScrollBar::valueChanged, overlayBar_, &QScrollBar::setValue);
    // Connecting both directions does not loop, because a scroll bar emits valueChanged only when
    // its value really changes.
    connect(overlayBar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    overlayBar_->hide();

    iconTooltip_ = new TooltipDefault(nullptr, QString(), {.radius = 24}, Scheduler::system(), viewport());
    // The bubble's anchor lies over the icon; without this it would take the moves and clicks
    // meant for the viewport.
    iconTooltip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    iconTooltip_->hide();

    if (model) {
        // The preferred height depends on the number of rows, so the layout around the view must
        // be told when that changes.
        const auto geometryChanged = [this] { updateGeometry(); };
        connect(model, &QAbstractItemModel::modelReset, this, geometryChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, geometryChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, geometryChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, geometryChanged);
    }
}

TableBody::~TableBody() = default;

int TableBody::rowHeight() const
{
    return TableBodyRow::kMinRowHeight + (options_.dividers ? kDividerHeight : 0);
}

int TableBody::screenWidth() const
{
    return TableLayout::screenWidthOf(this);
}

QList<TableBodyColumn> TableBody::cellsOf(const QModelIndex& index)
{
    // Data that is absent or of another type gives an empty list, and the row is painted without
    // cells.
    return index.data(TableRoles::cells).value<QList<TableBodyColumn>>();
}

void TableBody::setColumns(TableColumns columns)
{
    columns_ = std::move(columns);
    // A repaint is enough: columns affect neither the number of rows nor their height.
    viewport()->update();
}

// With columns set, the cells are built anew on each call. Painting, pointer moves and clicks all
// come through here, so producing a cell has to stay cheap.
QList<TableBodyColumn> TableBody::cellsAt(const QModelIndex& index) const
{
    if (columns_.isEmpty())
        return cellsOf(index);
    QList<TableBodyColumn> cells;
    cells.reserve(columns_.size());
    for (const TableColumn& column : columns_)
        cells << column.cellAt(index);
    return cells;
}

// Leaves out the divider below the row, so a pointer on the divider is over no row and a click
// there does nothing.
QRect TableBody::rowRect(const QModelIndex& index) const
{
    const QRect rect = visualRect(index);
    return QRect(rect.left(), rect.top(), viewport()->width(), TableBodyRow::kMinRowHeight);
}

// Returns the position in the full cell list of the icon button under the point, which is in
// viewport coordinates. Only the button square counts, not the rest of its cell.
std::optional<int> TableBody::iconAt(const QModelIndex& index, const QPoint& point) const
{
    if (!index.isValid())
        return std::nullopt;
    const QList<TableBodyColumn> cells = cellsAt(index);
    for (const TableBodyRow::CellBox& box : delegate_->layoutRow(rowRect(index), cells, screenWidth())) {
        if (cells[box.cell].isIconButton() && TableBodyRow::iconButtonRect(box.rect).contains(point))
            return box.cell;
    }
    return std::nullopt;
}

QSize TableBody::sizeHint() const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // The full height of all rows: paddings of 66 and 8 with three rows of 60 ask for 254.
    return {QListView::sizeHint().width(), options_.topPadding + options_.bottomPadding + rows * rowHeight()};
}

QSize TableBody::minimumSizeHint() const
{
    // Lets a surrounding layout make the view shorter than its rows; the rest is reached by
    // scrolling.
    return {0, 0};
}

// Looks for the round picture in the decoded ones, then in the store, and otherwise starts a load
// and returns nothing. It is called while painting, so it must not wait; paths known to have
// failed are turned away before the store is asked.
std::optional<QImage> TableBody::avatarPicture(const QString& path) const
{
    if (const QImage* decoded = avatars_.object(path))
        return *decoded;
    if (failedAvatars_.contains(path))
        return std::nullopt;
    SupabaseImageBytes& store = options_.store ? *options_.store : SupabaseImageBytes::shared();
    if (const std::optional<QByteArray> bytes = store.sync(path)) {
        const QImage image = QImage::fromData(*bytes);
        if (image.isNull()) {
            failedAvatars_.insert(path);
            return std::nullopt;
        }
        auto* circle = new QImage(circleImage(image, TableBodyRow::kAvatarSize));
        // Copied before the insert, since the cache owns the object from then on and may delete it
        // at once. QImage shares its pixels, so the copy is cheap.
        const QImage copy = *circle;
        avatars_.insert(path, circle);
        return copy;
    }
    if (!loadingAvatars_.contains(path)) {
        // Noted before the load starts. Repaints ask again and must not start a second one, and a
        // load that finishes at once must find the entry in order to remove it.
        loadingAvatars_.insert(path);
        detach(awaitAvatar(const_cast<TableBody*>(this), path, store.load(path)));
    }
    return std::nullopt;
}

// Arguments are taken by value so that they live as long as the coroutine. The view may be
// destroyed while the load runs; the guarded pointer is then null and the result is dropped.
QCoro::Task<void> TableBody::awaitAvatar(QPointer<TableBody> self, QString path, QCoro::Task<QByteArray> load)
{
    const Outcome<QByteArray> outcome = co_await outcomeOf(std::move(load));
    if (self)
        self->avatarLoaded(path, outcome);
}

// Stores no picture itself: it repaints the rows concerned, and painting then fetches the bytes
// from the store and decodes them. A failed or empty result is remembered, so the initials stay.
void TableBody::avatarLoaded(const QString& path, const Outcome<QByteArray>& outcome)
{
    loadingAvatars_.remove(path);
    if (outcome.error || !outcome.value || outcome.value->isEmpty()) {
        failedAvatars_.insert(path);
        return;
    }
    // Only the rows that show this picture are drawn again.
    if (!model())
        return;
    // This is -1 when no row lies at the top left corner, and the loop then starts at row 0. It
    // ends at the first row below the viewport, so a long table is not walked through.
    const int first = indexAt(QPoint(0, 0)).row();
    const int rows = model()->rowCount(rootIndex());
    for (int row = std::max(0, first); row < rows; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect rect = visualRect(index);
        if (rect.top() > viewport()->height())
            break;
        for (const TableBodyColumn& cell : cellsAt(index)) {
            if (cell.avatar && cell.imagePath == path) {
                viewport()->update(rect);
                break;
            }
        }
    }
}

void TableBody::updateRow(std::optional<int> row)
{
    if (!row || !model())
        return;
    viewport()->update(visualRect(model()->index(*row, 0, rootIndex())));
}

// Takes the hovered row and icon, repaints what changed and updates cursor and tooltip. It runs on
// each pointer move, so an unchanged hover costs no repaint.
void TableBody::setHover(std::optional<int> row, std::optional<int> icon)
{
    if (row != hovered_ || icon != hoveredIcon_) {
        const std::optional<int> previous = hovered_;
        hovered_ = row;
        hoveredIcon_ = icon;
        // The old row has to lose its ink and icons and the new one to gain them; Qt merges the
        // two updates when only the icon changed.
        updateRow(previous);
        updateRow(row);
    }
    // An icon gives the hand cursor even in a table whose rows cannot be tapped.
    const bool clickable = icon || (row && options_.onRowTap);
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The tooltip of an action icon, over the icon.
    std::optional<QString> tooltip;
    QRect iconRect;
    if (row && icon && model()) {
        const QModelIndex index = model()->index(*row, 0, rootIndex());
        const QList<TableBodyColumn> cells = cellsAt(index);
        for (const TableBodyRow::CellBox& box : delegate_->layoutRow(rowRect(index), cells, screenWidth())) {
            if (box.cell == *icon) {
                iconRect = TableBodyRow::iconButtonRect(box.rect);
                if (cells[box.cell].actionIcon && cells[box.cell].actionTooltip
                    && !cells[box.cell].actionTooltip->isEmpty())
                    tooltip = cells[box.cell].actionTooltip;
            }
        }
    }
    if (tooltip) {
        // Shown anew only if the text or the place changed, so moving within one icon does not
        // restart the bubble. The place is compared too, since neighbouring rows often carry the
        // same text.
        if (!iconTooltip_->isVisible() || iconTooltip_->message() != *tooltip || iconTooltip_->geometry() != iconRect) {
            iconTooltip_->setMessage(*tooltip);
            iconTooltip_->setGeometry(iconRect);
            iconTooltip_->show();
            iconTooltip_->showTooltip();
        }
    } else if (iconTooltip_->isVisible()) {
        iconTooltip_->hideTooltip();
        iconTooltip_->hide();
    }
}

void TableBody::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    std::optional<int> row;
    // indexAt also finds a row for its divider strip; the check against the row proper excludes
    // that.
    if (index.isValid() && rowRect(index).contains(point))
        row = index.row();
    setHover(row, row ? iconAt(index, point) : std::nullopt);
    event->accept();
}

void TableBody::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    // Pointer moves stop once the pointer has left, so without this the last row would keep its
    // ink, icons and tooltip.
    setHover(std::nullopt, std::nullopt);
}

void TableBody::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // A persistent index follows its row when others are inserted or removed before the release,
    // and becomes invalid if the row itself goes, in which case the release does nothing.
    pressed_ = index.isValid() && rowRect(index).contains(point) ? QPersistentModelIndex(index) : QPersistentModelIndex();
    pressedIcon_ = pressed_.isValid() ? iconAt(index, point) : std::nullopt;
    event->accept();
}

void TableBody::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !pressed_.isValid())
        return;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // Cleared before a handler runs, so one press leads to at most one action.
    const QPersistentModelIndex pressed = std::exchange(pressed_, QPersistentModelIndex());
    if (index != QModelIndex(pressed) || !rowRect(index).contains(point))
        return;
    const std::optional<int> icon = iconAt(index, point);
    // Press and release must agree on the icon, or on there being none. Pressing an icon and
    // letting go over the text of the same row does nothing.
    if (icon != pressedIcon_)
        return;
    // An icon keeps the click to itself: even without a callback it does not fall through to the
    // row tap.
    if (icon) {
        const QList<TableBodyColumn> cells = cellsAt(index);
        if (cells[*icon].iconCallback)
            cells[*icon].iconCallback();
        return;
    }
    if (options_.onRowTap)
        options_.onRowTap(index);
}

// Qt sends a double click in place of the second press. Recording it as a press lets the release
// that follows count as the second tap.
void TableBody::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is two taps, not an edit.
    mousePressEvent(event);
}

void TableBody::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    placeScrollBar();
}

void TableBody::placeScrollBar()
{
    const QRect area = viewport()->geometry();
    // In a viewport 300 wide at x = 0, right() is 299, so the bar covers 293 to 298 and leaves one
    // pixel at the edge. Two pixels stay free above and below.
    overlayBar_->setGeometry(area.right() - 6, area.top() + 2, 6, std::max(0, area.height() - 4));
    // The bar is a sibling of the viewport and would be hidden under the rows if it were not on
    // top.
    overlayBar_->raise();
}

void TableBody::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    // Done on showing, because the view may have been put into another window since it was built.
    watchOwnWindow(this, watchedWindow_);
    placeScrollBar();
}

// Repaints even if the view keeps its own size, as the window's width decides which columns are
// shown. The event is passed on, so the window still handles it.
bool TableBody::eventFilter(QObject* watched, QEvent* event)
{
    // The shown columns follow the window's width.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        viewport()->update();
    return QListView::eventFilter(watched, event);
}

bool TableBody::viewportEvent(QEvent* event)
{
    // Tooltips are the kit's own bubbles; the view's plain ones stay off.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QListView::viewportEvent(event);
}

TableRowDivider::TableRowDivider(std::optional<QColor> color, QWidget* parent) : QWidget(parent), color_(colorFor(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(9);
}

QColor TableRowDivider::colorFor(const std::optional<QColor>& color)
{
    if (color)
        return *color;
    const QColor border = Section::defaultBorderColor();
    // Half the opacity of a section border, rounded down: an alpha of 31 becomes 15.
    return ThemeHelpers::withAlpha(border, border.alpha() / 2);
}

// Shared by the widget and the row delegate, so both draw the same line. It needs an area 9 pixels
// high to be centred: 4 above, 1 for the line, 4 below.
void TableRowDivider::paint(QPainter& painter, const QRectF& area, const QColor& color)
{
    // Inset by 32 on each side: an area 400 wide gets a line of 336. Below 64 the width stays at 0
    // instead of turning negative.
    const QRectF line(area.left() + 32, area.top() + 4, std::max<qreal>(0, area.width() - 64), 1);
    const std::array<qreal, 4> stops = DividerColored::fadeStops(line.width());
    QLinearGradient gradient(line.topLeft(), line.topRight());
    // The outer stops are fully transparent and the inner two carry the full colour, so the line
    // fades out towards both ends.
    gradient.setColorAt(stops[0], ThemeHelpers::withAlpha(color, 0));
    gradient.setColorAt(stops[1], color);
    gradient.setColorAt(stops[2], color);
    gradient.setColorAt(stops[3], ThemeHelpers::withAlpha(color, 0));
    painter.fillRect(line, gradient);
}

void TableRowDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), color_);
}
