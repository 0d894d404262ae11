#pragma once

// One column of a table, described once: its title, its width rule, its sort key and what its cells show.
// The header (TableHeader) takes the titles, widths and sort keys from it, the rows (TableBody with its
// TableBodyRow delegate) the widths and the cells; the item model only answers its rows' data. So a new
// column, or a changed one, is one entry in one list.

#include <functional>
#include <optional>

#include <QList>
#include <QModelIndex>
#include <QString>

#include "app/ui/shared/views/table/table_columns.h"

struct TableColumn {
    QString title;
    // The width rule: a fixed width, else a share of the rest by flex; shown only while the window is at
    // least minScreenWidth wide. A spacer is an empty 40-pixel column (above an avatar or icon).
    double flex = 1.0;
    std::optional<int> width;
    int minScreenWidth = 0;
    bool spacer = false;
    // What a tap on the title sorts by; none: the column does not sort.
    std::optional<QString> sortKey;
    // The cell of the row at `index`: its text, avatar, pill or painted content (the width rule above
    // applies whatever the cell says).
    std::function<TableBodyColumn(const QModelIndex& index)> cell;

    // The header's column; a tap on a sortable title calls `onSort` with the sort key and the direction.
    TableHeaderColumn headerColumn(const std::function<void(const QString& sortKey, bool ascending)>& onSort) const;
    // The cell of the row at `index` with this column's width rule.
    TableBodyColumn cellAt(const QModelIndex& index) const;
};

using TableColumns = QList<TableColumn>;

namespace TableLayout {

// The position of the column that sorts by `sortKey` in `columns`; none when no column does.
std::optional<int> columnOfSortKey(const TableColumns& columns, const std::optional<QString>& sortKey);

} // namespace TableLayout
