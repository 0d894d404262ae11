#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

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

// The main scaffold's stand-in: its name over the page of the active tab.
class TabsPlaceholderPage final : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TabsPlaceholderPage(const QString& routeName, QWidget* parent = nullptr);

    // Shows `page` (made the first time a tab is opened, owned here from then on) as the active tab.
    void showTab(const QString& childName, QWidget* page);
    QString activeTab() const { return activeTab_; }
    QWidget* tabPage(const QString& childName) const;

private:
    QStackedWidget* tabs_ = nullptr;
    QHash<QString, QPointer<QWidget>> pages_;
    QString activeTab_;
};
