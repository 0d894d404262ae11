/*
 * Works out and paints the layer behind one calendar day: where each therapist column is open for
 * appointments, absences, meetings, column labels, and the ghosts of slots being hovered, created
 * or moved. Working hours and absences become minute windows, dayColumns gathers them with those
 * of the neighbouring days, and slot_geometry turns them into areas and fillets for paint. The
 * code keeps no state of its own; everything comes from GhostDayInput, whose holiday flags must be
 * set, for example by markHolidays, before windows are computed. Minutes turn into pixels through
 * startHour and minuteHeight.
 */
#include "app/ui/office/screens/calendar/ghost_calendar_detector.h"

#include "app/data/services/appointmentfinder/holiday_service.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/data/entities/therapist_colors.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/calendar/blocker_stripes_painter.h"

using namespace Qt::StringLiterals;

namespace {

// One radius serves areas, fillets, absences, meetings and ghosts. The fillets continue the
// rounded areas, so the two have to keep the same value.
constexpr double kRadius = 16;

// In roster mode the periods come from the date itself and the holiday flag plays no part. In the
// other modes the weekly hours apply, looked up under the weekday that effectiveWeekday gives for
// the date and the holiday flag.
QList<MinuteWindow> workingWindows(const TherapistWithDetails& therapist, const DateTime& date, bool isHoliday, SchedulingMode mode)
{
    QList<MinuteWindow> windows;
    if (mode == SchedulingMode::roster) {
        for (const TimeRange& range : availabilityPeriodsForDate(therapist, date, mode))
            windows.append({range.start.minutesSinceMidnight(), range.end.minutesSinceMidnight()});
    } else {
        for (const TherapistWorkingHour& hour :
             workingHoursForWeekday(therapist, date, slot_geometry::effectiveWeekday(date, isHoliday)))
            windows.append({hour.startTime.minutesSinceMidnight(), hour.endTime.minutesSinceMidnight()});
    }
    // Windows without a positive length are dropped before the geometry sees them: 08:00 to 08:00
    // goes, and so does 22:00 to 06:00, which is 1320 to 360. The rest is put in order of start.
    windows.removeIf([](const MinuteWindow& w) { return w.end <= w.start; });
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return windows;
}

QList<MinuteWindow> absenceWindows(const TherapistWithDetails& therapist, const DateTime& date)
{
    QList<MinuteWindow> cuts;
    for (const auto& [start, end] : absenceWindowsOnDate(therapist, date))
        cuts.append({start, end});
    return cuts;
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// Converts points to pixels at 4/3 and cuts off the fraction: 11 points give 14 px and 9 points
// give 12. Setting pixels keeps the size independent of the screen's resolution setting.
QFont labelFont(int weight, double points = 11)
{
    QFont f = ThemeHelpers::bodySmall().font;
    f.setPixelSize(int(points * 4 / 3));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A rounded rectangle with its own radius per corner.
QPainterPath cornerPath(const QRectF& r, double tl, double tr, double bl, double br)
{
    // The outline runs clockwise from the top left. Each side stops short by the next corner's
    // radius, and the arc closes the gap. A radius of 0 skips the arc and leaves a square corner.
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

// A single line is cut with an ellipsis to the rectangle's width. Any higher line count merely
// turns on word wrap; it neither limits the number of lines nor shortens the text.
void centredText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color, int lines = 1)
{
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF fm(font);
    QString shown = text;
    if (lines <= 1)
        shown = fm.elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, int(Qt::AlignCenter) | (lines > 1 ? int(Qt::TextWordWrap) : 0), shown);
}

} // namespace

// The working windows with the day's absences taken out. dayColumns uses it for the day's own
// columns and also for the adjoining columns of the days before and after.
QList<MinuteWindow> GhostCalendarDetector::availableWindows(const TherapistWithDetails& therapist, const DateTime& date,
                                                            bool isHoliday, SchedulingMode mode)
{
    return slot_geometry::subtractWindows(workingWindows(therapist, date, isHoliday, mode), absenceWindows(therapist, date));
}

QList<SlotAbsenceBlock> GhostCalendarDetector::absenceBlocksOf(const TherapistWithDetails& therapist, const DateTime& date,
                                                               bool isHoliday, SchedulingMode mode)
{
    QList<SlotAbsenceBlock> absences;
    for (const AbsenceWindow& w : absenceWindowsWithReasonOnDate(therapist, date))
        absences.append({w.startMinute, w.endMinute, w.reason});
    // The blocks are worked out against the full working windows. The available ones would not do,
    // because the absences have already been cut out of them.
    return slot_geometry::absenceBlocks(workingWindows(therapist, date, isHoliday, mode), absences);
}

// The neighbouring days need their own flags, because dayColumns also computes windows for the day
// before and the day after, each with its own holiday rule.
void GhostCalendarDetector::markHolidays(GhostDayInput& input, HolidayService& holidays,
                                         const std::optional<QString>& officeZip)
{
    input.isHoliday = holidays.isHoliday(input.date, officeZip);
    input.previousDayHoliday = holidays.isHoliday(input.date.addCalendarDays(-1), officeZip);
    input.nextDayHoliday = holidays.isHoliday(input.date.addCalendarDays(1), officeZip);
}

// Every column gets an entry, an empty list for one without a therapist, so that an index into
// available means the same column as in input.columns.
SlotDayColumns GhostCalendarDetector::dayColumns(const GhostDayInput& input)
{
    SlotDayColumns day;
    for (const TherapistWithDetails* t : input.columns)
        day.available.append(t ? availableWindows(*t, input.date, input.isHoliday, input.mode) : QList<MinuteWindow>{});
    const DateTime previous = input.date.addCalendarDays(-1);
    const DateTime next = input.date.addCalendarDays(1);
    // A missing neighbour leaves its windows empty, so the geometry sees nothing adjoining on that
    // side.
    if (input.previousDayLast)
        day.previousDayLast = availableWindows(*input.previousDayLast, previous, input.previousDayHoliday, input.mode);
    if (input.nextDayFirst)
        day.nextDayFirst = availableWindows(*input.nextDayFirst, next, input.nextDayHoliday, input.mode);
    // The week's outer edges: weekday 1 on the left, and on the right 7 with the weekend shown or
    // 5 without. A Friday is therefore outermost only while the weekend is hidden.
    day.outerLeft = input.date.weekday() == 1;
    day.outerRight = input.date.weekday() == (input.showWeekend ? 7 : 5);
    return day;
}

// Returns one entry per column, with no value where the label must stay away. A day with fewer
// than two columns needs no labels to tell them apart, so its entries are all empty.
QList<std::optional<QString>> GhostCalendarDetector::therapistLabels(const GhostDayInput& input)
{
    QList<std::optional<QString>> labels;
    const int count = int(input.columns.size());
    if (count < 2)
        return QList<std::optional<QString>>(count);
    const DateTime bandStart = DateTime::local(input.date.year(), input.date.month(), input.date.day(), input.startHour);
    // The band is the strip at the top of the day that a label takes up, expressed in minutes, so
    // its end depends on the zoom in minuteHeight.
    const DateTime bandEnd = bandStart.add(std::chrono::minutes(slot_geometry::labelBandMinutes(input.minuteHeight)));
    for (const TherapistWithDetails* t : input.columns) {
        if (!t) {
            labels.append(std::nullopt);
            continue;
        }
        const qint64 id = t->therapist.id.value_or(-1);
        // An appointment hides the label if it overlaps the band at all; merely touching it
        // doesn't count. With a band from 07:00 to 07:20, one from 06:30 to 07:00 leaves the label
        // and one from 07:10 to 08:00 removes it. Deleted appointments are ignored.
        const bool covered = std::any_of(input.appointments.begin(), input.appointments.end(), [&](const AppointmentPayload& a) {
            return a && !a->appointment.deleted && a->appointment.therapistId == id && a->appointment.start.isBefore(bandEnd)
                && a->appointment.end.isAfter(bandStart);
        });
        if (covered) {
            labels.append(std::nullopt);
            continue;
        }
        const Therapist& th = t->therapist;
        // Up to three columns have room for the full name; from four on the initials are used.
        labels.append(count > 3 ? slot_geometry::initials(th.firstName, th.lastName, th.formattedName())
                                : (th.firstName + u' ' + th.lastName).trimmed());
    }
    return labels;
}

// The order of the steps is the stacking order: open areas, absences, meetings across all columns,
// labels, and the ghosts on top. A day without columns or width returns early, which also avoids
// dividing by zero.
void GhostCalendarDetector::paint(QPainter& p, const QRectF& area, const GhostDayInput& input, const QList<SlotGhost>& ghosts)
{
    const int count = int(input.columns.size());
    if (count == 0 || area.width() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double columnWidth = area.width() / count;
    const double windowStart = input.startHour * 60;
    // Turns a minute of the day into a vertical position and holds it inside the area. With a
    // start at 7 and 2 px per minute, 08:00 is (480 - 420) * 2 = 120 px down, and 06:00 is held at
    // the top.
    const auto y = [&](int minute) { return std::clamp((minute - windowStart) * input.minuteHeight, 0.0, area.height()) + area.top(); };
    const auto colour = [&](int column) {
        const TherapistWithDetails* t = input.columns[std::size_t(column)];
        return t ? therapistColors(t->therapist.color) : QColor(Qt::gray);
    };

    // Available areas with their flat and rounded corners, then the concave fillets.
    const SlotDayColumns day = dayColumns(input);
    for (const SlotArea& a : slot_geometry::availableAreas(day)) {
        const double top = y(a.window.start);
        const double height = y(a.window.end) - top;
        // A window wholly outside the visible hours has both ends held at the same edge and so
        // comes out with no height.
        if (height <= 0)
            continue;
        // A widened side reaches 1 px beyond the column's edge, so that areas meant to join leave
        // no visible seam.
        const double left = area.left() + a.column * columnWidth - (a.widenLeft ? 1 : 0);
        const double right = area.left() + (a.column + 1) * columnWidth + (a.widenRight ? 1 : 0);
        const QRectF r(left, top, right - left, height);
        const auto radius = [](bool flat) { return flat ? 0.0 : kRadius; };
        p.fillPath(cornerPath(r, radius(a.flatTopLeft), radius(a.flatTopRight), radius(a.flatBottomLeft), radius(a.flatBottomRight)),
                   withAlpha(colour(a.column), 30));
    }
    // A fillet is a square in the column's corner next to the window, less a circle around the
    // square's opposite corner. What remains is a small concave wedge where the column's edge
    // meets the start or end of the window. It takes the same colour and alpha as the areas, so
    // both read as one shape.
    for (const SlotFillet& f : slot_geometry::fillets(day)) {
        const double edgeX = area.left() + (f.leftSide ? f.column * columnWidth : (f.column + 1) * columnWidth);
        const double x = f.leftSide ? edgeX : edgeX - kRadius;
        const double yy = f.above ? y(f.window.start) - kRadius : y(f.window.end);
        const QRectF square(x, yy, kRadius, kRadius);
        QPainterPath path;
        path.addRect(square);
        QPainterPath cut;
        const QPointF centre(f.leftSide ? square.right() : square.left(), f.above ? square.top() : square.bottom());
        cut.addEllipse(centre, kRadius, kRadius);
        p.fillPath(path.subtracted(cut), withAlpha(colour(f.column), 30));
    }

    // Absence blocks.
    for (int column = 0; column < count; ++column) {
        const TherapistWithDetails* t = input.columns[std::size_t(column)];
        if (!t)
            continue;
        // Absences span the full column in stripes of the therapist's colour.
        for (const SlotAbsenceBlock& block : absenceBlocksOf(*t, input.date, input.isHoliday, input.mode)) {
            const double top = y(block.start);
            const double height = y(block.end) - top;
            if (height <= 0)
                continue;
            const QRectF r(area.left() + column * columnWidth, top, columnWidth, height);
            BlockerStripesPainter::paint(p, r, withAlpha(colour(column), 45), kRadius);
            // Below 28 px there is no room for readable text, so a short absence shows its stripes
            // alone. At 2 px per minute the text starts at 14 minutes.
            if (height >= 28)
                centredText(p, r.adjusted(4, 2, -4, -2), block.reason.isEmpty() ? u"Abwesend"_s : block.reason, labelFont(600),
                            withAlpha(colour(column), 200));
        }
    }

    // Meeting bands over the whole layer.
    for (const TherapistMeeting& m : slot_geometry::meetingsForDay(input.meetings, input.date)) {
        // Meetings belong to the whole day, so the band crosses all columns with 1 px left free at
        // each side. At 2 px per minute and a start at 8, a meeting from 09:00 to 09:30 begins 120
        // px down and is 60 px high.
        const double top = (m.startTime.minutesSinceMidnight() - windowStart) * input.minuteHeight + area.top();
        const double height = (m.endTime.minutesSinceMidnight() - m.startTime.minutesSinceMidnight()) * input.minuteHeight;
        if (height <= 0)
            continue;
        const QRectF r(area.left() + 1, top, area.width() - 2, height);
        QPainterPath path;
        path.addRoundedRect(r, kRadius, kRadius);
        p.fillPath(path, ThemeHelpers::primaryColor());
        BlockerStripesPainter::paint(p, r, withAlpha(ThemeHelpers::onPrimary(), 35), kRadius);
        centredText(p, r.adjusted(4, 2, -4, -2), m.title.trimmed().isEmpty() ? u"Meeting"_s : m.title.trimmed(), labelFont(600),
                    ThemeHelpers::onPrimary(), 2);
    }

    // Column labels.
    const QList<std::optional<QString>> labels = therapistLabels(input);
    for (int column = 0; column < labels.size(); ++column) {
        if (!labels[column])
            continue;
        const QRectF r(area.left() + column * columnWidth + 4, area.top(), columnWidth - 8, 16);
        QFont f = labelFont(600, 9);
        const QFontMetricsF fm(f);
        const double textWidth = fm.horizontalAdvance(*labels[column]);
        // A name too wide for its column shrinks in proportion instead of being cut: 90 px of text
        // in 60 px of room takes the font from 12 to 8 px. It stops at 6 px.
        if (textWidth > r.width() && textWidth > 0)
            f.setPixelSize(std::max(6, int(f.pixelSize() * r.width() / textWidth)));
        p.setFont(f);
        p.setPen(colour(column));
        p.drawText(r, Qt::AlignCenter, *labels[column]);
    }

    // The painter is restored before the ghosts, because paintGhosts sets up and restores its own
    // state and can also be called alone.
    p.restore();
    paintGhosts(p, area, input, ghosts);
}

// Paints just the ghosts, with the same column width and time scale as paint, so that they line up
// with the layer beneath. Changes to that geometry have to be made in both methods.
void GhostCalendarDetector::paintGhosts(QPainter& p, const QRectF& area, const GhostDayInput& input,
                                        const QList<SlotGhost>& ghosts)
{
    const int count = int(input.columns.size());
    if (count == 0 || area.width() <= 0 || ghosts.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double columnWidth = area.width() / count;
    const double windowStart = input.startHour * 60;
    const auto colour = [&](int column) {
        const TherapistWithDetails* t = input.columns[std::size_t(column)];
        return t ? therapistColors(t->therapist.color) : QColor(Qt::gray);
    };
    // Ghosts, inset 1 px at the layer's outer edges.
    for (const SlotGhost& g : ghosts) {
        // The column indexes input.columns further down, so a ghost outside the present columns
        // must be skipped.
        if (g.column < 0 || g.column >= count)
            continue;
        const int start = g.start.hour() * 60 + g.start.minute();
        // Left and right are insets from the area's two edges. In a 300 px area with three
        // columns, the middle one has 100 on either side, which leaves a ghost 100 px wide.
        double left = g.column * columnWidth;
        double right = area.width() - (g.column + 1) * columnWidth;
        // A parallel ghost takes the right half of its column: in the middle column above, left
        // becomes 150 and the width 50.
        if (g.parallelHalf)
            left += columnWidth / 2;
        // An inset of 0 means the ghost touches the layer's outer edge; 1 px there keeps its
        // outline from being cut off. Inner columns stay as computed.
        if (left == 0)
            left = 1;
        if (right == 0)
            right = 1;
        const double top = (start - windowStart) * input.minuteHeight + area.top();
        const QRectF r(area.left() + left, top, area.width() - left - right, g.durationMinutes * input.minuteHeight);
        // A moved ghost turns grey on a conflict, while the other kinds do so as soon as they
        // carry a reason. Grey ones are also painted a little fainter.
        const bool grey = g.kind == SlotGhost::Kind::move ? g.conflict : g.reason.has_value();
        const QColor base = grey ? QColor(128, 128, 128) : colour(g.column);
        QPainterPath path;
        path.addRoundedRect(r, kRadius, kRadius);
        p.fillPath(path, withAlpha(base, grey ? 25 : 30));
        p.strokePath(path, QPen(withAlpha(base, grey ? 75 : 90), 1.5));
        if (g.kind == SlotGhost::Kind::hover) {
            const TherapistWithDetails* t = input.columns[std::size_t(g.column)];
            // A reason replaces the usual content. Without one the ghost shows a plus sign above
            // the therapist's name, or the plus sign alone in a column without a therapist.
            const QString text = g.reason ? *g.reason : (t ? t->therapist.formattedName() : QString());
            centredText(p, r.adjusted(4, 2, -4, -2), (g.reason ? QString() : u"+\n"_s) + text, labelFont(g.reason ? 500 : 600),
                        withAlpha(base, g.reason ? 200 : 220), 2);
        } else if (g.kind == SlotGhost::Kind::create) {
            const DateTime end = g.start.add(std::chrono::minutes(g.durationMinutes));
            // Hours and minutes are padded to two digits: a start at 09:05 with 45 minutes reads
            // "09:05 – 09:50" with "45 Min." below.
            const QString text = u"%1:%2 – %3:%4\n%5 Min."_s.arg(g.start.hour(), 2, 10, QChar(u'0')).arg(g.start.minute(), 2, 10, QChar(u'0'))
                                     .arg(end.hour(), 2, 10, QChar(u'0')).arg(end.minute(), 2, 10, QChar(u'0')).arg(g.durationMinutes);
            centredText(p, r.adjusted(4, 2, -4, -2), text, labelFont(600), withAlpha(base, grey ? 200 : 220), 2);
        } else if (g.conflict) {
            // A ghost in conflict that is neither hovered nor being created gets a sign instead of
            // text: a circle with a stroke from bottom left to top right, centred on the ghost.
            p.setPen(QPen(withAlpha(base, 100), 2));
            p.drawEllipse(r.center(), 8, 8);
            p.drawLine(r.center() + QPointF(-6, 6), r.center() + QPointF(6, -6));
        }
    }
    p.restore();
}
