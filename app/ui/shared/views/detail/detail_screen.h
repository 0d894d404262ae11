#pragma once

// The page frame of every screen that shows or edits one thing. The content (scrolled unless told
// otherwise) fills the page; the blurred toolbar (title, back button, breadcrumb trail, the tabs in
// landscape), the bottom action bar and the scroll-to-bottom button are child widgets raised over it and
// placed on every resize. With a registration id the screen enters the application's breadcrumb trail
// its router keeps (DetailNavigationManager) once it is shown, and leaves it when it goes; a screen opened again while an
// earlier instance is still in the trail jumps back to that one instead. The hero flight between screens
// is not drawn; its flag stays.

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/bars/bread_crumb.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/detail/detail_layout.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/async/life_guard.h"
#include "platform/time/scheduler.h"

class AppRouter;
class KitButton;
class QGraphicsOpacityEffect;
class QScrollArea;
class QVBoxLayout;
class TabController;
class ToolbarBlurred;

struct DetailScreenOptions {
    bool scrollable = true;
    bool scrollToBottomButton = false;
    bool noContentPadding = false;
    bool hideBackButton = false;
    // What the back buttons do; they ask the route to pop when none.
    std::function<void()> onBack;
    bool hideToolbar = false;
    // In place of the title (a taller toolbar).
    QWidget* titleWidget = nullptr;
    // A smaller line under the title in the toolbar; none when empty.
    QString subtitle;
    // The page's colour (the theme's canvas when none); also the outline of the bottom bar's buttons.
    std::optional<QColor> pageColor;
    // The toolbar's colour (secondary when none), the bottom bar's and the illustration's tint (primary).
    std::optional<QColor> accentColor;
    bool backgroundIllustration = true;
    QString illustrationAsset = QStringLiteral("assets/images/background/therapist_male.webp");
    BarButton a;
    BarButton b;
    BarButton c;
    BarButton d;
    BarButton primary;
    QWidget* bottomMiddle = nullptr;
    // Without one the screen takes no part in the breadcrumb trail.
    std::optional<QString> registrationId;
    // The title when none.
    std::optional<QString> breadcrumbLabel;
    QList<DetailTabItem> tabs;
    QList<QWidget*> tabViews;
    int initialTabIndex = 0;
    std::function<void(int)> onTabChanged;
    QString tabIllustrationAsset;
    std::optional<QColor> tabIllustrationTint;
    std::optional<QString> tabControllerKey;
    bool heroEnabled = true;
    // The trail of the screen's router when none.
    DetailNavigationManager* navigation = nullptr;
    Scheduler* scheduler = nullptr;
};

class DetailScreen : public QWidget {
    Q_OBJECT
public:
    using Options = DetailScreenOptions;
    static constexpr int kScrollButtonSize = 40;

    DetailScreen(const QString& id, const QString& title, QWidget* child, Options options = {},
                 QWidget* parent = nullptr);
    ~DetailScreen() override;

    // The crumbs of this screen: the root title (back to the first route), the trail's entries before this
    // screen's, and this screen; none when there is nothing before it.
    static QList<BreadcrumbItem> resolveBreadcrumbs(const std::optional<QString>& rootTitle,
                                                    const std::function<void()>& toRoot,
                                                    const QList<DetailNavEntry>& entries,
                                                    const std::optional<QString>& registrationId,
                                                    const QString& label);
    // Pops the router's routes, one that the top page may refuse at a time, until at most `depth` are left;
    // stops at the first refusal.
    static void popToDepth(AppRouter* router, int depth);

    QString id() const { return id_; }
    QString title() const { return title_; }
    const Options& options() const { return options_; }
    QList<BreadcrumbItem> breadcrumbs() const { return crumbs_; }
    // The id this screen is registered under in the trail; none when it is not.
    std::optional<QString> registeredId() const { return registeredId_; }
    int topInset() const;
    DetailLayout::TabPlacement tabPlacement() const { return placement_; }
    bool hasTabs() const { return !options_.tabs.isEmpty() && !options_.tabViews.isEmpty(); }

    // Null when hidden.
    ToolbarBlurred* toolbar() const { return toolbar_; }
    BarBottomBlurred* bottomBar() const { return bottomBar_; }
    // Null without tabs.
    DetailTabBody* tabBody() const { return tabBody_; }
    TabController* tabController() const { return tabController_; }
    // Null unless the content scrolls.
    QScrollArea* scrollArea() const { return scrollArea_; }
    // Null unless enabled.
    KitButton* scrollToBottomButton() const { return scrollButton_; }
    bool isScrollToBottomShown() const { return scrollButtonShown_; }
    // Changes the registration: a new id leaves the trail under the old one and enters under the new; a
    // new label enters again under it.
    void setRegistration(std::optional<QString> registrationId, std::optional<QString> breadcrumbLabel);
    // A new title in the toolbar; without a breadcrumb label of its own the screen enters the trail again
    // under it.
    void setTitle(const QString& title);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString registrationLabel() const;
    AppRouter* router() const;
    // Once in place: finds the trail, shows the crumbs, registers.
    void attach();
    void followTrail(DetailNavigationManager* trail);
    void maybeRegister();
    void registerNow(const QString& id, const QString& label);
    void unregisterIfRegistered();
    void refreshBreadcrumbs();
    void rebuildToolbar();
    void placeTabs();
    void relayout();
    void evaluateScrollToBottom();
    void scrollToBottom();
    void setScrollButtonShown(bool shown);

    QString id_;
    QString title_;
    QWidget* child_;
    Options options_;
    Scheduler* scheduler_;
    QPointer<DetailNavigationManager> navigation_;
    std::optional<QString> registeredId_;
    int depth_ = 0;
    QList<BreadcrumbItem> crumbs_;
    DetailLayout::TabPlacement placement_;
    TabController* tabController_ = nullptr;
    DetailTabBody* tabBody_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    ToolbarBlurred* toolbar_ = nullptr;
    BarBottomBlurred* bottomBar_ = nullptr;
    KitButton* scrollButton_ = nullptr;
    QGraphicsOpacityEffect* scrollButtonOpacity_ = nullptr;
    bool scrollButtonShown_ = false;
    TimedTransition scrollButtonFade_;
    TimedTransition scrolling_;
    QImage illustration_;
    QPointer<QWidget> watchedWindow_;
    LifeGuard life_;
};
