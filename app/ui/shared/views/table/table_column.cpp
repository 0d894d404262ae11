/*
 * Derives the header's column and the row's cell from one column description, copying the same
 * flex, width, minimum screen width and spacer flag into both.
 */
#include "app/ui/shared/views/table/table_column.h"

TableHeaderColumn TableColumn::headerColumn(const std::function<void(const QString&, bool)>& onSort) const
{
    TableHeaderColumn column;
    column.title = title;
    column.flex = flex;
    column.width = width;
    column.minScreenWidth = minScreenWidth;
    column.spacer = spacer;
    // Needs both a key and a callback. The closure holds copies of both, so it does not depend on
    // this column staying alive.
    if (sortKey && onSort) {
        column.sortable = true;
        column.onSort = [onSort, key = *sortKey](bool ascending) { onSort(key, ascending); };
    }
    return column;
}

TableBodyColumn TableColumn::cellAt(const QModelIndex& index) const
{
    // The width rule is written after the cell function ran, so it overwrites whatever widths that
    // function set.
    TableBodyColumn cell = this->cell ? this->cell(index) : TableBodyColumn{};
    cell.flex = flex;
    cell.width = width;
    cell.minScreenWidth = minScreenWidth;
    cell.spacer = spacer;
    return cell;
}

namespace TableLayout {

std::optional<int> columnOfSortKey(const TableColumns& columns, const std::optional<QString>& sortKey)
{
    if (!sortKey)
        return std::nullopt;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].sortKey == sortKey)
            return int(i);
    }
    return std::nullopt;
}

} // namespace TableLayout
