#pragma once

#include <optional>

#include <QMargins>
#include <QWidget>

class Section;
class MeasureSize;

// A table in a dark section card that hugs short content and fills the height for long content. Once
// the card reaches the available height it is "shrunk": its bottom corners are square, it runs to the
// bottom edge and the footer floats over the table's bottom-right corner. It grows back into a card only
// when the content is clearly shorter again (96 pixels with a footer, 1 without), so a table that just
// fills the space does not flip back and forth.
class ShrinkableTableSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomGap = 16;
    static constexpr qreal kShrinkTolerance = 0.5;
    static constexpr qreal kUnshrinkMarginWithFooter = 96;
    static constexpr qreal kUnshrinkMarginWithoutFooter = 1;

    ShrinkableTableSection(QWidget* child, QWidget* footer = nullptr, std::optional<int> horizontalPadding = std::nullopt,
                           QWidget* parent = nullptr);

    // The shrunk flag after measuring a card of height `cardHeight` (none before the first measure) in
    // `availableHeight`.
    static bool nextShrunk(bool shrunk, std::optional<qreal> cardHeight, qreal availableHeight, bool hasFooter);
    // The padding of a list inside the section: 66 on top (room for the table header), none at the sides,
    // `bottom` below.
    static QMargins listPadding(int bottom = 8);

    bool isShrunk() const { return shrunk_; }
    std::optional<qreal> measuredHeight() const { return measured_; }
    Section* card() const { return card_; }
    QWidget* footer() const { return footer_; }
    int horizontalPadding() const;
    // Measures and places the card anew: the table inside changed its row count (and with it its height).
    void relayout();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void measuredCard(QSize size);
    void arrange();

    QWidget* child_;
    QWidget* footer_;
    std::optional<int> horizontalPadding_;
    QWidget* content_;
    Section* card_;
    MeasureSize* measure_;
    std::optional<qreal> measured_;
    bool shrunk_ = false;
};
