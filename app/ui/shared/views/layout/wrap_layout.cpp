/*
 * Breaks layout items into centred rows by their size hints. One pass, arrange, serves both needs:
 * heightForWidth runs it without moving anything, and setGeometry runs it to place the items. As
 * they share the row breaking, the height asked for matches the rows placed at the same width.
 */
#include "app/ui/shared/views/layout/wrap_layout.h"

#include <algorithm>

#include <QWidget>

WrapLayout::WrapLayout(QWidget* parent, int spacing, int runSpacing)
    : QLayout(parent), spacing_(spacing), runSpacing_(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    // A layout owns its items; takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* WrapLayout::itemAt(int index) const
{
    // Qt walks a layout until it gets null, so an index past the end is a normal call.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WrapLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::sizeHint() const
{
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        const QSize size = item->sizeHint();
        width += size.width() + (width > 0 ? spacing_ : 0);
        height = std::max(height, size.height());
    }
    return {width, height};
}

QSize WrapLayout::minimumSize() const
{
    // The widest and the highest minimum among the items, as each may stand in a row alone.
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void WrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const
{
    // Rows first, then each row placed centred.
    QList<QList<QLayoutItem*>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem* item : items_) {
        const int width = item->sizeHint().width();
        // A row's first item is taken even when too wide. With items of 100, spacing 8 and 210 to
        // fill, two make 208; the third would need 316 and starts a new row.
        if (!rows.last().isEmpty() && rowWidth + spacing_ + width > rect.width()) {
            rows.append(QList<QLayoutItem*>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : spacing_) + width;
        rows.last().append(item);
    }
    int y = rect.top();
    for (const QList<QLayoutItem*>& row : rows) {
        int width = 0;
        int height = 0;
        for (const QLayoutItem* item : row) {
            width += item->sizeHint().width() + (width > 0 ? spacing_ : 0);
            height = std::max(height, item->sizeHint().height());
        }
        // A row wider than the rectangle starts at its left edge.
        int x = rect.left() + std::max(0, (rect.width() - width) / 2);
        for (QLayoutItem* item : row) {
            const QSize size = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
            x += size.width() + spacing_;
        }
        y += height + runSpacing_;
    }
    // Takes off the spacing added after the last row: two rows of 30 with 8 between give 68.
    return y - rect.top() - (rows.isEmpty() ? 0 : runSpacing_);
}
