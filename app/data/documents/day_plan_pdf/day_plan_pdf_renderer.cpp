/*
 * Turns a day plan into a PDF by splitting its columns into pages, then giving each page a build
 * callback that stacks header, optional note, grid and footer. The grid gets whatever height the
 * other parts leave, so its scale is known only at paint time, when a Grid is made from the final
 * area. All layers take their geometry from that one Grid, which is why tints, hatching, tiles and
 * texts line up. Paint order matters: background and span labels come first, then tiles over them,
 * then the tile texts. Colours are lightened towards white and stay opaque, so a later fill fully
 * hides what lies beneath.
 */
#include "app/data/documents/day_plan_pdf/day_plan_pdf_renderer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <QPainter>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

// The same insets go into contentWidth() and into each page's format. If they differed, columns
// would be split for a width the page does not have.
const pdf::EdgeInsets kPageMargins{32, 26, 32, 32};
constexpr double kTimeAxisWidth = 30;
constexpr double kNameRowHeight = 24;
// Used only to decide how many columns share a page. The width actually drawn comes from Grid and
// is usually larger, because the columns stretch to fill the page.
constexpr double kMinimumColumnWidth = 74;
constexpr double kHeaderGap = 10;
constexpr double kFooterGap = 6;
// Columns narrower than this show the short name in a smaller face.
constexpr double kNarrowColumn = 96;
constexpr double kWideLane = 62;

constexpr QRgb kGreyText = 0xFF757575;
constexpr QRgb kHalfHourLine = 0xFFE0E0E0;
constexpr QRgb kHourLine = 0xFF9E9E9E;

double contentWidth()
{
    return pdf::PageFormat::a4().width() - kPageMargins.horizontal();
}

// Each channel moved toward white by `t` (0 keeps the colour, 1 is white), fully opaque.
QColor mix(const QColor& color, double t)
{
    // Moves a channel by the share `t` of its distance to 1: a channel of 0.2 with t = 0.9 becomes
    // 0.2 + 0.8 * 0.9 = 0.92.
    auto channel = [t](double c) { return c + (1 - c) * t; };
    return QColor::fromRgbF(float(channel(color.redF())), float(channel(color.greenF())), float(channel(color.blueF())));
}

QString hourText(int minute)
{
    // Minutes are dropped, so a label is exact only for a full hour. The modulo turns a window end
    // at midnight, minute 1440, into "00:00" instead of "24:00".
    return QString::asprintf("%02d:00", (minute / 60) % 24);
}

// Vertical extent of a span in grid coordinates, in points from the top of the name row.
struct TileBox {
    double top = 0;
    double height = 0;
};

// The grid of one page: its size, the scale of the window and the columns on it.
struct Grid {
    // Shared and const: every page of the plan reads the same data, while `columns` holds just
    // this page's share.
    std::shared_ptr<const DayPlanPdfData> data;
    QList<DayPlanColumn> columns;
    BrandedPdfFonts fonts;
    double width = 0;
    double height = 0;
    // Points per minute, the factor behind every vertical position and height.
    double scale = 1;
    double gridWidth = 1;
    double columnWidth = 1;

    Grid(std::shared_ptr<const DayPlanPdfData> plan, QList<DayPlanColumn> pageColumns, BrandedPdfFonts faces, QSizeF size)
        : data(std::move(plan)), columns(std::move(pageColumns)), fonts(std::move(faces)), width(size.width()),
          height(size.height())
    {
        // The lower bounds here keep the divisions and sizes positive for an empty window or a
        // tiny area. For a height of 624 and a window of 600 minutes, the scale is (624 - 24) /
        // 600 = 1 point per minute.
        const double minutes = std::max(1, data->windowMinutes());
        scale = std::max(1.0, height - kNameRowHeight) / minutes;
        gridWidth = std::max(1.0, width - kTimeAxisWidth);
        // Without columns the whole grid counts as one column, which avoids dividing by zero.
        columnWidth = columns.isEmpty() ? gridWidth : gridWidth / double(columns.size());
    }

