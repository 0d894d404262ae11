/*
 * Keeps the active route of the main tabs and a map from route to page that fills as tabs are
 * first shown. A tap goes out through requestIndex as a request only; nothing changes until
 * setActiveRoute stores the route, makes sure its page exists and then signals. Index and type are
 * worked out from the active route on every call, so they cannot drift from it.
 */
#include "app/ui/office/main/main_tab_controller.h"

#include <QVariant>

#include "app/ui/office/navigation/placeholder_page.h"

MainTabController::MainTabController(QString key, QList<MainNavItem> items, PageFactory factory, QObject* parent)
    : MainTabsRouter(parent), key_(std::move(key)), items_(std::move(items)), factory_(std::move(factory))
{
}

MainTabController::~MainTabController()
{
    // A page destroyed elsewhere left a null pointer here, and deleting null does nothing, so no
    // page is deleted twice.
    for (const QPointer<QWidget>& page : pages_)
        delete page.data();
}

int MainTabController::activeIndex() const
{
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i].route == activeRoute_)
            return i;
    }
    return -1;
}

std::optional<MainNavItemType> MainTabController::activeType() const
{
    const int index = activeIndex();
    if (index >= 0)
        return items_[index].type;
    if (activeRoute_ == QStringLiteral("LeistungenRoute"))
        return MainNavItemType::leistungen;
    return std::nullopt;
}

void MainTabController::setActiveRoute(const QString& route)
{
    if (route == activeRoute_)
        return;
    const int before = activeIndex();
    activeRoute_ = route;
    // Built before the signals, so a listener already finds the page in builtPages.
    page(route);
    emit activeRouteChanged(route);
    emit mainRouteChanged();
    // Two routes without an item both have index -1, so a switch between them is announced
    // although the number stays the same.
    if (activeIndex() != before || activeIndex() < 0)
        emit activeIndexChanged(activeIndex());
}

void MainTabController::requestIndex(int index)
{
    if (index < 0 || index >= items_.size())
        return;
    emit tabRequested(items_[index].route);
}

QWidget* MainTabController::page(const QString& route)
{
    if (QWidget* existing = pages_.value(route))
        return existing;
    QWidget* built = factory_ ? factory_(route) : new PlaceholderPage(route);
    pages_.insert(route, built);
    built->setProperty(kPageProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    return built;
}

QList<QWidget*> MainTabController::builtPages() const
{
    QList<QWidget*> out;
    for (const QPointer<QWidget>& page : pages_) {
        if (page)
            out << page.data();
    }
    return out;
}
