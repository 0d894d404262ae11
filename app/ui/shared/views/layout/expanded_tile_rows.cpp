/*
 * Tiles are placed by hand, without a QLayout. One routine, arrange, both measures and places:
 * heightForWidth runs it without touching the tiles, and resizeEvent runs it to set their
 * geometry, so the height promised to the parent follows the same row split as the placement.
 */
#include "app/ui/shared/views/layout/expanded_tile_rows.h"

#include <algorithm>
#include <cmath>

namespace {

// Takes the largest of the wanted height and both minimums, so a tile is not cut below its minimum
// when its height for this width is smaller.
int tileHeight(const QWidget* tile, int width)
{
    const int height = tile->hasHeightForWidth() ? tile->heightForWidth(width) : tile->sizeHint().height();
    return std::max({height, tile->minimumSizeHint().height(), tile->minimumHeight()});
}

} // namespace

ExpandedTileRows::ExpandedTileRows(QList<QWidget*> tiles, QWidget* parent) : QWidget(parent), tiles_(std::move(tiles))
{
    for (QWidget* tile : tiles_)
        tile->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<int> ExpandedTileRows::rowSizes(int tileCount, qreal availableWidth)
{
    if (tileCount <= 0)
        return {};
    if (availableWidth >= kTwoRowsBelowWidth || tileCount <= kMaxTilesInOneRow)
        return {tileCount};
    // Rounding up gives the odd tile to the first row: 5 tiles become 3 and 2, 6 become 3 and 3.
    const int first = (tileCount + 1) / 2;
    return {first, tileCount - first};
}

int ExpandedTileRows::arrange(int width, bool place) const
{
    const QList<int> rows = rowSizes(int(tiles_.size()), width);
    int y = 0;
    int index = 0;
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0)
            y += kGap;
        const int count = rows[r];
        // Each row shares the full width among its own tiles, so in a 3 and 2 split the lower
        // tiles are wider.
        const qreal cell = std::max<qreal>(0, (width - kGap * (count - 1)) / qreal(count));
        int rowHeight = 0;
        for (int i = 0; i < count; ++i)
            rowHeight = std::max(rowHeight, tileHeight(tiles_[index + i], int(cell)));
        if (place) {
            for (int i = 0; i < count; ++i) {
                // Both edges are rounded from the exact position, so rounding errors do not add
                // up. At width 600 with 3 tiles the cell is 194.67, giving the spans 0-195,
                // 203-397 and 405-600.
                const int left = int(std::round(i * (cell + kGap)));
                const int right = int(std::round(i * (cell + kGap) + cell));
                QWidget* tile = tiles_[index + i];
                tile->setGeometry(left, y, right - left, tileHeight(tile, right - left));
            }
        }
        index += count;
        y += rowHeight;
    }
    return y;
}

int ExpandedTileRows::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize ExpandedTileRows::sizeHint() const
{
    int width = 0;
    for (const QWidget* tile : tiles_)
        width += tile->sizeHint().width();
    width += kGap * std::max<int>(0, int(tiles_.size()) - 1);
    return {width, heightForWidth(width)};
}

void ExpandedTileRows::resizeEvent(QResizeEvent*)
{
    arrange(width(), true);
}

QWidget* expandedTileRows(QList<QWidget*> tiles, QWidget* parent)
{
    return new ExpandedTileRows(std::move(tiles), parent);
}