    // Does not clamp, so callers pass minutes inside the window or go through clampBox. With a
    // window from 480 and a scale of 1, minute 540 lies at 60 + 24 = 84.
    double topOf(int minute) const { return (minute - data->windowStart) * scale + kNameRowHeight; }
    // An index equal to the number of columns is valid too and gives the right edge of the grid.
    double columnX(qsizetype index) const { return kTimeAxisWidth + double(index) * columnWidth; }

    // Cuts a span to the window, so nothing is drawn over the name row. In a window of 480 to
    // 1080, a span of 450 to 510 becomes 480 to 510; one of 400 to 450 collapses to 480 to 480 and
    // yields no box. Requires windowStart <= windowEnd, as std::clamp does.
    std::optional<TileBox> clampBox(const DayPlanSpan& span) const
    {
        const int start = std::clamp(span.start, data->windowStart, data->windowEnd);
        const int end = std::clamp(span.end, data->windowStart, data->windowEnd);
        if (end <= start)
            return std::nullopt;
        return TileBox{topOf(start), (end - start) * scale};
    }

    pdf::TextStyle style(const PdfFont& font, double size, const QColor& color) const
    {
        return pdf::TextStyle{.font = font, .size = size, .color = color};
    }
};

// Lays a node out on the painter's device, `width` wide (tight) or up to it, and paints it at `at`.
void place(QPainter& painter, const pdf::NodePtr& node, QPointF at, double width, bool tight,
           double maxHeight = pdf::kInfinity)
{
    // Layout must come before painting and uses the painter's own device, so the text is measured
    // for the surface it is drawn on. A tight width makes the node fill the space, which is what
    // gives centred and right-aligned texts something to align in.
    const pdf::LayoutContext context{painter.device()};
    node->layout(context, pdf::Constraints{tight ? width : 0, width, 0, maxHeight});
    node->paint(painter, at);
}

// Diagonals 5 points apart rising from lower left to upper right, clipped to the rectangle.
void hatch(QPainter& painter, const QRectF& rect, const QColor& color)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // Clip and pen are changed below; restoring them keeps the hatch's clip from cutting off
    // everything painted later. The clip is intersected, so a hatch cannot leave the grid's own
    // clip either.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(QPen(color, 0.6));
    const double x = rect.x();
    const double y = rect.y();
    const double w = rect.width();
    const double h = rect.height();
    // A line runs from x + d at the bottom to x + d + h at the top, so starting at -h is needed to
    // cover the upper left corner. For a rectangle 100 wide and 50 high, d runs from -50 to 145,
    // and the clip removes what sticks out on both sides.
    for (double d = -h; d < w + h; d += 5)
        painter.drawLine(QPointF(x + d, y + h), QPointF(x + d + h, y));
    painter.restore();
}

