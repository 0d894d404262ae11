/*
 * Shows a table's column titles over an optional bar, with a divider along the bottom edge, and
 * keeps the sort state. The constructor makes one title per column that is not a spacer; arrange
 * then hides the columns the window is too narrow for and places the rest. A tap goes from the
 * title to tapColumn, which updates the state, marks the titles and then calls the column's
 * onSort. columns_ and titles_ share their indices, and sorted_ is an index into both.
 */
#include "app/ui/shared/views/table/table_header.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/layout/window_watch.h"
#include "app/ui/shared/views/table/column_title.h"

TableHeader::TableHeader(QList<TableHeaderColumn> columns, Options options, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), columns_(std::move(columns)), options_(options)
{
    setAttribute(Qt::WA_TranslucentBackground);
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const TableHeaderColumn& column = columns_[i];
        if (column.spacer) {
            // The null entry keeps titles_ in step with columns_, so each loop over titles_ has to
            // test for null.
            titles_ << nullptr;
            continue;
        }
        auto* title = new ColumnTitle(column.title,
                                      {.dark = options_.dark,
                                       .small = options_.small,
                                       .color = options_.titleColor,
                                       .sortable = column.sortable,
                                       .onTap = [this, i] { tapColumn(int(i)); },
                                       .badgeCount = column.badgeCount,
                                       .badgeTooltip = column.badgeTooltip},
                                      scheduler, this);
        titles_ << title;
    }
    divider_ = new DividerColored(
        options_.dividerColor.value_or(options_.titleColor.value_or(ThemeHelpers::secondaryColor())), true, 16, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Comes after the titles exist, because sizeHint measures them through rowHeight.
    setFixedHeight(sizeHint().height());
}

namespace {

QList<TableHeaderColumn> headerColumnsOf(const TableColumns& columns,
                                         const std::function<void(const QString&, bool)>& onSort)
{
    QList<TableHeaderColumn> header;
    header.reserve(columns.size());
    for (const TableColumn& column : columns)
        header << column.headerColumn(onSort);
    return header;
}

} // namespace

TableHeader::TableHeader(const TableColumns& columns, const std::function<void(const QString&, bool)>& onSort,
                         Options options, Scheduler& scheduler, QWidget* parent)
    : TableHeader(headerColumnsOf(columns, onSort), options, scheduler, parent)
{
}

QColor TableHeader::barColor() const
{
    if (!options_.showBar)
        return ThemeHelpers::transparent();
    return BarBlurred::fillColor({.transparent = options_.dark || options_.transparentBar,
                                  .darken = true,
                                  .alpha = BarBlurred::kBarAlpha});
}

// Counts hidden titles too, so the height stays the same when a narrower window drops columns.
int TableHeader::rowHeight() const
{
    int height = 0;
    for (ColumnTitle* title : titles_) {
        if (title)
            height = std::max(height, title->sizeHint().height());
    }
    return height;
}

QSize TableHeader::sizeHint() const
{
    // The extra 1 is the divider's line, which arrange puts in the last pixel row.
    return {200, topGap() + rowHeight() + bottomGap() + 1};
}

QSize TableHeader::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

QList<ColumnTitle*> TableHeader::shownTitles() const
{
    QList<ColumnTitle*> shown;
    for (ColumnTitle* title : titles_) {
        if (title && !title->isHidden())
            shown << title;
    }
    return shown;
}

ColumnTitle* TableHeader::titleAt(int index) const
{
    return index >= 0 && index < titles_.size() ? titles_[index] : nullptr;
}

void TableHeader::tapColumn(int index)
{
    if (index < 0 || index >= columns_.size() || !columns_[index].sortable)
        return;
    // A newly tapped column starts descending and a repeated tap flips it: tapping column 2, 2,
    // then 0 reports false, true, false.
    if (sorted_ == index) {
        ascending_ = !ascending_;
    } else {
        sorted_ = index;
        ascending_ = false;
    }
    for (qsizetype i = 0; i < titles_.size(); ++i) {
        if (titles_[i])
            titles_[i]->setSorted(sorted_ == i, ascending_);
    }
    // Called last, when the state and the title marks are already up to date.
    if (columns_[index].onSort)
        columns_[index].onSort(ascending_);
}

void TableHeader::setSorted(std::optional<int> index, bool ascending)
{
    // An index out of range or of a column that does not sort clears the sorting. Unlike a tap,
    // this leaves onSort uncalled, so a caller can show a sort order without triggering it.
    if (index && (*index < 0 || *index >= columns_.size() || !columns_[*index].sortable))
        index.reset();
    sorted_ = index;
    ascending_ = index ? ascending : false;
    for (qsizetype i = 0; i < titles_.size(); ++i) {
        // An empty sorted_ equals no index, so clearing unmarks every title.
        if (titles_[i])
            titles_[i]->setSorted(sorted_ == i, ascending_);
    }
}

void TableHeader::arrange()
{
    // The window's width decides which columns show, while the header's own width is what they
    // share.
    const int screenWidth = TableLayout::screenWidthOf(this);
    QList<TableLayout::Slot> columnSlots;
    QList<int> shown;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const bool visible = columns_[i].minScreenWidth <= screenWidth;
        if (titles_[i])
            titles_[i]->setVisible(visible);
        if (!visible)
            continue;
        columnSlots << TableLayout::slotOf(columns_[i]);
        // Hidden columns get no slot, so the k-th span belongs to column shown[k]. Spacers do get
        // one and keep their gap, though no title is placed there.
        shown << int(i);
    }
    const int left = options_.horizontalPadding;
    const QList<std::pair<int, int>> spans = TableLayout::spans(columnSlots, width() - 2 * left);
    const int row = rowHeight();
    for (qsizetype k = 0; k < shown.size(); ++k) {
        if (ColumnTitle* title = titles_[shown[k]])
            title->setGeometry(left + spans[k].first, topGap(), spans[k].second, row);
    }
    divider_->setGeometry(0, height() - 1, width(), 1);
}

void TableHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void TableHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Which columns show depends on the window, whose width can change without resizing this
    // widget; resizeEvent alone would miss that.
    watchOwnWindow(this, watchedWindow_);
    arrange();
}

bool TableHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        arrange();
    return QWidget::eventFilter(watched, event);
}

void TableHeader::paintEvent(QPaintEvent*)
{
    const QColor bar = barColor();
    if (bar.alpha() == 0)
        return;
    QPainter painter(this);
    // The bar stops at kBarHeight even when the header is taller.
    painter.fillRect(QRect(0, 0, width(), std::min(height(), kBarHeight)), bar);
}
