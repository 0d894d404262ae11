#pragma once

// The application's one router: a stack of named routes shown in a QStackedWidget, the top one visible.
// MainScaffold hosts the main tabs as child routes; opening a child opens (or brings back) the scaffold
// with that tab. Before a route opens, the guards of its table entry run in order; a guard that redirects
// replaces the requested route, and the guards of the new one run again until none redirects.
//
// Pages are built when their route opens and deleted when it leaves the stack; a page whose construction
// throws is replaced by the error page. The route table and the error page come from the composition root,
// so the router names no screen. A pushed route's result arrives when it is popped (none when it
// is removed otherwise). The root router (the one PracticeApp made) is reachable through root(); widgets
// find the router of their page through of().

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/navigation/route_guards.h"
#include "app/ui/office/navigation/route_def.h"
#include "platform/async/life_guard.h"

class AppRouter;
class DetailNavigationManager;

// The widget that shows a router's stack.
class RouterView final : public QStackedWidget {
    Q_OBJECT
public:
    explicit RouterView(AppRouter& router);
    AppRouter* router() const;

private:
    QPointer<QObject> router_;
};

class AppRouter final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRedirects = 16;

    // Builds what is shown in place of a page whose construction threw; `library` names the builder
    // ("router"). Without one the failure reaches whoever opened the route.
    using ErrorPageBuilder = std::function<QWidget*(std::exception_ptr error, const QString& library, QWidget* parent)>;

    AppRouter(AuthGuard authGuard, OfficeGuard officeGuard, QList<RouteDef> routes, ErrorPageBuilder errorPage,
              QObject* parent = nullptr);
    ~AppRouter() override;

    // The stack's widget; give it a parent (the root widget's layout) to show it.
    RouterView* view() const { return view_; }

    // The router of the root widget in force, or null.
    static AppRouter* root();
    static void setRoot(AppRouter* router);
    // The router whose page holds `context`; null when there is none.
    static AppRouter* of(const QWidget* context);

    // Opens the initial route (MainScaffold with its initial tab) on an empty stack.
    void start();

    // Opens the route on top; completes with the result it is popped with.
    QCoro::Task<std::optional<QVariant>> push(PageRouteInfo route);
    // Opens a full page that has no route of its own (an editor, a detail page reached only from another
    // page) on top. `name` stands for it in stack() and stackNames(); pops, pop hooks and results work as
    // for a route. A builder that throws shows the error page in its place.
    using PageBuilder = std::function<QWidget*()>;
    QCoro::Task<std::optional<QVariant>> pushPage(QString name, PageBuilder build);
    // Brings an open route of that name back to the top (popping what lies above it; its arguments are
    // replaced when they differ) or pushes it. A tab opens inside the main scaffold.
    void navigate(PageRouteInfo route);
    // Replaces the top route.
    void replace(PageRouteInfo route);
    // Replaces the whole stack with `routes` (the last one on top).
    void replaceAll(QList<PageRouteInfo> routes);

    bool canPop() const { return entries_.size() > 1; }
    // Pops the top route with `result`; false (nothing happens) when it is the only one.
    bool pop(std::optional<QVariant> result = std::nullopt);

    // Answers whether the page may go now; a page that refuses (unsaved changes) may ask the user and pop
    // itself afterwards.
    using PopHook = std::function<bool()>;
    // Installs the hook of the page holding `context` (an empty hook removes it); nothing happens for a
    // widget outside every page.
    void setPopHook(const QWidget* context, PopHook hook);
    // The pop a user asks for (Escape, a back button, a crumb): like pop(), but the top page's hook may
    // refuse it. Answers whether the route was popped.
    bool maybePop(std::optional<QVariant> result = std::nullopt);
    // Pops until `keep` holds for the top route or only one is left.
    void popUntil(const std::function<bool(const PageRouteInfo&)>& keep);
    void popUntilRoot();

    QList<PageRouteInfo> stack() const;
    QStringList stackNames() const;
    std::optional<PageRouteInfo> top() const;
    QWidget* topPage() const;
    // The active tab of the main scaffold when it is on top; empty otherwise.
    QString activeTab() const;

    // The breadcrumb trail of the detail pages on this router's stack; null when none was given.
    void setDetailNavigation(std::shared_ptr<DetailNavigationManager> trail) { detailNavigation_ = std::move(trail); }
    DetailNavigationManager* detailNavigation() const { return detailNavigation_.get(); }

signals:
    // A route that was pushed: the initial route, push, navigate to a route that was not open, a tab
    // opened (with its scaffold, or by navigate). Not on pop, replace or removal.
    void pushed(const PageRouteInfo& route);
    void stackChanged();

private:
    // What a pushed route is popped with, and who awaits it.
    struct Result;
    struct Entry {
        PageRouteInfo route;
        QPointer<QWidget> page;
        std::shared_ptr<Result> result;
        QString activeTab;
        PopHook popHook;
    };
    // A request after its guards: the route that opens, and the tab to show in it.
    struct Resolved {
        PageRouteInfo route;
        QString tab;
    };

    Resolved resolve(PageRouteInfo requested, bool preferTab) const;
    const RouteDef* topLevel(const QString& name) const;
    const RouteDef* tabParent(const QString& name) const;
    std::vector<RouteGuard> guardsOf(const RouteDef& def) const;
    QWidget* buildPage(const RouteDef& def, const PageRouteInfo& route);
    // The page of a tab, for the page that hosts the tabs.
    QWidget* buildTabPage(const QString& parentName, const QString& childName);
    // Builds and shows the route on top; `announce`: a push (pushed() is emitted), not a replacement.
    std::shared_ptr<Result> open(const Resolved& resolved, bool announce);
    std::shared_ptr<Result> openBuilt(const Resolved& resolved, bool announce, const PageBuilder& build);
    void showTab(Entry& entry, const QString& tab);
    // The tab the entry's page shows (its host may switch by itself), else the one last opened.
    static QString tabOf(const Entry& entry);
    void removeTop(std::optional<QVariant> result);
    void refreshView();

    QList<RouteDef> routes_;
    ErrorPageBuilder errorPage_;
    RouteGuard authGuard_;
    RouteGuard officeGuard_;
    RouteGuard requiredArgsGuard_;
    QPointer<RouterView> view_;
    std::vector<Entry> entries_;
    std::shared_ptr<DetailNavigationManager> detailNavigation_;
    LifeGuard life_;
};