// Paints from the bottom up: working time, absences, meetings, then the grid lines, which
// therefore stay visible across the tinted and hatched areas. Each span goes through clampBox, and
// those outside the window are skipped.
void paintBackground(QPainter& painter, const Grid& grid)
{
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < grid.columns.size(); ++i) {
        const QColor tint = mix(QColor::fromRgba(grid.columns[i].color), 0.9);
        for (const DayPlanSpan& span : grid.columns[i].workingSpans) {
            if (const auto box = grid.clampBox(span))
                painter.fillRect(QRectF(grid.columnX(i), box->top, grid.columnWidth, box->height), tint);
        }
    }
    // A second pass over the columns, so that the hatching lies on the finished tints: absences
    // usually fall within working time.
    for (qsizetype i = 0; i < grid.columns.size(); ++i) {
        const QColor lines = mix(QColor::fromRgba(grid.columns[i].color), 0.55);
        for (const DayPlanLabeledSpan& absence : grid.columns[i].absences) {
            if (const auto box = grid.clampBox(absence.span))
                hatch(painter, QRectF(grid.columnX(i), box->top, grid.columnWidth, box->height), lines);
        }
    }
    // Meetings belong to no single column and stretch over the full grid width in the office's
    // brand colour. On a page without columns they are left out, as that area carries a message
    // instead.
    if (!grid.columns.isEmpty()) {
        const QColor accent = pdfColorFromHex(grid.data->office.brandColor, kPdfFallbackBrandColor);
        for (const DayPlanLabeledSpan& meeting : grid.data->meetings) {
            const auto box = grid.clampBox(meeting.span);
            if (!box)
                continue;
            const QRectF rect(kTimeAxisWidth, box->top, grid.width - kTimeAxisWidth, box->height);
            painter.fillRect(rect, mix(accent, 0.86));
            hatch(painter, rect, mix(accent, 0.5));
            painter.save();
            painter.setPen(QPen(accent, 0.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
            painter.restore();
        }
    }
    painter.setPen(QPen(QColor::fromRgba(kHalfHourLine), 0.3));
    // Starts half an hour after the window's start and steps by 60, so it never falls on an hour
    // line: a window from 480 gives 510, 570, 630.
    for (int minute = grid.data->windowStart + 30; minute < grid.data->windowEnd; minute += 60) {
        const double y = grid.topOf(minute);
        painter.drawLine(QPointF(kTimeAxisWidth, y), QPointF(grid.width, y));
    }
    // Hour lines start at the grid: in the time axis they would strike through the labels centred on them.
    painter.setPen(QPen(QColor::fromRgba(kHourLine), 0.5));
    // The end is included, which closes the grid at the bottom with a line.
    for (int minute = grid.data->windowStart; minute <= grid.data->windowEnd; minute += 60) {
        const double y = grid.topOf(minute);
        painter.drawLine(QPointF(kTimeAxisWidth, y), QPointF(grid.width, y));
    }
    // Runs one step past the last column to draw the right edge as well: four columns get five
    // lines. It still uses the hour line's pen.
    for (qsizetype c = 0; c <= grid.columns.size(); ++c) {
        const double x = grid.columnX(c);
        painter.drawLine(QPointF(x, kNameRowHeight), QPointF(x, grid.height));
    }
}

// Draws the tiles without their texts; paintGrid adds those in a later pass, so no tile can cover
// a neighbour's text.
void paintTiles(QPainter& painter, const Grid& grid)
{
    for (qsizetype i = 0; i < grid.columns.size(); ++i) {
        const DayPlanColumn& column = grid.columns[i];
        const QColor base = QColor::fromRgba(column.color);
        const QColor dark = QColor::fromRgba(column.darkColor);
        for (const DayPlanEntry& entry : column.entries) {
            const auto box = grid.clampBox(entry.span);
            if (!box)
                continue;
            // Overlapping entries share a column side by side. `lane` counts from 0 and
            // `laneCount` must be at least 1. In a 90-point column with two lanes, each lane is 45
            // wide and lane 1 starts 45 points in; the tile is inset by 0.6 on both sides, leaving
            // 43.8 points and a 1.2-point gap to its neighbour.
            const double laneWidth = grid.columnWidth / entry.laneCount;
            const QRectF tile(grid.columnX(i) + entry.lane * laneWidth + 0.6, box->top, std::max(1.0, laneWidth - 1.2),
                              box->height);
            const bool blocker = entry.kind == DayPlanEntryKind::blocker;
            // The shade tells the kinds apart: blocked slots are palest, past entries come next
            // and current ones are strongest. A blocked slot keeps its shade even when it is past.
            painter.fillRect(tile, mix(base, blocker ? 0.9 : entry.isPast ? 0.82 : 0.68));
            if (blocker)
                hatch(painter, tile, mix(base, 0.6));
            // The strip on the left edge shows the column's colour, paler for past entries. The
            // outline is drawn afterwards so that it stays whole over the strip.
            painter.fillRect(QRectF(tile.x(), tile.y(), 2.6, tile.height()), entry.isPast ? mix(base, 0.4) : base);
            painter.save();
            painter.setPen(QPen(dark, 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(tile);
            painter.restore();
        }
    }
    // The outer frame comes last, so that tiles touching the edge do not paint over it.
    painter.save();
    painter.setPen(QPen(QColor::fromRgba(kGreyText), 0.7));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(kTimeAxisWidth, kNameRowHeight, grid.width - kTimeAxisWidth, grid.height - kNameRowHeight));
    painter.restore();
}

// Wraps the lines chosen by dayPlanTileLines in text nodes. Returns null when the tile is too low
// for any text, and the caller must check for that before placing it.
pdf::NodePtr buildTileLabel(const Grid& grid, const DayPlanColumn& column, const DayPlanEntry& entry, double boxHeight,
                            double laneWidth)
{
    const QList<DayPlanTileLine> lines = dayPlanTileLines(entry, boxHeight, laneWidth);
    if (lines.isEmpty())
        return nullptr;
    const QColor dark = QColor::fromRgba(column.darkColor);
    // Past entries get paler text to match their paler tile.
    const QColor color = entry.isPast ? mix(dark, 0.35) : dark;
    QList<pdf::NodePtr> children;
    for (const DayPlanTileLine& line : lines) {
        children << pdf::text(line.text, grid.style(line.bold ? grid.fonts.bold : grid.fonts.regular, line.size, color),
                              {.maxLines = line.maxLines});
    }
    if (children.size() == 1)
        return children.first();
    return pdf::column(children, {.cross = pdf::CrossAxisAlignment::start, .size = pdf::MainAxisSize::min});
}

// Paints one page's grid in the order its layers overlap. The horizontal text positions repeat the
// column and lane arithmetic of the fills, so a change to one must be made to the other.
void paintGrid(QPainter& painter, const QRectF& area, const Grid& grid)
{
    // The translation comes first, so the clip and all later coordinates count from the grid's own
    // top left corner.
    painter.translate(area.topLeft());
    painter.setClipRect(QRectF(0, 0, grid.width, grid.height), Qt::IntersectClip);
    const DayPlanPdfData& data = *grid.data;

    paintBackground(painter, grid);

    const pdf::TextStyle hourStyle = grid.style(grid.fonts.regular, 7, QColor::fromRgba(kGreyText));
    for (int minute = data.windowStart; minute <= data.windowEnd; minute += 60) {
        const double line = grid.topOf(minute);
        if (line > grid.height)
            break;
        // Lifting by 4.5 centres the label on its line. The upper limit keeps the last label
        // inside the clip: at a height of 624 the closing line lies at 624, and its label moves
        // from 619.5 up to 615. The width of 26 leaves a gap of 4 points before the grid.
        const double top = std::min(std::max(line - 4.5, 15.0), grid.height - 9);
        place(painter, pdf::text(hourText(minute), hourStyle, {.align = pdf::TextAlign::right, .maxLines = 1}),
              QPointF(0, top), 26, true);
    }

    // On A4, five columns are about 100 points wide and show full names; six are about 84 and show
    // short ones.
    const bool narrow = grid.columnWidth < kNarrowColumn;
    for (qsizetype i = 0; i < grid.columns.size(); ++i) {
        const DayPlanColumn& column = grid.columns[i];
        const pdf::TextStyle style = grid.style(grid.fonts.bold, narrow ? 7.5 : 8.5, QColor::fromRgba(column.darkColor));
        place(painter, pdf::text(narrow ? column.shortName : column.name, style, {.align = pdf::TextAlign::center, .maxLines = 1}),
              QPointF(grid.columnX(i) + 3, 6), std::max(1.0, grid.columnWidth - 6), true);
    }

    for (qsizetype i = 0; i < grid.columns.size(); ++i) {
        const DayPlanColumn& column = grid.columns[i];
        const pdf::TextStyle style = grid.style(grid.fonts.regular, 7, QColor::fromRgba(column.darkColor));
        for (const DayPlanLabeledSpan& absence : column.absences) {
            const auto box = grid.clampBox(absence.span);
            // Boxes too low for a line of text stay hatched without a label. For the rest, 9
            // points are taken as the line height when centring: a 30-point box puts its label
            // 10.5 points down.
            if (!box || box->height < 12)
                continue;
            place(painter, pdf::text(absence.label, style, {.align = pdf::TextAlign::center, .maxLines = 1}),
                  QPointF(grid.columnX(i) + 2, box->top + (box->height - 9) / 2), std::max(1.0, grid.columnWidth - 4), true);
        }
    }

    if (!grid.columns.isEmpty()) {
        const pdf::TextStyle style = grid.style(grid.fonts.bold, 7.5, QColor::fromRgba(kPdfTextColor));
        for (const DayPlanLabeledSpan& meeting : data.meetings) {
            const auto box = grid.clampBox(meeting.span);
            if (!box || box->height < 9)
                continue;
            // One label is centred over the whole grid width, with 4 points free on either side,
            // rather than repeated per column.
            place(painter, pdf::text(meeting.label, style, {.align = pdf::TextAlign::center, .maxLines = 1}),
                  QPointF(34, box->top + (box->height - 9) / 2), std::max(1.0, grid.gridWidth - 8), true);
        }
    }

    // From here on the tiles cover the absence and meeting labels where they overlap, so an
    // appointment stays readable during a meeting.
    paintTiles(painter, grid);

    for (qsizetype i = 0; i < grid.columns.size(); ++i) {
        const DayPlanColumn& column = grid.columns[i];
        for (const DayPlanEntry& entry : column.entries) {
            const auto box = grid.clampBox(entry.span);
            if (!box)
                continue;
            const double laneWidth = grid.columnWidth / entry.laneCount;
            const pdf::NodePtr label = buildTileLabel(grid, column, entry, box->height, laneWidth);
            if (!label)
                continue;
            // The 4-point offset clears the coloured strip, which ends 3.2 points into the lane.
            // The width is an upper bound here, so the text keeps its natural size at the left,
            // and the height limit holds it within the tile.
            place(painter, label, QPointF(grid.columnX(i) + entry.lane * laneWidth + 4, box->top + 1.5),
                  std::max(1.0, laneWidth - 6), false, std::max(1.0, box->height - 3));
        }
    }

    if (grid.columns.isEmpty()) {
        place(painter,
              pdf::text(u"Keine Therapeuten ausgewählt."_s, grid.fonts.bodyStyle({.size = 9, .color = QColor::fromRgba(kGreyText)}),
                        {.align = pdf::TextAlign::center}),
              QPointF(kTimeAxisWidth, 38), grid.gridWidth, true);
    }
}

// Builds the top of a page. The counts of appointments and therapists come from the whole plan, so
// they read the same on every page; only the sheet number and the size of `chunk` differ.
pdf::NodePtr buildHeader(const QList<DayPlanColumn>& chunk, const DayPlanPdfData& data, const BrandedPdfFonts& fonts,
                         bool ownStationery, const std::optional<QImage>& logo, int pageCount, int pageIndex)
{
    QList<pdf::NodePtr> header;
    // Offices with their own stationery get neither logo nor sender line, since their paper
    // already carries them.
    if (logo && !ownStationery)
        header << buildBrandedPdfLogoRow(false, logo) << pdf::sizedBox(std::nullopt, 12);

    QList<pdf::NodePtr> title;
    if (!ownStationery)
        title << pdf::text(brandedPdfSenderLine(data.office), fonts.bodyStyle({.size = 9})) << pdf::sizedBox(std::nullopt, 6);
    const DateTime day = data.date.toLocal();
    title << pdf::text(u"Tagesplan"_s, fonts.titleStyle()) << pdf::sizedBox(std::nullopt, 3)
          << pdf::text(DateTimeFormatting::formattedFullWeekday(day) + u", "_s + DateTimeFormatting::formattedDate(day),
                       fonts.bodyStyle({.size = 12, .bold = true}));

    qsizetype allColumns = data.columns.size();
    // With seven columns on two pages, the first reads "1. Blatt (4 von 7)"; a single page shows
    // just "7". `pageIndex` counts from 0.
    const QString therapists = pageCount > 1 ? u"%1. Blatt (%2 von %3)"_s.arg(pageIndex + 1).arg(chunk.size()).arg(allColumns)
                                             : QString::number(allColumns);
    const pdf::NodePtr meta = pdf::sizedBox(
        190, std::nullopt,
        pdf::column({buildBrandedPdfMetaLine(u"Stand:"_s, DateTimeFormatting::formattedDateTime(data.createdAt.toLocal()), fonts),
                     buildBrandedPdfMetaLine(u"Termine:"_s, QString::number(data.appointmentCount()), fonts),
                     buildBrandedPdfMetaLine(u"Therapeuten:"_s, therapists, fonts)},
                    {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min}));
    // The details keep their fixed 190 points, and the title takes the width that remains after
    // the 30-point gap.
    header << pdf::row({pdf::expanded(pdf::column(title, {.cross = pdf::CrossAxisAlignment::start,
                                                          .size = pdf::MainAxisSize::min})),
                        pdf::sizedBox(30, std::nullopt), meta},
                       {.cross = pdf::CrossAxisAlignment::start});
    return pdf::column(header, {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
}

// The calendar's note of the day in a tinted box above the grid; long notes stop after four lines.
pdf::NodePtr buildDayNote(const QString& note, const DayPlanPdfData& data, const BrandedPdfFonts& fonts)
{
    const QColor accent = pdfColorFromHex(data.office.brandColor, kPdfFallbackBrandColor);
    return pdf::box({.padding = pdf::EdgeInsets::symmetric(10, 6), .fill = mix(accent, 0.9), .radius = 6},
                    pdf::richText({pdf::TextSpan{u"Notiz: "_s, fonts.bodyStyle({.size = 9, .bold = true})},
                                   pdf::TextSpan{note}},
                                  fonts.bodyStyle({.size = 9}), {.maxLines = 4}));
}

} // namespace

QList<QList<DayPlanColumn>> splitDayPlanColumns(const QList<DayPlanColumn>& columns, double availableWidth)
{
    // One empty page rather than no pages, so the document still has a sheet with the header and
    // the message that no therapist is selected.
    if (columns.isEmpty())
        return {QList<DayPlanColumn>{}};
    // At least one column per page, even when the width is too small for one. A4 has room for six.
    const qsizetype perPage = std::max<qsizetype>(1, qsizetype(std::floor((availableWidth - kTimeAxisWidth) / kMinimumColumnWidth)));
    if (columns.size() <= perPage)
        return {columns};
    // Both divisions round up. Thirteen columns at six per page need 3 pages, and 13 over 3 gives
    // 5 each: 5, 5 and 3 instead of 6, 6 and 1. `each` never exceeds `perPage`, so the minimum
    // width still holds.
    const qsizetype pages = (columns.size() + perPage - 1) / perPage;
    const qsizetype each = (columns.size() + pages - 1) / pages;
    QList<QList<DayPlanColumn>> chunks;
    for (qsizetype from = 0; from < columns.size(); from += each)
        chunks << columns.mid(from, each);
    return chunks;
}

// Decides on the text from the size alone, without measuring it, so the thresholds and font sizes
// must be changed together. Each step adds to the one before: a 25-point tile has a title and a
// start time, a 55-point one also the treatments.
QList<DayPlanTileLine> dayPlanTileLines(const DayPlanEntry& entry, double boxHeight, double laneWidth)
{
    if (boxHeight < 10.5)
        return {};
    const bool bold = entry.kind == DayPlanEntryKind::appointment;
    if (boxHeight < 19)
        return {DayPlanTileLine{entry.shortTitle, 6.5, bold, 1}};
    const bool tall = boxHeight >= 32;
    // For low tiles the time is cut at the dash, "09:00 – 09:30" becoming "09:00". The separator
    // must match the one in `timeLabel` exactly; otherwise section returns the whole label.
    QList<DayPlanTileLine> lines{
        DayPlanTileLine{laneWidth >= kWideLane ? entry.title : entry.shortTitle, tall ? 7.5 : 7, bold, tall ? 2 : 1},
        DayPlanTileLine{tall ? entry.timeLabel : entry.timeLabel.section(u" – "_s, 0, 0), 6, false, 1},
    };
    if (boxHeight >= 50 && !entry.treatments.isEmpty())
        lines << DayPlanTileLine{entry.treatments, 6, false, 1};
    if (boxHeight >= 62) {
        // Only filled parts are collected, so the joined line has no stray dots, and it is dropped
        // altogether when there are none.
        QStringList parts;
        if (!entry.room.isEmpty())
            parts << entry.room;
        if (entry.isHomeVisit)
            parts << u"Hausbesuch"_s;
        if (!entry.statusLabel.isEmpty())
            parts << entry.statusLabel;
        if (!parts.isEmpty())
            lines << DayPlanTileLine{parts.join(u" · "_s), 6, false, 1};
    }
    return lines;
}

QByteArray DayPlanPdfRenderer::buildPdf(const DayPlanPdfData& data) const
{
    return buildDocument(data)->save();
}

std::unique_ptr<pdf::Document> DayPlanPdfRenderer::buildDocument(const DayPlanPdfData& data) const
{
    const BrandedPdfFonts fonts = BrandedPdfFonts::load();
    const std::optional<QImage> logo = pdfImageFromBytes(data.logoBytes);
    const bool ownStationery = data.office.usesOwnLetterStationery.value_or(false);
    // The page callbacks outlive this call, as they leave with the returned document. They
    // therefore hold a shared copy of the plan instead of a reference to the caller's data.
    const auto shared = std::make_shared<const DayPlanPdfData>(data);
    const QList<QList<DayPlanColumn>> chunks = splitDayPlanColumns(data.columns, contentWidth());

    auto document = std::make_unique<pdf::Document>(pdf::DocumentInfo{.title = u"Tagesplan"_s});
    for (qsizetype index = 0; index < chunks.size(); ++index) {
        const QList<DayPlanColumn> chunk = chunks[index];
        const int pageCount = int(chunks.size());
        document->addPage(pdf::SinglePage{
            .format = {.margins = kPageMargins},
            .build = [shared, chunk, fonts, logo, ownStationery, pageCount, index](const pdf::PageContext& page) {
                const pdf::NodePtr grid = pdf::canvas(std::nullopt, std::nullopt,
                                                      [shared, chunk, fonts](QPainter& painter, const QRectF& area) {
                                                          // The Grid is made here because the area is known
                                                          // only once header, note and footer have taken their
                                                          // height.
                                                          paintGrid(painter, area, Grid(shared, chunk, fonts, area.size()));
                                                      });
                QList<pdf::NodePtr> children{buildHeader(chunk, *shared, fonts, ownStationery, logo, pageCount, int(index)),
                                             pdf::sizedBox(std::nullopt, kHeaderGap)};
                // The note appears on every page and takes its height from the grid, which then
                // draws the same hours at a smaller scale.
                if (!shared->dayNote.isEmpty())
                    children << buildDayNote(shared->dayNote, *shared, fonts) << pdf::sizedBox(std::nullopt, kHeaderGap);
                children << pdf::expanded(grid) << pdf::sizedBox(std::nullopt, kFooterGap)
                         << buildBrandedPdfFooterArea(page, fonts, shared->office);
                return pdf::column(children, {.cross = pdf::CrossAxisAlignment::stretch});
            },
        });
    }
    return document;
}
