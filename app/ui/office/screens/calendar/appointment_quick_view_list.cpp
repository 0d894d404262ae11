/*
 * Builds one row per sorted appointment of a prescription, lays its items out like wrapping words,
 * and paints everything in a single widget. setValues turns the values into rows_ and then into
 * placed_, and painting and hit testing read both by the same index, so the two vectors must be
 * renewed together. Height depends on width, so the layout routine that places the items also
 * answers the size queries. A tap is a press and a release on the same row, and the release point
 * decides between the status callback and opening.
 */
#include "app/ui/office/screens/calendar/appointment_quick_view_list.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/data/entities/therapist_colors.h"
#include "app/data/services/appointments/quick_view_utils.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kRowPadding = 4;
// Reserved in each row, marked or not, so that the dates line up whichever row is the current one.
constexpr qreal kMarkerSlot = 18;
constexpr qreal kSpacing = 8;
constexpr qreal kRunSpacing = 4;
constexpr qreal kInkRadius = 8;
constexpr char32_t kMarkerGlyph = 0xE55F; // a filled location pin

// Used for measuring as well as painting, so the width reserved for the date fits the bold text of
// the current row.
QFont quickViewRowFont(bool current, bool cancelled)
{
    QFont font = ThemeHelpers::bodyMedium().font;
    if (current)
        font.setWeight(QFont::ExtraBold);
    font.setStrikeOut(cancelled);
    return font;
}

} // namespace

QString AppointmentQuickViewList::summaryLine(const PrescriptionWithDetails& prescription)
{
    return quickViewSummaryLine(prescription);
}

AppointmentWithDetails AppointmentQuickViewList::withDetails(const Appointment& appointment,
                                                             const AppointmentWithDetails& quickView,
                                                             const QList<Therapist>& therapists)
{
    return quickViewWithDetails(appointment, quickView, therapists);
}

