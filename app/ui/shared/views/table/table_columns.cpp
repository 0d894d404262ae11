/*
 * Works out how wide each column is and draws the custom content of cells. Header columns and body
 * cells are first reduced to slots by slotOf, and spans then turns a row of slots into left edges
 * and widths. Feeding both kinds through the same spans keeps titles above their cells.
 */
#include "app/ui/shared/views/table/table_columns.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QWidget>

namespace {

constexpr Symbol kDeleteSymbol{0xE92E};
constexpr Symbol kSecondSymbol{0xF097};

} // namespace

qreal TableCellPaint::paintedWidth() const
{
    if (pill)
        return StatusPill::paintedSize(pill->label, pill->options).width();
    return width;
}

void TableCellPaint::paintIn(QPainter& painter, const QRectF& rect, bool hovered) const
{
    // A pill wins over the paint callback. It keeps its own size at the left edge, centred
    // vertically, and ignores hover.
    if (pill) {
        const QSizeF size = StatusPill::paintedSize(pill->label, pill->options);
        StatusPill::paint(painter, QPointF(rect.left(), rect.center().y() - size.height() / 2), pill->label,
                          pill->color, pill->options);
        return;
    }
    if (paint)
        paint(painter, rect, hovered);
}

std::optional<Symbol> TableBodyColumn::buttonSymbol() const
{
    if (actionIcon)
        return actionIcon;
    if (secondIcon)
        return kSecondSymbol;
    if (deleteIcon)
        return kDeleteSymbol;
    return std::nullopt;
}

namespace TableLayout {

int flexFactor(double flex)
{
    return int(std::lround(flex * 100));
}

Slot slotOf(const TableHeaderColumn& column)
{
    if (column.spacer)
        return {kSpacerWidth, 0};
    if (column.width)
        return {qreal(*column.width), 0};
    return {std::nullopt, flexFactor(column.flex)};
}

Slot slotOf(const TableBodyColumn& cell)
{
    // Tested first, so an icon button is 40 wide even when its cell has another width; its title
    // lines up only if the header column also takes 40.
    if (cell.isIconButton())
        return {kIconButtonWidth, 0};
    if (cell.spacer)
        return {kSpacerWidth, 0};
    if (cell.width)
        return {qreal(*cell.width), 0};
    return {std::nullopt, flexFactor(cell.flex)};
}

QList<std::pair<int, int>> spans(const QList<Slot>& columnSlots, int width, int spacing)
{
    QList<std::pair<int, int>> result;
    if (columnSlots.isEmpty())
        return result;
    qreal fixed = spacing * qreal(columnSlots.size() - 1);
    int totalFlex = 0;
    for (const Slot& slot : columnSlots) {
        if (slot.fixedWidth)
            fixed += *slot.fixedWidth;
        else
            totalFlex += std::max(0, slot.flex);
    }
    // For width 400 and slots of fixed 40, flex 100 and flex 200, fixed is 40 + 2 × 8 = 56 and
    // free is 344. The spans are {0, 40}, {48, 115} and {171, 229}. When the fixed part exceeds
    // the width, flex slots shrink to 0 and the fixed ones run past the edge.
    const qreal free = std::max<qreal>(0, width - fixed);
    qreal x = 0;
    for (const Slot& slot : columnSlots) {
        const qreal w = slot.fixedWidth ? *slot.fixedWidth
                                        : (totalFlex > 0 ? free * std::max(0, slot.flex) / totalFlex : 0);
        // Both edges rounded, so neighbours share their edges exactly.
        const int left = int(std::lround(x));
        const int right = int(std::lround(x + w));
        result.append({left, std::max(0, right - left)});
        x += w + spacing;
    }
    return result;
}

int screenWidthOf(const QWidget* widget)
{
    // Without a widget the width is 0, which leaves only columns that ask for no minimum width.
    return widget ? widget->window()->width() : 0;
}

} // namespace TableLayout
