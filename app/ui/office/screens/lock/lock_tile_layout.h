#pragma once

// How the lock screen arranges its tiles for the window's width.

#include <QList>

// 2 columns under 600, 3 under 850, otherwise 4.
int lockColumnsForWidth(int width);
// Width over height of a tile: 0.8 under 480, 1.0 under 600, 0.8 up to 1000, 0.9 above.
double lockTileAspectRatio(int width);
// The tiles per row: as few rows as the columns allow, the tiles spread evenly, the first rows taking one
// more. Empty for no tiles or no columns.
QList<int> lockTileRowCounts(int tiles, int maxColumns);
