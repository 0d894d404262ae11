/*
 * layoutFor computes a rectangle for each tile and the total height without moving anything;
 * arrange applies that result, while heightForWidth and placement only read it. Changes of width,
 * of the column settings or of a tile's size hint lead back to arrange. Changed settings and hints
 * also call updateGeometry, because the parent has to ask for the height again.
 */
#include "app/ui/shared/views/layout/masonry_grid.h"

#include <algorithm>

#include <QEvent>

MasonryGrid::MasonryGrid(QList<QWidget*> tiles, QWidget* parent) : QWidget(parent), tiles_(std::move(tiles))
{
    for (QWidget* tile : tiles_)
        tile->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MasonryGrid::columnCount(int width)
{
    if (width >= kThreeColumnsFrom)
        return 3;
    return width >= kTwoColumnsFrom ? 2 : 1;
}

void MasonryGrid::setMaxColumns(int columns)
{
    // At least one column is kept, since layoutFor divides by the column count and takes the
    // minimum of a list that long.
    maxColumns_ = std::max(1, columns);
    updateGeometry();
    arrange();
}

void MasonryGrid::setFixedColumns(std::optional<int> columns)
{
    if (fixedColumns_ == columns)
        return;
    fixedColumns_ = columns;
    updateGeometry();
    arrange();
}

// Walks the tiles in order and keeps the running bottom of each column. With two columns and tile
// heights 100, 50 and 30, the first two tiles start at 0 and the third goes under the second at
// 66, so the grid is 100 high.
MasonryGrid::Layout MasonryGrid::layoutFor(int width) const
{
    const int columns = columnsFor(width);
    const int tileWidth = std::max(0, (width - (columns - 1) * kSpacing) / columns);
    QList<int> heights(columns, 0);
    Layout layout;
    for (QWidget* tile : tiles_) {
        // Only a tile hidden on purpose leaves the grid; all tiles count as hidden until the grid shows.
        if (tile->testAttribute(Qt::WA_WState_ExplicitShowHide) && tile->isHidden()) {
            // The empty rectangle keeps rects in step with tiles_ by index; arrange skips it and
            // placement reports -1 for it.
            layout.rects << QRect();
            continue;
        }
        const int column = int(std::min_element(heights.begin(), heights.end()) - heights.begin());
        const int tileHeight = tile->hasHeightForWidth() ? tile->heightForWidth(tileWidth)
                                                           : std::max(tile->sizeHint().height(), tile->minimumHeight());
        // A column of height 0 has nothing in it yet, so its first tile gets no gap above.
        const int top = heights[column] == 0 ? 0 : heights[column] + kSpacing;
        layout.rects << QRect(column * (tileWidth + kSpacing), top, tileWidth, std::max(0, tileHeight));
        heights[column] = top + std::max(0, tileHeight);
    }
    layout.height = *std::max_element(heights.begin(), heights.end());
    return layout;
}

QList<int> MasonryGrid::placement(int width) const
{
    const int columns = columnsFor(width);
    const int tileWidth = std::max(1, (width - (columns - 1) * kSpacing) / columns);
    QList<int> out;
    // Dividing by the column step turns x back into a column: at width 800 with two columns a tile
    // is 392 wide, so x 408 divided by 408 gives column 1.
    for (const QRect& rect : layoutFor(width).rects)
        out << (rect.isNull() ? -1 : rect.x() / (tileWidth + kSpacing));
    return out;
}

int MasonryGrid::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize MasonryGrid::sizeHint() const
{
    // Before the grid has a width, 400 stands in for it, so that the height hint can be computed.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void MasonryGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool MasonryGrid::event(QEvent* event)
{
    // A tile that grows or shrinks moves the tiles under it.
    if (event->type() == QEvent::LayoutRequest) {
        arrange();
        updateGeometry();
    }
    return QWidget::event(event);
}

void MasonryGrid::arrange()
{
    const Layout layout = layoutFor(width());
    for (int i = 0; i < tiles_.size(); ++i) {
        if (!layout.rects[i].isNull())
            tiles_[i]->setGeometry(layout.rects[i]);
    }
    // The minimum height makes the parent leave room for the tallest column even where it does not
    // ask for a height by width.
    if (minimumHeight() != layout.height)
        setMinimumHeight(layout.height);
}
