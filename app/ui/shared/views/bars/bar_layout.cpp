/*
 * Pure functions from counts and widths to layout decisions, without state. bottomBarIconMode
 * combines the breakpoint with the needed width; the others stand alone.
 */
#include "app/ui/shared/views/bars/bar_layout.h"

#include <QFontMetricsF>

namespace BarLayout {

int bottomBarBreakpoint(const BottomBarContent& content)
{
    if (content.hasA && content.hasB)
        return 600;
    if (content.hasA)
        return 500;
    return 400;
}

// Help and back with two labels 60 wide: 2 × 44 + 32 = 120, plus 2 × (60 + 74) = 268, plus 8 × 4 =
// 32, makes 420.
qreal bottomBarNeededWidth(const BottomBarContent& content, const QFont& labelFont)
{
    const int iconButtons = 1 + (content.showBack ? 1 : 0);
    qreal width = iconButtons * 44 + 32;
    if (content.hasMiddle)
        width += 208;
    const QFontMetricsF metrics(labelFont);
    for (const QString& label : content.labels)
        width += metrics.horizontalAdvance(label) + 74;
    width += 8.0 * (content.labels.size() + iconButtons);
    return width;
}

bool bottomBarIconMode(const BottomBarContent& content, int screenWidth, std::optional<qreal> availableWidth,
                       const QFont& labelFont)
{
    if (screenWidth < bottomBarBreakpoint(content))
        return true;
    // Labels that fit exactly stay labels.
    return availableWidth && bottomBarNeededWidth(content, labelFont) > *availableWidth;
}

bool bottomBarIsEmpty(const BottomBarContent& content)
{
    return !content.hasPrimary && !content.hasA && !content.hasB && !content.showBack && !content.hasMiddle;
}

int toolbarFloatingMargin(int screenWidth)
{
    // The limits are exclusive: a width of 800 still gets 64, and 500 gets 16.
    if (screenWidth > 800)
        return 128;
    if (screenWidth > 500)
        return 64;
    return 16;
}

TabStrip tabStripFor(int tabCount, int barHeight, int overlap)
{
    // A single view gets no strip and no border: {false, 0, 16, false}, whatever height and
    // overlap were passed.
    const bool tabs = tabCount > 1;
    return {tabs, tabs ? barHeight : 0, tabs ? overlap : 16, tabs};
}

} // namespace BarLayout
