#pragma once

// The main screen of a signed-in user, the page of the MainScaffold route, hosting the main tabs as child
// routes. It shows the tabs the role at the device may see (a change of role or rights makes a new tab
// controller), the badges of its view model and the rail or the bottom bar (the offline strip lies above
// every page, PracticeApp's). Tab pages
// come from the router's child routes (placeholders while a screen is missing), each built the first time
// it shows. (The widget's class name differs from the route's, which the route table already uses.)

#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/ui/office/main/main_scaffold_view_model.h"
#include "app/ui/office/main/main_tab_controller.h"
#include "app/ui/office/main/practice_navigation.h"
#include "app/ui/office/navigation/tab_host.h"

class DetailNavigationManager;
class ForceUpdateService;
class MainScaffoldBody;
class Preferences;
class ServiceLocator;
class SyncProgressService;

// What the scaffold offers around its tabs: the update banner, the daily update notice and the release
// notes after an update. Without a version policy no banner and no notice; without preferences neither
// notice nor release notes.
struct MainScaffoldShell {
    std::shared_ptr<ForceUpdateService> forceUpdate;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<SyncProgressService> syncProgress;
    QString installedVersion;
    QString downloadPage;
};

class MainScaffoldPage final : public QWidget, public TabHost {
    Q_OBJECT
public:
    // Takes its sources and collaborators from the service locator.
    explicit MainScaffoldPage(QWidget* parent = nullptr);
    MainScaffoldPage(MainScaffoldSources sources, NavigationRailServices railServices,
                 std::shared_ptr<DetailNavigationManager> trail, QWidget* parent = nullptr);
    ~MainScaffoldPage() override;

    // The live data of the registered services; what is not registered stays empty.
    static MainScaffoldSources sourcesFrom(ServiceLocator& locator);
    static MainScaffoldShell shellFrom(ServiceLocator& locator);
    // Places the banner and starts the listeners (children of the body, so they end with it).
    void attachShell(const MainScaffoldShell& shell);

    void setPageFactory(PageFactory factory) override { factory_ = std::move(factory); }
    void showTab(const QString& childName) override;
    QString activeTab() const override;

    MainScaffoldViewModel& viewModel() const { return *viewModel_; }
    MainTabController* controller() const { return controller_; }
    MainScaffoldBody* body() const { return body_; }

private:
    void render();
    void openTab(const QString& route);

    MainScaffoldViewModel* viewModel_;
    MainScaffoldBody* body_;
    QPointer<MainTabController> controller_;
    PageFactory factory_;
    // The tab asked for before the first controller existed.
    QString pendingTab_;
};
