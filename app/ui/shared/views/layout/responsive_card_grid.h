#pragma once

#include <QList>
#include <QWidget>

// A grid of cards that does not scroll and is as high as its rows: as many columns as fit cards of at most
// `maxCardWidth` (440 unless given), 16 apart across and down; each cell is 680 high when the window is
// wider than 1200, else 600. Used by the therapist list.
class ResponsiveCardGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxCardWidth = 440;
    static constexpr int kSpacing = 16;
    static constexpr int kWideWindow = 1200;
    static constexpr int kWideCellHeight = 680;
    static constexpr int kCellHeight = 600;

    explicit ResponsiveCardGrid(QList<QWidget*> children, int maxCardWidth = kDefaultMaxCardWidth,
                                QWidget* parent = nullptr);

    // Columns for a grid `width` wide: enough that no card is wider than `maxCardWidth`, at least one.
    static int columnCount(qreal width, int maxCardWidth = kDefaultMaxCardWidth);
    // The cell height in a window `windowWidth` wide.
    static int cellHeight(int windowWidth);

    int columnCount() const { return columnCount(width(), maxCardWidth_); }
    int cellHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange();

    QList<QWidget*> children_;
    int maxCardWidth_;
};
