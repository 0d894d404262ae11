#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointment_rows.h"

#include <QPainter>

#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kCurrentMarker{0xE5DF}; // arrow right
const QColor kReportMissingColor(0xC3, 0x4A, 0x36);

} // namespace

std::vector<AppointmentRow> AppointmentRowsModel::rowsFor(const std::vector<AppointmentWithDetails>& appointments,
                                                          std::optional<qint64> currentId, const Clock& clock)
{
    std::vector<AppointmentRow> rows;
    for (const AppointmentWithDetails& entry : appointments) {
        const AppointmentStatusPill::Look look = AppointmentStatusPill::lookOf(entry.appointment, clock);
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
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int AppointmentRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AppointmentRowsModel::data(const QModelIndex& index, int role) const
{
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

QSize AppointmentRowsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void AppointmentRowsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(0, 2, 0, -2);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(box, ThemeHelpers::white(0.06));
    const bool current = index.data(AppointmentRowsModel::CurrentRole).toBool();
    qreal x = box.left() + 8;
    if (current) {
        PracticeIcon::paint(*painter, QRectF(x, box.top(), 18, box.height()), kCurrentMarker, 18, ThemeHelpers::onPrimary());
        x += 24;
    }
    QFont font = ThemeHelpers::bodyMedium().font;
    font.setWeight(current ? QFont::ExtraBold : QFont::Normal);
    font.setStrikeOut(index.data(AppointmentRowsModel::CancelledRole).toBool());
    painter->setFont(font);
    painter->setPen(ThemeHelpers::onPrimary());
    const QString when = index.data(Qt::DisplayRole).toString();
    const qreal whenWidth = std::max<qreal>(150, QFontMetricsF(font).horizontalAdvance(when) + 16);
    painter->drawText(QRectF(x, box.top(), whenWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, when);
    x += whenWidth;
    const QString status = index.data(AppointmentRowsModel::StatusLabelRole).toString();
    const QSizeF pill = StatusPill::paintedSize(status);
    StatusPill::paint(*painter, QPointF(x, box.center().y() - pill.height() / 2), status,
                      index.data(AppointmentRowsModel::StatusColorRole).value<QColor>());
    x += pill.width() + 8;
    if (index.data(AppointmentRowsModel::ReportMissingRole).toBool()) {
        const QString missing = u"Bericht fehlt"_s;
        const QSizeF size = StatusPill::paintedSize(missing);
        StatusPill::paint(*painter, QPointF(x, box.center().y() - size.height() / 2), missing, kReportMissingColor);
    }
    painter->restore();
}

AppointmentRowsView::AppointmentRowsView(bool tappable, std::function<void(const AppointmentRow&)> onTap, QWidget* parent)
    : QListView(parent), model_(new AppointmentRowsModel(this)), tappable_(tappable), onTap_(std::move(onTap))
{
    setObjectName(u"AppointmentRows"_s);
    setModel(model_);
    setItemDelegate(new AppointmentRowsDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    viewport()->setAutoFillBackground(false);
    if (tappable_)
        viewport()->setCursor(Qt::PointingHandCursor);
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
    if (!tappable_ || !onTap_ || index < 0 || index >= int(model_->rows().size()))
        return;
    onTap_(model_->rows()[size_t(index)]);
}

void AppointmentRowsView::fitHeight()
{
    setFixedHeight(int(model_->rows().size()) * AppointmentRowsDelegate::kRowHeight + 2);
}
