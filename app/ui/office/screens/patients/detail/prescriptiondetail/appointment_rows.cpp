/*
 * Turns appointments into display rows, lays out and paints each one, and routes taps either to
 * the appointment or to its missing report. Data flows one way: rowsFor builds plain row values,
 * setRows hands them to the model, and the delegate reads them back through the model's roles. The
 * geometry comes from layoutOf alone, which painting, row heights and pill hit tests share, so
 * what is drawn is also what can be clicked. The view has no scroll bars, so its fixed height has
 * to be recomputed whenever the rows or the width change.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointment_rows.h"

#include <cmath>
#include <utility>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>

#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/table/table_columns.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kCurrentMarker{0xE5DF}; // arrow right
const QColor kReportMissingColor(0xC3, 0x4A, 0x36);

} // namespace

// The texts, colours and flags are worked out once here against the given clock and then stored.
// Rows therefore don't change as time passes; they have to be built again and passed to setRows.
std::vector<AppointmentRow> AppointmentRowsModel::rowsFor(const std::vector<AppointmentWithDetails>& appointments,
                                                          std::optional<qint64> currentId, const Clock& clock)
{
    std::vector<AppointmentRow> rows;
    for (const AppointmentWithDetails& entry : appointments) {
        // The label and the colour both come from this one look, so they can't disagree within a
        // row.
        const AppointmentStatusPill::Look look = AppointmentStatusPill::lookOf(entry.appointment, clock);
        // With no currentId no row is marked, whatever the ids hold. The missing-report flag runs
        // appointmentsWithoutReport on a list of just this appointment, the same function that
        // AppointmentsSection::countsFor counts with, so the pills and the badge follow one rule.
        rows.push_back({.entry = entry,
                        .current = currentId && entry.appointment.id == currentId,
                        .cancelled = entry.appointment.wasCanceled(),
                        .reportMissing = !appointmentsWithoutReport({entry.appointment}, clock).empty(),
                        .when = DateTimeFormatting::formattedDateTime(entry.appointment.start.toLocal()),
                        .statusLabel = look.label,
                        .statusColor = look.color});
    }
    return rows;
}

void AppointmentRowsModel::setRows(std::vector<AppointmentRow> rows)
{
    // The swap has to happen between begin and end of the reset: attached views drop their old
    // indexes and read the new row count afterwards.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int AppointmentRowsModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent answers 0; only the root has rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AppointmentRowsModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row, so only the upper end is checked before the vector is
    // accessed.
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const AppointmentRow& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.when;
    case Qt::ToolTipRole: return row.current ? QVariant(u"Aktuell geöffneter Termin"_s) : QVariant();
    case CurrentRole: return row.current;
    case CancelledRole: return row.cancelled;
    case ReportMissingRole: return row.reportMissing;
    case StatusLabelRole: return row.statusLabel;
    case StatusColorRole: return row.statusColor;
    default: return {};
    }
}

QSize AppointmentRowsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Falls back to the option's width when no callback was given. AppointmentRowsView passes its
    // viewport width, the same width fitHeight measures with, so the list's own layout and the
    // fixed height agree on which rows wrap.
    const int width = rowWidth_ ? rowWidth_() : option.rect.width();
    return {width, heightOf(width, index, columns_)};
}

// Lays the row out at the normal height first and looks at where the report pill landed. Side by
// side, pills of equal height have the same top and the row stays at 44; a report pill below the
// status pill means they wrapped.
int AppointmentRowsDelegate::heightOf(int width, const QModelIndex& index, bool columns)
{
    const Layout layout = layoutOf(QRect(0, 0, width, kRowHeight), index, columns);
    if (layout.reportPill.isEmpty() || layout.reportPill.top() <= layout.statusAt.y())
        return kRowHeight;
    // The wrapped pills with the single row's margin above and below.
    const qreal pillHeight = layout.reportPill.height();
    // Rounded up so that no fraction of a pill is cut off. With pills 24 high this gives 2 * 24 +
    // 8 + (44 - 24) = 76.
    return int(std::ceil(2 * pillHeight + 8 + (kRowHeight - pillHeight)));
}

// Results are in the coordinates of rowRect, so a caller may pass a rectangle at the origin to
// measure or the row's real rectangle to paint or hit test. Everything else is read from the
// index's roles, which keeps the function static and usable without a delegate.
AppointmentRowsDelegate::Layout AppointmentRowsDelegate::layoutOf(const QRect& rowRect, const QModelIndex& index,
                                                                 bool columns)
{
    // Leaves 2 pixels free above and below, so neighbouring rows' hover fills are 4 apart. paint
    // uses the same inset and must keep doing so.
    const QRectF box = QRectF(rowRect).adjusted(0, 2, 0, -2);
    Layout layout;
    layout.whenLeft = box.left() + 8;
    if (index.data(AppointmentRowsModel::CurrentRole).toBool())
        layout.whenLeft += 24;
    QFont font = ThemeHelpers::bodyMedium().font;
    // The weight must match the one paint uses: bold text is wider, and a width measured in the
    // normal weight would elide the current row's start.
    font.setWeight(index.data(AppointmentRowsModel::CurrentRole).toBool() ? QFont::ExtraBold : QFont::Normal);
    const QString when = index.data(Qt::DisplayRole).toString();
    qreal pillsLeft = 0;
    if (columns) {
        // Under the header's columns, laid out as the header lays them out.
        QList<TableLayout::Slot> columnSlots;
        for (double flex : kColumnFlex)
            columnSlots << TableLayout::Slot{.flex = TableLayout::flexFactor(flex)};
        const QList<std::pair<int, int>> spans =
            TableLayout::spans(columnSlots, int(box.width()) - 2 * kHeaderPadding);
        const qreal origin = box.left() + kHeaderPadding;
        // The column's right edge less the text's left edge, so the marker's indent shortens the
        // text instead of pushing the pills. For a row at x = 0 and a first span of offset 0 and
        // width 200, the edge is 208: the text gets 208 - 8 = 200, or 208 - 32 = 176 with the
        // marker. The lower bound of 0 covers very narrow rows.
        layout.whenWidth = std::max<qreal>(0, origin + spans[0].first + spans[0].second - layout.whenLeft);
        pillsLeft = origin + spans[1].first;
    } else {
        // The minimum lines up the pills of rows with short texts: an advance of 120 gives 136 and
        // is raised to 150, while 160 gives 176 and moves that row's pills right. The 16 is the
        // gap before the pills.
        layout.whenWidth = std::max<qreal>(150, QFontMetricsF(font).horizontalAdvance(when) + 16);
        pillsLeft = layout.whenLeft + layout.whenWidth;
    }
    const QString status = index.data(AppointmentRowsModel::StatusLabelRole).toString();
    const QSizeF pill = StatusPill::paintedSize(status);
    layout.statusAt = QPointF(pillsLeft, box.center().y() - pill.height() / 2);
    if (index.data(AppointmentRowsModel::ReportMissingRole).toBool()) {
        const QSizeF size = StatusPill::paintedSize(u"Bericht fehlt"_s);
        // With pills starting at 208, a status pill 80 wide and a report pill 90 wide, the pair
        // ends at 386: it fits a row whose right edge is 400 and wraps at 380.
        const bool fits = pillsLeft + pill.width() + 8 + size.width() <= box.right();
        if (fits) {
            layout.reportPill = QRectF(QPointF(pillsLeft + pill.width() + 8, box.center().y() - size.height() / 2), size);
        } else {
            // One under the other, the pair centred in the row.
            const qreal top = box.center().y() - (pill.height() + 8 + size.height()) / 2;
            layout.statusAt = QPointF(pillsLeft, top);
            layout.reportPill = QRectF(QPointF(pillsLeft, top + pill.height() + 8), size);
        }
    }
    return layout;
}

void AppointmentRowsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Paired with the restore at the end, since the font, pen and render hint set here would
    // otherwise carry over to the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(0, 2, 0, -2);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(box, ThemeHelpers::white(0.06));
    const Layout layout = layoutOf(option.rect, index, columns_);
    const bool current = index.data(AppointmentRowsModel::CurrentRole).toBool();
    const QColor textColor = onLightCard_ ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary();
    // The marker takes 18 pixels from the left inset of 8; the 24 that layoutOf adds for the
    // current row leave 6 between it and the text.
    if (current)
        PracticeIcon::paint(*painter, QRectF(box.left() + 8, box.top(), 18, box.height()), kCurrentMarker, 18, textColor);
    QFont font = ThemeHelpers::bodyMedium().font;
    font.setWeight(current ? QFont::ExtraBold : QFont::Normal);
    font.setStrikeOut(index.data(AppointmentRowsModel::CancelledRole).toBool());
    painter->setFont(font);
    painter->setPen(textColor);
    const QString when = index.data(Qt::DisplayRole).toString();
    const QRectF whenBox(layout.whenLeft, box.top(), layout.whenWidth, box.height());
    // Text that is wider than its box ends in an ellipsis instead of running under the pills.
    painter->drawText(whenBox, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(font).elidedText(when, Qt::ElideRight, whenBox.width()));
    StatusPill::paint(*painter, layout.statusAt, index.data(AppointmentRowsModel::StatusLabelRole).toString(),
                      index.data(AppointmentRowsModel::StatusColorRole).value<QColor>());
    if (!layout.reportPill.isEmpty())
        StatusPill::paint(*painter, layout.reportPill.topLeft(), u"Bericht fehlt"_s, kReportMissingColor);
    painter->restore();
}

// Sets no onReportTap, so the report pill is only shown and a click on it counts as a click on the
// row.
AppointmentRowsView::AppointmentRowsView(bool tappable, std::function<void(const AppointmentRow&)> onTap, QWidget* parent)
    : AppointmentRowsView(Options{.tappable = tappable, .onTap = std::move(onTap)}, parent)
{
}

AppointmentRowsView::AppointmentRowsView(Options options, QWidget* parent)
    : QListView(parent), model_(new AppointmentRowsModel(this)), options_(std::move(options))
{
    setObjectName(u"AppointmentRows"_s);
    setModel(model_);
    // A view doesn't own its delegate, so the delegate gets the view as parent. That also keeps
    // the captured pointer valid for the width callback.
    setItemDelegate(new AppointmentRowsDelegate(options_.columns, options_.onLightCard, this,
                                                [this] { return viewport()->width(); }));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Without tracking, move events arrive only while a button is held.
    setMouseTracking(true);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    viewport()->setAutoFillBackground(false);
    if (options_.tappable || options_.onReportTap)
        viewport()->setCursor(Qt::PointingHandCursor);
    // Pill presses never reach the base class, so this signal doesn't fire for them and one tap
    // can't open both the report and the appointment.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { tapRow(index.row()); });
    fitHeight();
}

void AppointmentRowsView::setRows(std::vector<AppointmentRow> rows)
{
    model_->setRows(std::move(rows));
    fitHeight();
}

void AppointmentRowsView::tapRow(int index)
{
    // Callable from outside with any index, hence the range check. The callback gets a reference
    // into the model's rows, which is valid only until the next setRows.
    if (!options_.tappable || !options_.onTap || index < 0 || index >= int(model_->rows().size()))
        return;
    options_.onTap(model_->rows()[size_t(index)]);
}

QString AppointmentRowsView::reportPillTooltip()
{
    return u"Für den stattgefundenen Termin wurde noch kein Bericht erfasst — tippen, um ihn jetzt zu erfassen."_s;
}

QRect AppointmentRowsView::reportPillRect(int index) const
{
    // An out-of-range row gives an invalid index and so an empty rectangle, which contains no
    // point.
    const QModelIndex modelIndex = model_->index(index, 0);
    if (!modelIndex.isValid())
        return {};
    return AppointmentRowsDelegate::layoutOf(visualRect(modelIndex), modelIndex, options_.columns).reportPill.toAlignedRect();
}

int AppointmentRowsView::reportPillAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || !reportPillRect(index.row()).contains(position))
        return -1;
    return index.row();
}

void AppointmentRowsView::mousePressEvent(QMouseEvent* event)
{
    // Without a report callback this stays -1, and the press goes to the row as usual.
    pressedPill_ = options_.onReportTap ? reportPillAt(event->position().toPoint()) : -1;
    if (pressedPill_ >= 0) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void AppointmentRowsView::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before anything else, so the press is over even if the release lands elsewhere or
    // the callback replaces the rows. Releasing off the pill does nothing, not even a row tap.
    const int pressed = std::exchange(pressedPill_, -1);
    if (pressed >= 0) {
        event->accept();
        // The pill opens the report, not the row's appointment.
        if (reportPillAt(event->position().toPoint()) == pressed && pressed < int(model_->rows().size()))
            options_.onReportTap(model_->rows()[size_t(pressed)]);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void AppointmentRowsView::mouseMoveEvent(QMouseEvent* event)
{
    // The base class never saw this press, so it isn't given the moves that belong to it either.
    if (pressedPill_ >= 0) {
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

bool AppointmentRowsView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Only the pill's text is handled here. Elsewhere in a row the base class shows the
        // model's tooltip, which exists for the current row alone.
        if (reportPillAt(help->pos()) >= 0) {
            QToolTip::showText(help->globalPos(), reportPillTooltip(), viewport());
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

void AppointmentRowsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // fitHeight changes the height and so triggers another resize; comparing widths ends that
    // after one round.
    if (event->size().width() != event->oldSize().width()) {
        // The pills may wrap at the new width: the rows' heights change with it.
        doItemsLayout();
        fitHeight();
    }
}

void AppointmentRowsView::fitHeight()
{
    int height = 0;
    // Rows can differ in height, so each one is measured. One wrapped row of 76 and two of 44 give
    // 164, set as 166; an empty list is 2 high.
    for (int row = 0; row < model_->rowCount(); ++row)
        height += AppointmentRowsDelegate::heightOf(viewport()->width(), model_->index(row, 0), options_.columns);
    setFixedHeight(height + 2);
}
