#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QString>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

class TextTableTitle;
class TooltipDefault;

// The red count badge after a column title: at least 18 × 18, the count in small bold white on the error
// colour, fully rounded; with a tooltip text, it explains itself on hover.
class TableBadge final : public QWidget {
    Q_OBJECT
public:
    TableBadge(int count, std::optional<QString> tooltip = std::nullopt, QWidget* parent = nullptr);

    int count() const { return count_; }
    TooltipDefault* tooltip() const { return tooltip_; }

private:
    int count_;
    TooltipDefault* tooltip_ = nullptr;
};

// The sort arrow of a sortable column (14 pixels): up when ascending, down otherwise, nothing for a column
// that is not the sorted one. A change cross-fades over 200 ms.
class SortIndicator final : public QWidget {
    Q_OBJECT
public:
    static constexpr Symbol kArrowUp{0xE5D8, SymbolStyle::rounded};
    static constexpr Symbol kArrowDown{0xE5DB, SymbolStyle::rounded};

    SortIndicator(const QColor& color, Scheduler& scheduler, QWidget* parent = nullptr);

    // None: the column is not the sorted one.
    void setSymbol(std::optional<Symbol> symbol);
    std::optional<Symbol> symbol() const { return symbol_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    std::optional<Symbol> symbol_;
    std::optional<Symbol> previous_;
    qreal progress_ = 1;
    TimedTransition fade_;
};

struct ColumnTitleOptions {
    bool dark = true;
    bool small = false;
    std::optional<QColor> color;
    bool sortable = false;
    bool sorted = false;
    bool ascending = false;
    std::function<void()> onTap;
    std::optional<int> badgeCount;
    std::optional<QString> badgeTooltip;
};

// One title of a table header: the title (one line, ellipsis), the badge when its count is above 0, and
// for a sortable column the sort arrow; a sortable title is a tap target under the click cursor.
class ColumnTitle final : public ClickableSurface {
    Q_OBJECT
public:
    using Options = ColumnTitleOptions;

    ColumnTitle(const QString& title, Options options, Scheduler& scheduler = Scheduler::system(),
                QWidget* parent = nullptr);

    void setSorted(bool sorted, bool ascending);

    TextTableTitle* title() const { return title_; }
    // Null when the count is not above 0.
    TableBadge* badge() const { return badge_; }
    // Null for a column that cannot be sorted.
    SortIndicator* indicator() const { return indicator_; }
    // The arrow's colour: the title colour, else black at 87 % on dark titles, else the primary colour.
    static QColor indicatorColor(const Options& options);

private:
    Options options_;
    TextTableTitle* title_;
    TableBadge* badge_ = nullptr;
    SortIndicator* indicator_ = nullptr;
};
