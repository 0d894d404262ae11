#pragma once

// What a tab's page may know of the main navigation: the name of the route shown as the active main tab,
// and a signal whenever that changes. The scaffold's tab controller implements it; pages below the
// composition layer see only this.

#include <QObject>
#include <QString>

class MainTabsRouter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MainTabsRouter() override = default;

    // The route of the active main tab; empty when none is active.
    virtual QString activeMainRoute() const = 0;

    // The dynamic property a main tab's page receives the router under (a QObject*), so a page below the
    // composition layer can follow the main navigation: it sees a QEvent::DynamicPropertyChange.
    static constexpr const char* kPageProperty = "mainTabsRouter";
    static MainTabsRouter* of(const QObject* page);

signals:
    void mainRouteChanged();
};
