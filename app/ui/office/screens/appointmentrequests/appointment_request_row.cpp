/*
 * Holds the request rows for a table view and paints each as one cell with two buttons that are
 * drawn, not real widgets. The model hands out texts and flags through roles; the delegate reads
 * them both when painting and when handling a mouse release. Both paths take the button positions
 * from the same two functions, so what is drawn and what reacts stay in step. Clicks leave the
 * delegate as row numbers through the callbacks.
 */
#include "app/ui/office/screens/appointmentrequests/appointment_request_row.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kRequestIcon{0xE878}; // event
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 36;

} // namespace

// The rows are swapped between the begin and end calls, as Qt requires of a model reset. Views
// drop their selection and indexes, and pointers from requestAt() become invalid.
void AppointmentRequestsTableModel::refresh(std::vector<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Gives null for a row outside the list. The pointer leads into the model's own storage, so copy
// the request if it is needed beyond the next refresh.
const AppointmentWithDetails* AppointmentRequestsTableModel::requestAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[std::size_t(row)].request : nullptr;
}

int AppointmentRequestsTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : int(rows_.size());
}

int AppointmentRequestsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant AppointmentRequestsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& row = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.request.patient.firstName + u" "_s + row.request.patient.lastName;
    case SubtitleRole:
        // The start is converted to local time before it is formatted.
        return DateTimeFormatting::formattedDateTime(row.request.appointment.start.toLocal()) + u" · "_s
             + row.request.therapist.firstName;
    case ExpiredRole:
        return row.expired;
    case ProcessingRole:
        return row.processing;
    default:
        return {};
    }
}

AppointmentRequestRow::AppointmentRequestRow(Callbacks callbacks, QObject* parent)
    : QStyledItemDelegate(parent), callbacks_(std::move(callbacks))
{
}

// Measured from the right and bottom edges. For a row at 0,0 of size 600 x 96, right() is 599 and
// bottom() is 95, so the button starts at x 479 and y 51.
QRect AppointmentRequestRow::confirmRect(const QRect& row)
{
    return {row.right() - kButtonWidth, row.bottom() - 8 - kButtonHeight, kButtonWidth, kButtonHeight};
}

// One button width plus a gap of 8 to the left: with confirm at x 479, decline starts at x 351.
QRect AppointmentRequestRow::declineRect(const QRect& row)
{
    return confirmRect(row).translated(-kButtonWidth - 8, 0);
}

void AppointmentRequestRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Only the texts use this rectangle with 8 pixels taken off the top. The buttons are placed
    // from option.rect, as in editorEvent(); using r there would tie the drawing to a different
    // rectangle than the clicks.
    const QRect r = option.rect.adjusted(0, 8, 0, 0);
    const TextStyle large = ThemeHelpers::bodyLargeOnPrimary();
    const TextStyle small = ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7));
    painter->setFont(ThemeHelpers::symbolFont(kRequestIcon.style, 20));
    painter->setPen(large.color);
    painter->drawText(QRect(r.left(), r.top(), 20, 24), Qt::AlignCenter, QString::fromUcs4(&kRequestIcon.codePoint, 1));
    const int textLeft = r.left() + 36;
    painter->setFont(large.font);
    painter->drawText(QRect(textLeft, r.top(), r.right() - textLeft, 24), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data().toString());
    painter->setFont(small.font);
    painter->setPen(small.color);
    painter->drawText(QRect(textLeft, r.top() + 24, r.right() - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(AppointmentRequestsTableModel::SubtitleRole).toString());

    const bool expired = index.data(AppointmentRequestsTableModel::ExpiredRole).toBool();
    const bool processing = index.data(AppointmentRequestsTableModel::ProcessingRole).toBool();
    const QRect decline = declineRect(option.rect);
    const QRect confirm = confirmRect(option.rect);
    // The hint is right-aligned and ends 8 pixels before the decline button.
    if (expired) {
        painter->setFont(small.font);
        painter->setPen(small.color);
        painter->drawText(QRect(r.left(), decline.top(), decline.left() - 8 - r.left(), decline.height()),
                          Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(kExpiredHint));
    }
    const QColor accent = ThemeHelpers::secondaryColor();
    painter->setFont(ThemeHelpers::bodyMedium().font);
    painter->setBrush(Qt::NoBrush);
    // Declining fades only while a write runs; an expired request keeps it at full strength
    // because it can still be declined.
    painter->setPen(QPen(ThemeHelpers::withAlpha(large.color, processing ? 90 : 255), 1));
    // The half-pixel inset puts the one-pixel outline on whole pixels, which keeps it sharp under
    // antialiasing. The radius of 18 is half the button height and gives round ends.
    painter->drawRoundedRect(QRectF(decline).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter->drawText(decline, Qt::AlignCenter, u"Ablehnen"_s);
    const bool confirmEnabled = !processing && !expired;
    painter->setPen(Qt::NoPen);
    painter->setBrush(ThemeHelpers::withAlpha(accent, confirmEnabled ? 255 : 90));
    painter->drawRoundedRect(confirm, 18, 18);
    painter->setPen(ThemeHelpers::withAlpha(ThemeHelpers::onSecondary(), confirmEnabled ? 255 : 120));
    painter->drawText(confirm, Qt::AlignCenter, u"Bestätigen"_s);
    painter->restore();
}

// The height is fixed whatever the texts are; the button positions count on it to leave room for
// the two text lines.
QSize AppointmentRequestRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), kHeight};
}

bool AppointmentRequestRow::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    // Presses, moves and other events are left to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const bool expired = index.data(AppointmentRequestsTableModel::ExpiredRole).toBool();
    const bool processing = index.data(AppointmentRequestsTableModel::ProcessingRole).toBool();
    // Taken by value before a callback runs, since a callback may lead to a model reset that makes
    // the index stale.
    const int row = index.row();
    if (declineRect(option.rect).contains(at)) {
        if (!processing && callbacks_.onDecline)
            callbacks_.onDecline(row);
        // Also returned when the button is disabled, so a click on a faded button is swallowed and
        // does not open the request.
        return true;
    }
    if (confirmRect(option.rect).contains(at)) {
        if (!processing && !expired && callbacks_.onConfirm)
            callbacks_.onConfirm(row);
        return true;
    }
    if (callbacks_.onOpen)
        callbacks_.onOpen(row);
    return true;
}
