/*
 * Sorts the lines by top, then walks them once, collecting rows in the output and sorting each by
 * left when the next row begins.
 */
#include "runner/text_recognition/reading_order.h"

#include <algorithm>
#include <cmath>

QList<RecognizedLine> inReadingOrder(QList<RecognizedLine> lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const RecognizedLine& a, const RecognizedLine& b) { return a.top < b.top; });

    QList<RecognizedLine> ordered;
    ordered.reserve(lines.size());
    qsizetype rowStart = 0;
    double referenceTop = 0;
    double referenceHeight = 0;
    const auto sortRow = [&ordered](qsizetype from) {
        std::stable_sort(ordered.begin() + from, ordered.end(),
                         [](const RecognizedLine& a, const RecognizedLine& b) { return a.left < b.left; });
    };
    for (const RecognizedLine& line : lines) {
        // With a reference at top 0.10 and height 0.04, a line at 0.115 joins if 0.04 high (limit
        // 0.02), not if 0.02 high (limit 0.01).
        const bool joins = !ordered.isEmpty()
                           && std::abs(line.top - referenceTop) < std::min(referenceHeight, line.height) / 2;
        if (!joins) {
            sortRow(rowStart);
            rowStart = ordered.size();
            referenceTop = line.top;
            referenceHeight = line.height;
        }
        ordered.append(line);
    }
    // No further line closes the last row.
    sortRow(rowStart);
    return ordered;
}