// Resolves everything a row shows up front, so painting needs no lookups. The status look is taken
// from the clock here, which means that passing time alone does not change a pill until setValues
// runs again.
std::vector<AppointmentQuickViewList::Row> AppointmentQuickViewList::rowsFor(const Values& values, const Clock& clock)
{
    std::vector<Row> rows;
    for (const Appointment& appointment : quickViewSortedAppointments(values.prescription)) {
        Row row;
        row.appointment = appointment;
        row.when = DateTimeFormatting::formattedDateTime(appointment.start);
        // The first test matters for an appointment without an id: two empty optionals compare
        // equal, so it would otherwise be marked as current when the shown appointment has no id
        // either.
        row.current = appointment.id && appointment.id == values.quickView.appointment.id;
        row.cancelled = appointment.wasCanceled();
        // The first therapist with the matching id wins. Without a match therapistName stays
        // empty, and both the layout and the painting leave that pill out.
        for (const Therapist& therapist : values.therapists) {
            if (therapist.id == appointment.therapistId) {
                row.therapistName = therapist.formattedName();
                row.therapistColor = therapistDarkColors(therapist.color);
                break;
            }
        }
        const AppointmentStatusPill::Look look = AppointmentStatusPill::lookOf(appointment, clock);
        row.statusLabel = look.label;
        row.statusColor = look.color;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The clock is kept by reference and must outlive the widget.
AppointmentQuickViewList::AppointmentQuickViewList(Values values, Callbacks callbacks, const Clock& clock,
                                                   QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), clock_(clock)
{
    // Without tracking, Qt sends move events just while a button is held, and the hover tint would
    // not appear.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setValues(std::move(values));
}

// Rows are built before the layout because the layout measures their texts. Hover and press are
// reset since an old index may now stand for another appointment; a press begun before the change
// therefore opens nothing on release.
void AppointmentQuickViewList::setValues(Values values)
{
    values_ = std::move(values);
    rows_ = rowsFor(values_, clock_);
    hovered_ = -1;
    pressed_ = -1;
    relayout();
}

void AppointmentQuickViewList::relayout()
{
    placed_ = layoutAt(width(), nullptr);
    // New rows can change the height for the same width, so the surrounding layout has to ask for
    // the size again.
    updateGeometry();
    update();
}

// Computes the rectangles for a given width without touching the widget's state, so size queries
// can try widths other than the real one. The total height is written when the pointer is not
// null.
std::vector<AppointmentQuickViewList::Placed> AppointmentQuickViewList::layoutAt(int width, qreal* height) const
{
    std::vector<Placed> placed;
    qreal y = 0;
    // The floor of 120 keeps a usable line when the widget has little or no width yet: at width 0
    // the right limit is 116.
    const qreal right = std::max<qreal>(width, 120) - kRowPadding;
    const StatusPill::Options pillOptions;
    for (const Row& row : rows_) {
        Placed p;
        const qreal pillHeight = StatusPill::paintedSize(row.statusLabel, pillOptions).height();
        // One height for all lines of a row, the larger of pill and text, so that neither is cut.
        const qreal runHeight = std::max(pillHeight, QFontMetricsF(quickViewRowFont(row.current, false)).height());
        qreal x = kRowPadding;
        qreal top = y + kRowPadding;
        // Items flow left to right and wrap like words.
        const auto place = [&](qreal itemWidth) {
            // With width 320 the limit is 316. An item of 200 starts at 4 and moves x to 212; one
            // of 90 ends at 302 and stays; one of 80 would run from 310 to 390 and so starts a new
            // line at 4. The first item of a line is placed even if it is too wide, which avoids
            // an empty line.
            if (x > kRowPadding && x + itemWidth > right) {
                x = kRowPadding;
                top += runHeight + kRunSpacing;
            }
            const QRectF rect(x, top, itemWidth, runHeight);
            x += itemWidth + kSpacing;
            return rect;
        };
        // Marker slot and date are placed as one item so a wrap cannot separate them. The date
        // then starts 26 to the right of the slot's left edge (18 + 8).
        const QRectF markerAndWhen =
            place(kMarkerSlot + kSpacing + QFontMetricsF(quickViewRowFont(row.current, row.cancelled)).horizontalAdvance(row.when));
        p.marker = QRectF(markerAndWhen.left(), markerAndWhen.top(), kMarkerSlot, runHeight);
        p.when = markerAndWhen.adjusted(kMarkerSlot + kSpacing, 0, 0, 0);
        if (row.therapistName)
            p.therapist = place(StatusPill::paintedSize(*row.therapistName, pillOptions).width());
        p.status = place(StatusPill::paintedSize(row.statusLabel, pillOptions).width());
        // Wrapping has moved top to the last line, so the row's rectangle covers all its lines.
        // The next row starts exactly at this bottom edge, leaving no dead strip between rows.
        const qreal bottom = top + runHeight + kRowPadding;
        p.row = QRectF(0, y, std::max<qreal>(width, 0), bottom - y);
        placed.push_back(p);
        y = bottom;
    }
    // Leaves room for the one-line message that paintEvent draws when there are no rows.
    if (rows_.empty())
        y = QFontMetricsF(ThemeHelpers::bodyMedium().font).height() + 2 * kRowPadding;
    if (height)
        *height = y;
    return placed;
}

int AppointmentQuickViewList::heightForWidth(int width) const
{
    qreal height = 0;
    layoutAt(width, &height);
    // Rounded up, since cutting the fraction would clip the last row.
    return int(std::ceil(height));
}

QSize AppointmentQuickViewList::sizeHint() const
{
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

QSize AppointmentQuickViewList::minimumSizeHint() const
{
    return {120, heightForWidth(std::max(width(), 120))};
}

QRectF AppointmentQuickViewList::rowRect(int index) const
{
    return index >= 0 && index < int(placed_.size()) ? placed_[std::size_t(index)].row : QRectF();
}

QRectF AppointmentQuickViewList::statusPillRect(int index) const
{
    return index >= 0 && index < int(placed_.size()) ? placed_[std::size_t(index)].status : QRectF();
}

// Returns -1 when no row is hit. QRectF counts its edges as inside, so on a shared border the
// upper row wins.
int AppointmentQuickViewList::rowAt(const QPointF& position) const
{
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        if (placed_[i].row.contains(position))
            return int(i);
    }
    return -1;
}

void AppointmentQuickViewList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor text = ThemeHelpers::onPrimary();
    if (rows_.empty()) {
        painter.setFont(ThemeHelpers::bodyMedium().font);
        painter.setPen(text);
        painter.drawText(rect().adjusted(int(kRowPadding), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         u"Keine Termine zu diesem Rezept."_s);
        return;
    }
    for (std::size_t i = 0; i < rows_.size() && i < placed_.size(); ++i) {
        const Row& row = rows_[i];
        const Placed& p = placed_[i];
        // The stronger press tint needs the pointer on the pressed row. Moving to another row
        // keeps pressed_, so coming back shows it again.
        if (int(i) == hovered_) {
            QPainterPath ink;
            ink.addRoundedRect(p.row, kInkRadius, kInkRadius);
            painter.fillPath(ink, ThemeHelpers::white(int(i) == pressed_ ? 0.16 : 0.08));
        }
        if (row.current) {
            painter.setFont(ThemeHelpers::symbolFont(SymbolStyle::rounded, 18));
            painter.setPen(text);
            painter.drawText(p.marker, Qt::AlignCenter, QString::fromUcs4(&kMarkerGlyph, 1));
        }
        painter.setFont(quickViewRowFont(row.current, row.cancelled));
        painter.setPen(text);
        painter.drawText(p.when, Qt::AlignLeft | Qt::AlignVCenter, row.when);
        if (row.therapistName)
            StatusPill::paint(painter, p.therapist.topLeft(), *row.therapistName, row.therapistColor);
        StatusPill::paint(painter, p.status.topLeft(), row.statusLabel, row.statusColor);
    }
}

void AppointmentQuickViewList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placed_ = layoutAt(width(), nullptr);
}

void AppointmentQuickViewList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position());
    const bool onPill = row >= 0 && placed_[std::size_t(row)].status.contains(event->position());
    setCursor(row >= 0 || onPill ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (row != hovered_) {
        hovered_ = row;
        update();
    }
}

void AppointmentQuickViewList::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovered_ = -1;
    pressed_ = -1;
    update();
}

void AppointmentQuickViewList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press beside the rows stores -1, which the release handler does not accept as a tap.
    pressed_ = rowAt(event->position());
    update();
}

void AppointmentQuickViewList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position());
    // Releasing on another row than the pressed one cancels the tap.
    const bool same = row >= 0 && row == pressed_;
    pressed_ = -1;
    update();
    if (!same)
        return;
    const Row& tapped = rows_[std::size_t(row)];
    const AppointmentWithDetails details = withDetails(tapped.appointment, values_.quickView, values_.therapists);
    // The pill lies inside the row's rectangle, so it is tested first; otherwise a tap on the
    // status would open the appointment.
    if (placed_[std::size_t(row)].status.contains(event->position())) {
        if (callbacks_.status)
            callbacks_.status(details);
        return;
    }
    // The callbacks may close (and delete) this list: take copies first.
    const Callbacks callbacks = callbacks_;
    if (callbacks.beforeOpen)
        callbacks.beforeOpen();
    if (callbacks.open)
        callbacks.open(details);
}
