/*
 * Shows a list of entries as a table with a painted check box and a name per row. The table holds
 * no entry data: its cell callbacks look up the current values by row index whenever a cell is
 * requested. A tap changes nothing here but reports the entry and its wished state to the caller,
 * who makes the new tick visible by calling setValues.
 */
#include "app/ui/office/screens/therapists/detail/assignment_table.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/theme/theme_helpers.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

// An 18-point box, filled with a tick when checked; faded while the rows do not react.
void paintCheckBox(QPainter& painter, const QRectF& cell, bool checked, bool enabled)
{
    // Centred vertically by half its size: in a cell 40 high starting at 0, the box spans 11 to
    // 29. With the inset of 4 it ends at 22, within the column's paint width of 26.
    const QRectF box(cell.left() + 4, cell.center().y() - 9, 18, 18);
    QColor color = ThemeHelpers::onPrimary();
    if (!enabled)
        color.setAlphaF(0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    painter.setBrush(checked ? QBrush(color) : Qt::NoBrush);
    // The 2-wide pen straddles its path, so insetting by 1 keeps the outline inside the 18-point
    // box.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(box.left() + 4.5, box.center().y());
        tick.lineTo(box.left() + 7.5, box.bottom() - 5);
        tick.lineTo(box.right() - 4, box.top() + 5);
        painter.setPen(QPen(ThemeHelpers::primaryColor(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    painter.restore();
}

} // namespace

AssignmentTable::AssignmentTable(Options options, Values values, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), values_(std::move(values))
{
    TableColumn check{.width = 32};
    check.cell = [this](const QModelIndex& index) -> TableBodyColumn {
        const int row = index.row();
        if (row < 0 || row >= int(values_.entries.size()))
            return {};
        const bool checked = values_.entries[std::size_t(row)].checked;
        const bool enabled = values_.interactive;
        TableBodyColumn cell{.width = 32};
        // Both flags are captured by value, so painting does not reach back into entries that may
        // have been replaced.
        cell.custom = TableCellPaint{.paint = [checked, enabled](QPainter& painter, const QRectF& rect, bool) {
                                         paintCheckBox(painter, rect, checked, enabled);
                                     },
                                     .width = 26};
        return cell;
    };
    TableColumn name{.title = options_.title};
    name.cell = [this](const QModelIndex& index) -> TableBodyColumn {
        const int row = index.row();
        if (row < 0 || row >= int(values_.entries.size()))
            return {};
        return CatalogueCells::text(values_.entries[std::size_t(row)].name);
    };
    table_ = new CatalogueTable({.columns = {check, name},
                                 .onRowTap = [this](int row) { tapRow(row); },
                                 .emptyText = options_.emptyText,
                                 .emptyIcon = Symbols::inbox,
                                 .emptyActionLabel = options_.emptyActionLabel,
                                 .onEmptyAction = options_.onEmptyAction},
                                this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    // The argument is copied before the member is overwritten, so passing the member to its own
    // setter loses nothing.
    setValues(values_);
}

void AssignmentTable::setValues(Values values)
{
    values_ = std::move(values);
    table_->showRows(int(values_.entries.size()), options_.emptyText);
    // showRows learns only the row count and the empty text; a changed tick or name with the same
    // count needs this repaint.
    table_->update();
}

void AssignmentTable::tapRow(int row)
{
    if (!values_.interactive || row < 0 || row >= int(values_.entries.size()) || !options_.onToggle)
        return;
    // Copied because the callback may call setValues, which would replace the vector under a
    // reference. A checked entry is reported with false, an unchecked one with true.
    const Entry entry = values_.entries[std::size_t(row)];
    options_.onToggle(entry, !entry.checked);
}

} // namespace therapist_detail
