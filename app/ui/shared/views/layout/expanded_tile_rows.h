#pragma once

#include <QList>
#include <QWidget>

// Equal-width tiles in one row, or in two rows when the row is narrower than 700 and holds five tiles or
// more: the first row takes the larger half. Cells are 8 apart, top-aligned; the two rows are 8 apart and
// centred. Used by the therapist and onboarding screens.
class ExpandedTileRows final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    static constexpr int kTwoRowsBelowWidth = 700;
    static constexpr int kMaxTilesInOneRow = 4;

    explicit ExpandedTileRows(QList<QWidget*> tiles, QWidget* parent = nullptr);

    // The number of tiles in each row for `tileCount` tiles at `availableWidth`.
    static QList<int> rowSizes(int tileCount, qreal availableWidth);

    QList<int> rowSizes() const { return rowSizes(int(tiles_.size()), width()); }
    const QList<QWidget*>& tiles() const { return tiles_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the tiles out at `width` (when `place`) and returns the height they take.
    int arrange(int width, bool place) const;

    QList<QWidget*> tiles_;
};

// The tiles as rows (see ExpandedTileRows).
QWidget* expandedTileRows(QList<QWidget*> tiles, QWidget* parent = nullptr);
