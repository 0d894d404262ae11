#pragma once

// The arithmetic of the bars, apart from the widgets so that it is tested as tables: when the bottom bar
// turns its buttons into icons, the floating toolbar's margins and the tab strip of the tabbed sections.

#include <optional>

#include <QFont>
#include <QStringList>

namespace BarLayout {

// What the bottom bar has to show.
struct BottomBarContent {
    bool hasA = false;
    bool hasB = false;
    bool hasMiddle = false;
    bool showBack = false;
    bool hasPrimary = false;
    // The labels of the shown labelled buttons (D, C, B, A, then the primary action's).
    QStringList labels;
};

// 600 with buttons A and B, 500 with A only, else 400.
int bottomBarBreakpoint(const BottomBarContent& content);
// Icon buttons (help, plus back) × 44 + 32, 208 for a middle widget, each label's width in `labelFont`
// + 74, and 8 for every button and icon button.
qreal bottomBarNeededWidth(const BottomBarContent& content, const QFont& labelFont);
// Icons instead of labels: the window is narrower than the breakpoint, or the labels do not fit the
// bar's width (none: unbounded).
bool bottomBarIconMode(const BottomBarContent& content, int screenWidth, std::optional<qreal> availableWidth,
                       const QFont& labelFont);
// Nothing but the help button would show: the bar gives way to the floating help button.
bool bottomBarIsEmpty(const BottomBarContent& content);

// The floating toolbar's side margin: 128 above 800, 64 above 500, else 16.
int toolbarFloatingMargin(int screenWidth);

// The tab strip of a tabbed section: tabs only for more than one view.
struct TabStrip {
    bool showTabs = false;
    int barHeight = 0;
    int overlap = 16;
    // The border of the content card.
    bool border = false;
};
TabStrip tabStripFor(int tabCount, int barHeight = 72, int overlap = 44);

} // namespace BarLayout
