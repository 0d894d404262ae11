#pragma once

// The tab machinery of detail screens and tabbed sections: the tab bar (a QTabBar drawn in the kit's
// look), the tab body (the bar over a rounded card holding the views in a QStackedWidget), and the two
// listeners: one reports the selected tab, one jumps to the tab the help assistant asked for.

#include <functional>
#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

#include "app/ui/shared/main/main_nav_badge.h"
#include "app/ui/shared/theme/text_style.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/reactive/subscription.h"

class QStackedWidget;
class TabController;

struct DetailTabItem {
    Symbol icon;
    QString label;
    // Shown as a badge on the icon when above 0, in this tone.
    std::optional<int> badgeCount;
    MainNavBadgeTone badgeTone = MainNavBadgeTone::error;
    // What the badge means; the tab's tooltip while the badge shows.
    std::optional<QString> badgeHint;
};

// A tab bar with one tab per item: the icon (with its badge) over the label; selected in on-primary, the
// others in on-secondary, a 1-pixel line under the selected label. Its tabs share the width, or, when
// scrollable, take what their labels need and scroll, centred.
class DetailTabBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 72;

    DetailTabBar(QList<DetailTabItem> tabs, TabController* controller, std::function<void(int)> onTabTapped = {},
                 bool scrollable = false, QWidget* parent = nullptr);

    // The width the tab labels need on one line in `style`: Σ max(label width, 24) + 32.
    static double measureWidth(const QList<DetailTabItem>& tabs, const TextStyle& style);
    // Body-small below a 600-pixel window, else title-small.
    static TextStyle labelStyleFor(int screenWidth);

    QTabBar* tabBar() const { return bar_; }
    const QList<DetailTabItem>& tabs() const { return tabs_; }
    // New icons, labels or badges for the same number of tabs, kept in place (selection and views stay).
    void setTabs(QList<DetailTabItem> tabs);
    // The badge of a tab's icon; none without a count above 0.
    static std::optional<MainNavBadge> badgeOf(const DetailTabItem& item);

private:
    QList<DetailTabItem> tabs_;
    QTabBar* bar_;
};

// Reports the controller's index to `onChanged` at every settled switch.
class TabIndexListener final : public QObject {
    Q_OBJECT
public:
    TabIndexListener(std::function<void(int)> onChanged, TabController* controller = nullptr, QObject* parent = nullptr);

    // Moves the listener to another controller.
    void setController(TabController* controller);

private:
    std::function<void(int)> onChanged_;
    QPointer<TabController> controller_;
    QMetaObject::Connection connection_;
};

// Jumps to the tab the help assistant asked for: when the pending request names this screen and one of
// its tabs, the controller switches there (telling `onTabChanged`) after the current event, and the request
// is cleared. Without a controller, or for an index beyond its tabs, the request stays pending.
class HelpTabJumpListener final : public QObject {
    Q_OBJECT
public:
    HelpTabJumpListener(std::optional<QString> screenKey, std::optional<QStringList> tabKeys, TabController* controller,
                        std::function<void(int)> onTabChanged = {}, QObject* parent = nullptr);

    void setController(TabController* controller);

private:
    void check();
    void jump(int index);

    std::optional<QString> screenKey_;
    std::optional<QStringList> tabKeys_;
    QPointer<TabController> controller_;
    std::function<void(int)> onTabChanged_;
    Subscription subscription_;
};

struct DetailTabBodyOptions {
    std::function<void(int)> onTabChanged;
    QString illustrationAsset;
    std::optional<QColor> illustrationTint;
    bool showTabBar = true;
    std::optional<QColor> pageColor;
    std::optional<QColor> accentColor;
    int tabBarHeight = 72;
    int overlap = 44;
};

// The tabs' views in a rounded card (radius 44, a 1-pixel border) with an optional illustration; with its
// own tab bar a blurred bar in the accent colour lies over the card's top (`overlap` pixels of it, where the
// views begin), else the card sits on the accent colour.
class DetailTabBody final : public QWidget {
    Q_OBJECT
public:
    using Options = DetailTabBodyOptions;
    static constexpr int kRadius = 44;

    DetailTabBody(QList<DetailTabItem> tabs, QList<QWidget*> views, TabController* controller, Options options = {},
                  QWidget* parent = nullptr);

    QStackedWidget* views() const { return stack_; }
    // Null when the tab bar sits elsewhere.
    DetailTabBar* tabBar() const { return tabBar_; }
    // Shows the body's own tab bar, or leaves the tabs to a bar elsewhere.
    void setShowTabBar(bool show);
    QRect cardRect() const;
    // The card's border: on-primary-container on a light accent, else on-primary, at 18 %.
    static QColor borderColorFor(const QColor& accent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    QList<DetailTabItem> tabs_;
    QPointer<TabController> controller_;
    QStackedWidget* stack_;
    QWidget* barHolder_ = nullptr;
    DetailTabBar* tabBar_ = nullptr;
    QImage illustration_;
};
