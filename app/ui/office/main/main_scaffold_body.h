#pragma once

// The main scaffold's frame around the active tab page: the update banner and the page switcher in a
// column, with the navigation rail beside it (landscape) or the bottom bar below it (portrait, where the
// help button floats over the tabs that have one). The active tab's label becomes the root title of the
// breadcrumb trail.

#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/ui/office/main/practice_navigation.h"

class DetailNavigationManager;
class HelpFloatingButton;
class MainTabController;
class PageAnimationSwitcher;
class QHBoxLayout;
class QVBoxLayout;

class MainScaffoldBody final : public QWidget {
    Q_OBJECT
public:
    struct Data {
        MainNavBadges badges;
        int heldAppointmentMailsCount = 0;
        bool currentAccessNeedsPinSetup = false;
        bool operator==(const Data&) const = default;
    };

    MainScaffoldBody(std::shared_ptr<DetailNavigationManager> trail, NavigationRailServices railServices,
                     QWidget* parent = nullptr);

    // A different controller: listen to it, take its active tab and report it.
    void setController(MainTabController* controller);
    void setData(Data data);
    // Puts the update banner (taken as a child) at the top of the column, replacing one placed before.
    void setUpdateBanner(QWidget* banner);
    QWidget* updateBanner() const { return updateBanner_; }

    MainTabController* controller() const { return controller_; }
    bool isPortrait() const;
    PracticeNavigationRail* rail() const { return rail_; }
    PracticeBottomNavigationBar* bottomBar() const { return bottomBar_; }
    PageAnimationSwitcher* switcher() const { return switcher_; }
    HelpFloatingButton* floatingHelp() const { return floatingHelp_; }
    int slideDirection() const { return direction_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> updateBanner_;
    void onActiveChanged();
    void reportActiveTab();
    void rebuildNavigation();
    void placeFloatingHelp();

    std::shared_ptr<DetailNavigationManager> trail_;
    NavigationRailServices railServices_;
    QPointer<MainTabController> controller_;
    Data data_;
    int previousIndex_ = -1;
    int direction_ = 1;
    bool portrait_ = false;
    QHBoxLayout* outer_;
    QVBoxLayout* column_;
    PageAnimationSwitcher* switcher_;
    QPointer<PracticeNavigationRail> rail_;
    QPointer<PracticeBottomNavigationBar> bottomBar_;
    HelpFloatingButton* floatingHelp_;
};
