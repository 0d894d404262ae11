#pragma once

#include <algorithm>
#include <optional>

#include <QList>
#include <QWidget>

// Tiles of different heights in columns, each tile going into the column that is shortest so far (the first
// of equal ones), 16 apart across and down. The column count follows the grid's own width: 3 from 1100, 2
// from 700, else 1. The grid is as high as its tallest column and does not scroll itself.
class MasonryGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 16;
    static constexpr int kThreeColumnsFrom = 1100;
    static constexpr int kTwoColumnsFrom = 700;

    explicit MasonryGrid(QList<QWidget*> tiles, QWidget* parent = nullptr);

    static int columnCount(int width);
    int columnCount() const { return columnsFor(width()); }
    // At most this many columns, whatever the width (3 by default).
    void setMaxColumns(int columns);
    // Exactly this many columns whatever the grid's own width (a page that counts by the screen's width);
    // none: by the width again.
    void setFixedColumns(std::optional<int> columns);
    // The column each tile stands in, in tile order, for a grid `width` wide.
    QList<int> placement(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout {
        QList<QRect> rects;
        int height = 0;
    };
    Layout layoutFor(int width) const;
    void arrange();

    int columnsFor(int width) const
    {
        return fixedColumns_ ? std::max(1, *fixedColumns_) : std::min(columnCount(width), maxColumns_);
    }

    QList<QWidget*> tiles_;
    int maxColumns_ = 3;
    std::optional<int> fixedColumns_;
};
