#pragma once

// The day plan as PDF: A4 portrait pages, each with the letterhead, a header with the day and its counts,
// and a time grid with one column per therapist: working time tinted, absences and meetings hatched,
// appointments and blocked slots as coloured tiles with their text. Columns that do not fit one page are
// spread evenly over several. The grid is one canvas: its layers are painted bottom to top, its texts laid
// out with the document's fonts on the same writer.

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/data/documents/day_plan_pdf/day_plan_pdf_data.h"

namespace pdf {
class Document;
}

// The columns of each page for `availableWidth` points of content: one page without columns; as many as
// fit at 74 points each beside the 30-point time axis; otherwise spread evenly, the last page taking the
// rest (7 columns: 4 and 3).
QList<QList<DayPlanColumn>> splitDayPlanColumns(const QList<DayPlanColumn>& columns, double availableWidth);

// One line of a tile's text.
struct DayPlanTileLine {
    QString text;
    double size = 6;
    bool bold = false;
    int maxLines = 1;

    bool operator==(const DayPlanTileLine&) const = default;
};

// What a tile of that height and lane width says: nothing below 10.5 points, the short title alone below 19,
// then the title (the short one in lanes under 62 points) and the start time, from 32 points the bigger
// title on up to two lines and the time range, from 50 the treatments, from 62 the line of room, home visit
// and status.
QList<DayPlanTileLine> dayPlanTileLines(const DayPlanEntry& entry, double boxHeight, double laneWidth);

class DayPlanPdfRenderer {
public:
    // The document's bytes. Throws StateError when a bundled face cannot be registered.
    QByteArray buildPdf(const DayPlanPdfData& data) const;
    // One fixed page per page of columns.
    std::unique_ptr<pdf::Document> buildDocument(const DayPlanPdfData& data) const;
};
