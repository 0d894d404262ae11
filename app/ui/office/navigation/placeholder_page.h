#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/office/navigation/tab_host.h"

class QStackedWidget;

// Stands in for a screen that is not built yet: the route's name on the theme's page ground.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& routeName, QWidget* parent = nullptr);

    QString routeName() const { return routeName_; }

private:
    QString routeName_;
};

// A page with child routes whose screen is missing: its name over the page of the active tab.
class TabsPlaceholderPage final : public PlaceholderPage, public TabHost {
    Q_OBJECT
public:
    explicit TabsPlaceholderPage(const QString& routeName, QWidget* parent = nullptr);

    void setPageFactory(PageFactory factory) override { factory_ = std::move(factory); }
    // Shows the tab's page (made the first time it is opened, owned here from then on).
    void showTab(const QString& childName) override;
    QString activeTab() const override { return activeTab_; }
    QWidget* tabPage(const QString& childName) const;

private:
    PageFactory factory_;
    QStackedWidget* tabs_ = nullptr;
    QHash<QString, QPointer<QWidget>> pages_;
    QString activeTab_;
};
