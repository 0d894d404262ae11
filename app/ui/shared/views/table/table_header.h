#pragma once

#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/ui/shared/views/table/table_column.h"
#include "platform/time/scheduler.h"

class ColumnTitle;
class DividerColored;

struct TableHeaderOptions {
    // Dark titles on a transparent bar.
    bool dark = true;
    std::optional<QColor> titleColor;
    std::optional<QColor> dividerColor;
    // Compact gaps and the small title style.
    bool small = false;
    bool showBar = true;
    // No bar colour even when not dark.
    bool transparentBar = false;
    int horizontalPadding = 16;
};

// The header row of a table: the titles of the columns the window is wide enough for, laid out like the
// rows under it, above a divider with faded ends; behind them, unless dark or transparent, a darkened bar.
// It keeps which column is sorted and in which direction; the screen sorts its data when told.
class TableHeader final : public QWidget {
    Q_OBJECT
public:
    using Options = TableHeaderOptions;
    static constexpr int kBarHeight = 58;

    explicit TableHeader(QList<TableHeaderColumn> columns, Options options = {},
                         Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    // The header of a table's one column list; a tap on a sortable title calls `onSort` with its sort key.
    TableHeader(const TableColumns& columns, const std::function<void(const QString& sortKey, bool ascending)>& onSort,
                Options options = {}, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    const QList<TableHeaderColumn>& columns() const { return columns_; }
    std::optional<int> sortedColumn() const { return sorted_; }
    bool ascending() const { return ascending_; }
    // The titles shown now, in column order.
    QList<ColumnTitle*> shownTitles() const;
    // The title of column `index` (of all columns), shown or not; null for a spacer.
    ColumnTitle* titleAt(int index) const;
    DividerColored* divider() const { return divider_; }
    // The bar's fill; transparent when dark, transparent or not shown.
    QColor barColor() const;
    // A tap on column `index`: a sortable column becomes the sorted one (descending) or, when it is
    // already, flips its direction, and tells its callback.
    void tapColumn(int index);
    // Shows `index` as the sorted column in that direction without telling any callback (a header built
    // anew for data that is already sorted); none, or a column that cannot be sorted, shows none.
    void setSorted(std::optional<int> index, bool ascending);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int topGap() const { return options_.small ? 8 : 16; }
    int bottomGap() const { return options_.small ? 4 : 16; }
    int rowHeight() const;
    void arrange();

    QList<TableHeaderColumn> columns_;
    Options options_;
    QList<ColumnTitle*> titles_;
    DividerColored* divider_;
    std::optional<int> sorted_;
    bool ascending_ = false;
    QPointer<QWidget> watchedWindow_;
};
