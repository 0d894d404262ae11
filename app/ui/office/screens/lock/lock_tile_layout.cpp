/*
 * Holds the width breakpoints and the row split as pure functions, so the grid gets the same
 * arrangement for the same numbers.
 */
#include "app/ui/office/screens/lock/lock_tile_layout.h"

int lockColumnsForWidth(int width)
{
    if (width < 600)
        return 2;
    if (width < 850)
        return 3;
    return 4;
}

double lockTileAspectRatio(int width)
{
    if (width < 480)
        return 0.8;
    if (width < 600)
        return 1.0;
    if (width <= 1000)
        return 0.8;
    return 0.9;
}

QList<int> lockTileRowCounts(int tiles, int maxColumns)
{
    QList<int> rows;
    if (tiles <= 0 || maxColumns <= 0)
        return rows;
    // Rounds up: 7 tiles in 3 columns need 3 rows, filled 3, 2, 2.
    const int count = (tiles + maxColumns - 1) / maxColumns;
    for (int row = 0; row < count; ++row)
        rows.append(tiles / count + (row < tiles % count ? 1 : 0));
    return rows;
}
