#pragma once

// The arithmetic of the detail screen, apart from the widget so that it is tested as tables: where the
// content starts, where the tabs go, and when the scroll-to-bottom button shows.

#include <limits>

namespace DetailLayout {

struct InsetCase {
    bool toolbarHidden = false;
    bool hasTabs = false;
    bool hasTitleWidget = false;
    bool tabsInToolbar = false;
    bool hasBreadcrumbs = false;
};

// The content's distance from the top: 16 without toolbar; with tabs 96 (title widget or tabs in the
// toolbar) or 72; without tabs 112 (title widget) or 88; 26 more with breadcrumbs.
int topInset(const InsetCase& c);

struct TabPlacement {
    bool tabsInToolbar = false;
    bool wideTabs = false;
    bool toolbarTabsScrollable = false;
    double titleMaxWidth = std::numeric_limits<double>::infinity();
};

// In landscape the tabs move into the toolbar; they scroll there when they and a 256-pixel margin do not
// fit the window, and the title then takes at most 40 % of it; otherwise the title gets what the tabs
// and 96 pixels leave of the available width.
TabPlacement placeTabs(double tabsWidth, int screenWidth, double availableWidth, bool landscape);

// The scroll-to-bottom button shows while there is something to scroll and the end is more than 24 away.
bool showsScrollToBottom(double maxScrollExtent, double offset);

} // namespace DetailLayout
