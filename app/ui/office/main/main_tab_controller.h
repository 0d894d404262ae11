#pragma once

// The main scaffold's tab controller: the visible items (their routes, in order), the active tab and its
// index, and the pages, built the first time each tab shows. A scaffold makes a new one whenever its key
// (role and visible tabs) changes. A child route without an item (the service catalogue) can be active;
// its index is then -1.

#include <functional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/office/main/main_nav_item.h"
#include "app/ui/office/navigation/main_tabs_router.h"

class MainTabController final : public MainTabsRouter {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*(const QString& route)>;

    MainTabController(QString key, QList<MainNavItem> items, PageFactory factory, QObject* parent = nullptr);
    ~MainTabController() override;

    const QString& key() const { return key_; }
    const QList<MainNavItem>& items() const { return items_; }
    // The index of the active route among the items; -1 when it has no item or nothing is active.
    int activeIndex() const;
    const QString& activeRoute() const { return activeRoute_; }
    QString activeMainRoute() const override { return activeRoute_; }
    std::optional<MainNavItemType> activeType() const;

    // Makes the route active (building its page the first time); nothing when it already is.
    void setActiveRoute(const QString& route);
    // The user picked the item at `index`: asks for its route (tabRequested); nothing outside the items.
    void requestIndex(int index);
    // The page of a route, built now when it has none yet.
    QWidget* page(const QString& route);
    // The pages built so far, owned by the controller until it goes.
    QList<QWidget*> builtPages() const;

signals:
    void activeIndexChanged(int index);
    void activeRouteChanged(const QString& route);
    // The user asked for the tab of `route`; the scaffold opens it through the router.
    void tabRequested(const QString& route);

private:
    QString key_;
    QList<MainNavItem> items_;
    PageFactory factory_;
    QString activeRoute_;
    QHash<QString, QPointer<QWidget>> pages_;
};
