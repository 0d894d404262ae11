#pragma once

#include <QList>

#include "runner/text_recognition/recognized_line.h"

// Puts recognised lines in reading order: rows from top to bottom, within a row from left to right.
//
// Lines are sorted by top (stable) and grouped into rows: a line joins the current row when its top is
// closer to the top of the row's first line than half of the smaller of the two heights (strictly);
// otherwise it starts a new row. The first line of a row stays its reference, so a slowly descending
// staircase of lines does not chain into one row. Each row is then sorted by left (stable).
QList<RecognizedLine> inReadingOrder(QList<RecognizedLine> lines);
