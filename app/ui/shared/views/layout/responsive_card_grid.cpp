/*
 * Cards fill equal cells row by row, in as many columns as the grid's width calls for. The cell
 * height depends on the width of the window, not on the cards' contents, so heightForWidth needs
 * just the number of cards and columns. arrange uses the same column count and cell height to
 * place them.
 */
#include "app/ui/shared/views/layout/responsive_card_grid.h"

#include <algorithm>
#include <cmath>

#include <QEvent>

ResponsiveCardGrid::ResponsiveCardGrid(QList<QWidget*> children, int maxCardWidth, QWidget* parent)
    : QWidget(parent), children_(std::move(children)), maxCardWidth_(maxCardWidth)
{
    for (QWidget* child : children_)
        child->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ResponsiveCardGrid::columnCount(qreal width, int maxCardWidth)
{
    if (width <= 0)
        return 1;
    // Rounding up adds a column as soon as the width passes a multiple of card plus gap: exactly
    // one such step gives one column, a pixel more gives two.
    return std::max(1, int(std::ceil(width / (maxCardWidth + kSpacing))));
}

int ResponsiveCardGrid::cellHeight(int windowWidth)
{
    // The comparison is strict: a window exactly kWideWindow wide still gets kCellHeight.
    return windowWidth > kWideWindow ? kWideCellHeight : kCellHeight;
}

int ResponsiveCardGrid::cellHeight() const
{
    return cellHeight(window()->width());
}

int ResponsiveCardGrid::heightForWidth(int width) const
{
    // Without this, no rows would give a height of minus one gap.
    if (children_.isEmpty())
        return 0;
    const int columns = columnCount(width, maxCardWidth_);
    // Rounds up so that a partly filled last row counts: 7 cards in 3 columns take 3 rows.
    const int rows = int((children_.size() + columns - 1) / columns);
    return rows * cellHeight() + (rows - 1) * kSpacing;
}

QSize ResponsiveCardGrid::sizeHint() const
{
    return {maxCardWidth_, heightForWidth(maxCardWidth_)};
}

void ResponsiveCardGrid::resizeEvent(QResizeEvent*)
{
    arrange();
}

bool ResponsiveCardGrid::event(QEvent* event)
{
    // The cell height follows the window, which may change without this grid changing its width.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        arrange();
    return QWidget::event(event);
}

void ResponsiveCardGrid::arrange()
{
    const int columns = columnCount(width(), maxCardWidth_);
    const qreal cell = std::max<qreal>(0, (width() - kSpacing * (columns - 1)) / qreal(columns));
    const int height = cellHeight();
    for (int i = 0; i < children_.size(); ++i) {
        const int column = i % columns;
        const int row = i / columns;
        // Rounding both edges from the exact position keeps the leftover pixels from piling up at
        // the right side.
        const int left = int(std::round(column * (cell + kSpacing)));
        const int right = int(std::round(column * (cell + kSpacing) + cell));
        children_[i]->setGeometry(left, row * (height + kSpacing), right - left, height);
    }
}
