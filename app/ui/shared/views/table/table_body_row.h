#pragma once

// Table rows are painted, never built: the screen's item model answers each row's cells (a
// QList<TableBodyColumn> under TableRoles::cells, made when the row is drawn), TableBodyRow paints a row
// from them, and TableBody shows the rows in a list of uniform row height. The body tracks the row under
// the pointer (action icons show only there), tells a click on an icon from a click on the row, and draws
// the avatars from the image store's memory: the initials until the picture's bytes are there, then that
// row again.

#include <functional>
#include <optional>

#include <QCache>
#include <QColor>
#include <QImage>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include "app/ui/shared/views/table/table_column.h"
#include "platform/async/outcome.h"

class QScrollBar;
class SupabaseImageBytes;
class TableBody;
class TooltipDefault;

namespace TableRoles {
// QList<TableBodyColumn>: the row's cells.
inline constexpr int cells = Qt::UserRole + 0x7A00;
} // namespace TableRoles

// The two letters of an avatar: the first letters of the first two words, upper-cased; one word gives its
// first two characters (a single character twice); nothing gives "??". Only letters (with the German
// umlauts and ß), digits and spaces count; any other run of characters separates words.
QString resolveInitials(const QString& text);

struct TableBodyRowOptions {
    std::optional<QColor> accentColor;
    std::optional<QColor> textColor;
    int outerHorizontalPadding = 8;
    int innerHorizontalPadding = 8;
};

class TableBodyRow final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Options = TableBodyRowOptions;
    static constexpr int kMinRowHeight = 52;
    static constexpr int kAvatarSize = 32;
    static constexpr int kAvatarGap = 10;
    static constexpr int kIconSize = 24;

    TableBodyRow(TableBody& body, Options options);

    // A shown cell of a row: its index among the row's cells and its rectangle.
    struct CellBox {
        int cell = 0;
        QRect rect;
    };
    // Where the cells of the columns shown at `screenWidth` lie in a row drawn in `rowRect` (without the
    // divider below it).
    QList<CellBox> layoutRow(const QRect& rowRect, const QList<TableBodyColumn>& cells, int screenWidth) const;
    // The rectangle of the round button inside an icon cell.
    static QRect iconButtonRect(const QRect& cell);

    const Options& options() const { return options_; }
    // The colour of a cell's icon: the cell's colour, else the row's text colour, else the accent colour,
    // else the primary colour.
    QColor iconColor(const TableBodyColumn& cell) const;
    // The colour of a cell's text: the cell's colour, else the row's text colour, else the dark body text.
    QColor textColor(const TableBodyColumn& cell) const;
    QColor accentColor() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintCell(QPainter& painter, const TableBodyColumn& cell, const QRect& box, bool hovered,
                   bool iconHovered) const;
    // Draws the text (or the custom content) from `area`'s left edge; answers where it ended.
    qreal paintContent(QPainter& painter, const TableBodyColumn& cell, const QRectF& area, bool hovered) const;
    void paintAvatar(QPainter& painter, const TableBodyColumn& cell, const QRectF& circle) const;

    TableBody& body_;
    Options options_;
};

struct TableBodyOptions {
    TableBodyRowOptions row;
    // Rows are tappable (click cursor, hover highlight) only with it.
    std::function<void(const QModelIndex&)> onRowTap;
    // A divider with faded ends between rows.
    bool dividers = true;
    std::optional<QColor> dividerColor;
    // Room above the first and below the last row.
    int topPadding = 0;
    int bottomPadding = 0;
    // The process's store when none.
    SupabaseImageBytes* store = nullptr;
};

class TableBody final : public QListView {
    Q_OBJECT
public:
    using Options = TableBodyOptions;
    static constexpr int kDividerHeight = 9;

    explicit TableBody(QAbstractItemModel* model, Options options = {}, QWidget* parent = nullptr);
    ~TableBody() override;

    TableBodyRow* rowDelegate() const { return delegate_; }
    const Options& options() const { return options_; }
    std::optional<int> hoveredRow() const { return hovered_; }
    // The icon button (its cell index) under the pointer in the hovered row.
    std::optional<int> hoveredIcon() const { return hoveredIcon_; }
    int rowHeight() const;
    int screenWidth() const;
    // The cells of a row as the model answers them.
    static QList<TableBodyColumn> cellsOf(const QModelIndex& index);
    // The table's one column list: from then on the rows' cells come from its columns (and the model
    // answers only data); without it, from the model's TableRoles::cells.
    void setColumns(TableColumns columns);
    const TableColumns& columns() const { return columns_; }
    // The cells of the row at `index`, the way this table makes them.
    QList<TableBodyColumn> cellsAt(const QModelIndex& index) const;
    // The row's rectangle without the divider below it.
    QRect rowRect(const QModelIndex& index) const;
    // The icon button cell (its index) at `point` in the viewport, if any.
    std::optional<int> iconAt(const QModelIndex& index, const QPoint& point) const;

    // The avatar picture of `path` when its bytes are in memory; starts loading them (once) otherwise.
    std::optional<QImage> avatarPicture(const QString& path) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    static QCoro::Task<void> awaitAvatar(QPointer<TableBody> self, QString path, QCoro::Task<QByteArray> load);
    void avatarLoaded(const QString& path, const Outcome<QByteArray>& outcome);
    void setHover(std::optional<int> row, std::optional<int> icon);
    void updateRow(std::optional<int> row);
    void placeScrollBar();

    TableBodyRow* delegate_;
    Options options_;
    TableColumns columns_;
    std::optional<int> hovered_;
    std::optional<int> hoveredIcon_;
    QPersistentModelIndex pressed_;
    std::optional<int> pressedIcon_;
    QScrollBar* overlayBar_;
    TooltipDefault* iconTooltip_;
    QPointer<QWidget> watchedWindow_;
    mutable QCache<QString, QImage> avatars_{256};
    mutable QSet<QString> failedAvatars_;
    mutable QSet<QString> loadingAvatars_;
};

// A divider with faded ends between table rows: 4 above and below, inset 32, in the colour or the
// section border colour at half its alpha.
class TableRowDivider final : public QWidget {
    Q_OBJECT
public:
    explicit TableRowDivider(std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    static QColor colorFor(const std::optional<QColor>& color);
    // Draws the divider's line centred in `area` (9 high).
    static void paint(QPainter& painter, const QRectF& area, const QColor& color);

    QSize sizeHint() const override { return {0, 9}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};
