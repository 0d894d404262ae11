/*
 * Arranges the tab pages with the navigation around them and swaps rail for bottom bar when the
 * widget changes shape. A new controller, a new shape or, while no rail is in place, new data ends
 * in rebuildNavigation(), which deletes the old navigation and builds one for the current shape. A
 * tab change arrives as the controller's signal and goes on to the breadcrumb title, the page
 * switcher and the help button. Controller, banner, rail and bar sit in QPointers, so they read as
 * null once deleted.
 */
#include "app/ui/office/main/main_scaffold_body.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/main/main_tab_controller.h"
#include "app/ui/office/main/page_animation_switcher.h"
#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/shared/theme/app_theme.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/help_buttons.h"

MainScaffoldBody::MainScaffoldBody(std::shared_ptr<DetailNavigationManager> trail, NavigationRailServices railServices,
                                   QWidget* parent)
    : QWidget(parent), trail_(std::move(trail)), railServices_(std::move(railServices))
{
    setObjectName(QStringLiteral("MainScaffoldBody"));
    QPalette background = palette();
    background.setColor(QPalette::Window, ThemeHelpers::theme().scaffoldBackground);
    setPalette(background);
    setAutoFillBackground(true);

    // The column and the navigation; the rail goes left of the column, the bar into the column's foot.
    outer_ = new QHBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    auto* content = new QWidget(this);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The update banner (setUpdateBanner) goes above the pages.
    switcher_ = new PageAnimationSwitcher(content);
    column_->addWidget(switcher_, 1);
    outer_->addWidget(content, 1);
    // A child of the body but in no layout, so placeFloatingHelp() has to position it by hand.
    floatingHelp_ = new HelpFloatingButton({}, this);
    floatingHelp_->hide();
    portrait_ = isPortrait();
}

bool MainScaffoldBody::isPortrait() const
{
    // A square widget counts as landscape.
    return width() < height();
}

void MainScaffoldBody::setController(MainTabController* controller)
{
    if (controller == controller_)
        return;
    // Without this the previous controller's tab changes would still reach onActiveChanged().
    if (controller_)
        disconnect(controller_, nullptr, this, nullptr);
    controller_ = controller;
    previousIndex_ = controller_ ? controller_->activeIndex() : -1;
    if (controller_) {
        connect(controller_, &MainTabController::activeRouteChanged, this, [this] { onActiveChanged(); });
        if (!controller_->activeRoute().isEmpty())
            switcher_->showPage(controller_->page(controller_->activeRoute()), direction_, !portrait_);
    }
    reportActiveTab();
    rebuildNavigation();
}

void MainScaffoldBody::setData(Data data)
{
    // Equal data is skipped only once a navigation exists; default data on a fresh body still gets
    // through to the rebuild.
    if (data == data_ && (rail_ || bottomBar_))
        return;
    data_ = std::move(data);
    // The rail keeps its help button (and the hint on it) through new figures.
    if (rail_ && !portrait_) {
        rail_->setFigures(data_.badges, data_.heldAppointmentMailsCount, data_.currentAccessNeedsPinSetup);
        return;
    }
    rebuildNavigation();
}

void MainScaffoldBody::setUpdateBanner(QWidget* banner)
{
    if (banner == updateBanner_)
        return;
    // Deletes the old banner at once; passing null therefore just removes it.
    delete updateBanner_.data();
    updateBanner_ = banner;
    if (banner)
        column_->insertWidget(0, banner);
}

void MainScaffoldBody::onActiveChanged()
{
    reportActiveTab();
    const int index = controller_->activeIndex();
    // Compared before previousIndex_ is overwritten: tab 1 to 3 gives 1, tab 3 to 0 gives -1.
    direction_ = index > previousIndex_ ? 1 : -1;
    previousIndex_ = index;
    switcher_->showPage(controller_->page(controller_->activeRoute()), direction_, !portrait_);
    placeFloatingHelp();
}

void MainScaffoldBody::reportActiveTab()
{
    if (!controller_ || !trail_)
        return;
    const QList<MainNavItem>& items = controller_->items();
    const int index = controller_->activeIndex();
    if (items.isEmpty() || index < 0 || index >= items.size())
        return;
    trail_->setRootMenuTitle(items[index].label);
}

void MainScaffoldBody::rebuildNavigation()
{
    // Both go, whichever is present, since the shape may have changed; deletion also takes them
    // out of their layouts and nulls the QPointers.
    delete rail_.data();
    delete bottomBar_.data();
    if (!controller_)
        return;
    if (portrait_) {
        bottomBar_ = new PracticeBottomNavigationBar(controller_, data_.badges, this);
        column_->addWidget(bottomBar_);
    } else {
        rail_ = new PracticeNavigationRail(controller_, data_.badges, data_.heldAppointmentMailsCount,
                                           data_.currentAccessNeedsPinSetup, railServices_, this);
        outer_->insertWidget(0, rail_);
    }
    placeFloatingHelp();
}

void MainScaffoldBody::placeFloatingHelp()
{
    const auto type = controller_ ? controller_->activeType() : std::nullopt;
    const bool shown = portrait_ && type && showsFloatingHelp(*type);
    floatingHelp_->setVisible(shown);
    if (!shown)
        return;
    // The size must be settled before its height is used: in a body 800 high with a bar of 60 and
    // a button of 40, y is 800 - 60 - 12 - 40 = 688.
    floatingHelp_->adjustSize();
    const int barHeight = bottomBar_ ? bottomBar_->height() : 0;
    floatingHelp_->move(12, height() - barHeight - 12 - floatingHelp_->height());
    floatingHelp_->raise();
}

void MainScaffoldBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool portrait = isPortrait();
    // Only a change of shape rebuilds the navigation, but the help button is placed again on any
    // resize because it hangs from the bottom edge.
    if (portrait != portrait_) {
        portrait_ = portrait;
        rebuildNavigation();
    }
    placeFloatingHelp();
}
