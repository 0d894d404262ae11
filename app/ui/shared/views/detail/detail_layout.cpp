/*
 * Functions of plain numbers without any state, which DetailScreen calls to place its parts.
 */
#include "app/ui/shared/views/detail/detail_layout.h"

#include <algorithm>

namespace DetailLayout {

int topInset(const InsetCase& c)
{
    if (c.toolbarHidden)
        return 16;
    int inset = 0;
    if (c.hasTabs)
        inset = (c.hasTitleWidget || c.tabsInToolbar) ? 96 : 72;
    else
        inset = c.hasTitleWidget ? 112 : 88;
    return inset + (c.hasBreadcrumbs ? 26 : 0);
}

TabPlacement placeTabs(double tabsWidth, int screenWidth, double availableWidth, bool landscape)
{
    TabPlacement placement;
    placement.tabsInToolbar = landscape;
    placement.wideTabs = landscape;
    // In a landscape window 1000 wide, tabs of 800 need 1056 and scroll, with the title limited to
    // 400. Tabs of 500 fit, and with 1000 available the title gets 1000 - 500 - 96 = 404.
    placement.toolbarTabsScrollable = landscape && tabsWidth + 256 > screenWidth;
    placement.titleMaxWidth = placement.toolbarTabsScrollable ? 0.4 * screenWidth
                                                              : std::max(0.0, availableWidth - tabsWidth - 96);
    return placement;
}

bool showsScrollToBottom(double maxScrollExtent, double offset)
{
    return maxScrollExtent > 0 && offset < maxScrollExtent - 24;
}

} // namespace DetailLayout
