#pragma once

// The column descriptions of every table, and the one layout the header and the rows share so that cells
// line up with their titles: the columns whose minimum screen width the window reaches, fixed widths and
// 40-pixel spacers first, the rest of the width by the flex factors round(flex × 100), 8 pixels apart.

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>

#include "app/data/entities/therapist.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/symbol.h"

class QPainter;
class QWidget;

struct TableHeaderColumn {
    QString title;
    double flex = 1.0;
    std::optional<int> width;
    // Shown only while the window is at least this wide.
    int minScreenWidth = 0;
    // An empty 40-pixel placeholder (above an avatar or icon column).
    bool spacer = false;
    bool sortable = false;
    // Called with the new ascending flag after a tap.
    std::function<void(bool ascending)> onSort;
    // A red count badge after the title, only when above 0.
    std::optional<int> badgeCount;
    std::optional<QString> badgeTooltip;
};

// What a cell draws in place of a widget (rows are painted, not built): a status pill, or a paint callback
// given the rectangle it may fill (`width` wide, the row's height) and whether the row is hovered.
struct TableCellPaint {
    struct Pill {
        QString label;
        QColor color;
        StatusPillOptions options;
    };
    std::optional<Pill> pill;
    std::function<void(QPainter&, const QRectF&, bool hovered)> paint;
    // The width the paint callback takes.
    qreal width = 0;

    // The width drawn.
    qreal paintedWidth() const;
    void paintIn(QPainter& painter, const QRectF& rect, bool hovered) const;
};

struct TableBodyColumn {
    QString text;
    double flex = 1.0;
    std::optional<int> width;
    int minScreenWidth = 0;
    // An icon button with the outlined delete symbol U+E92E / the symbol U+F097.
    bool deleteIcon = false;
    bool secondIcon = false;
    // An empty 40 × 40 box.
    bool spacer = false;
    std::optional<Therapist> therapist;
    // What the icon buttons do.
    std::function<void()> iconCallback;
    bool therapistColumn = false;
    std::optional<int> maxLines;
    // Drawn instead of the text.
    std::optional<TableCellPaint> custom;
    // Drawn after the cell's content, 8 apart.
    std::optional<TableCellPaint> trailing;
    // The cell starts with a round avatar: the picture at imagePath, the initials of the text until then.
    bool avatar = false;
    std::optional<QString> imagePath;
    // Text and icon colour of this cell.
    std::optional<QColor> color;
    bool strikeThrough = false;
    // An icon button with this icon (before every other rule).
    std::optional<Symbol> actionIcon;
    std::optional<QString> actionTooltip;

    // Whether the cell is one of the hover-only icon buttons.
    bool isIconButton() const { return actionIcon || deleteIcon || secondIcon; }
    // The icon of an icon button cell.
    std::optional<Symbol> buttonSymbol() const;
};

Q_DECLARE_METATYPE(QList<TableBodyColumn>)

namespace TableLayout {

inline constexpr int kSpacing = 8;
inline constexpr int kSpacerWidth = 40;
inline constexpr int kIconButtonWidth = 40;

// One column as the layout sees it: a fixed width, or a flex factor.
struct Slot {
    std::optional<qreal> fixedWidth;
    int flex = 100;
};

// round(flex × 100).
int flexFactor(double flex);
Slot slotOf(const TableHeaderColumn& column);
Slot slotOf(const TableBodyColumn& cell);

// The left edge and width of each slot in a row `width` wide, on whole pixels: fixed slots take their
// width, the space left over (after the gaps) is shared by flex factor; nothing is negative.
QList<std::pair<int, int>> spans(const QList<Slot>& columnSlots, int width, int spacing = kSpacing);

// The columns shown in a window `screenWidth` wide, in their order.
template<class Column>
QList<Column> visible(const QList<Column>& columns, int screenWidth)
{
    QList<Column> shown;
    for (const Column& column : columns) {
        if (column.minScreenWidth <= screenWidth)
            shown << column;
    }
    return shown;
}

// The width of the window `widget` is in (its own width when it is one).
int screenWidthOf(const QWidget* widget);

} // namespace TableLayout
