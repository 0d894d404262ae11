/*
 * Keeps the stack of open pages and the widget that shows it in step. A request passes through
 * resolve, which applies tabs and guards, then through open and openBuilt, which build the page,
 * add it to the view and emit the signals. removeTop is the counterpart that takes a page off.
 * Each entry shares a Result with the coroutine that pushed it, and removal completes that Result
 * from the event loop. The public operations combine these steps, resolving before they remove
 * anything, so a request that throws leaves the stack as it was.
 */
#include "app/ui/office/navigation/app_router.h"

#include <coroutine>

#include "app/ui/office/navigation/page_construction.h"
#include "app/ui/office/navigation/placeholder_page.h"
#include "app/ui/office/navigation/tab_host.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// A QPointer, so root() answers null once the root router has been destroyed.
QPointer<AppRouter>& rootRouter()
{
    static QPointer<AppRouter> router;
    return router;
}

} // namespace

// Shared by the stack entry and the coroutine awaiting it, so it survives the entry's removal. It
// has room for one waiter.
struct AppRouter::Result {
    std::optional<QVariant> value;
    bool done = false;
    std::coroutine_handle<> waiter;
    void complete(std::optional<QVariant> v);
};

namespace {

// Trivially destructible on purpose (see platform/async/async.h).
struct ResultAwaiter {
    // Both point into a Result, which the awaiting coroutine must keep alive through its own
    // shared pointer.
    bool* done;
    std::coroutine_handle<>* waiter;
    bool await_ready() const noexcept { return *done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { *waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace

RouterView::RouterView(AppRouter& router) : router_(&router) {}

AppRouter* RouterView::router() const
{
    return static_cast<AppRouter*>(router_.data());
}

// The value is stored before the waiter resumes, because the waiter reads it at once. Clearing the
// handle first and testing `done` mean a waiter is resumed once at most.
void AppRouter::Result::complete(std::optional<QVariant> v)
{
    if (done)
        return;
    done = true;
    value = std::move(v);
    if (auto handle = std::exchange(waiter, {}))
        handle.resume();
}

AppRouter::AppRouter(AuthGuard authGuard, OfficeGuard officeGuard, QList<RouteDef> routes, ErrorPageBuilder errorPage,
                     QObject* parent)
    : QObject(parent), routes_(std::move(routes)), errorPage_(std::move(errorPage)), authGuard_(std::move(authGuard)),
      officeGuard_(std::move(officeGuard)), requiredArgsGuard_(RequiredArgsGuard()), view_(new RouterView(*this))
{
}

AppRouter::~AppRouter()
{
    // Expired before the view goes, so a tab host asking for a page during the teardown gets a
    // placeholder instead of calling into this router.
    life_.expire();
    // Results still awaited stay pending: resuming their callers now would let them run into a router
    // and pages that are being torn down.
    delete view_.data();
}

AppRouter* AppRouter::root()
{
    return rootRouter().data();
}

void AppRouter::setRoot(AppRouter* router)
{
    rootRouter() = router;
}

AppRouter* AppRouter::of(const QWidget* context)
{
    // Walks up from the widget itself, so the nearest enclosing view decides.
    for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (const auto* view = qobject_cast<const RouterView*>(widget))
            return view->router();
    }
    return nullptr;
}

void AppRouter::start()
{
    for (const RouteDef& def : routes_) {
        if (def.initial) {
            // Resolved before the stack is cleared, so a guard or lookup that throws leaves the
            // old pages in place.
            const Resolved resolved = resolve(PageRouteInfo(def.name), false);
            while (!entries_.empty())
                removeTop(std::nullopt);
            open(resolved, true);
            return;
        }
    }
}

const RouteDef* AppRouter::topLevel(const QString& name) const
{
    for (const RouteDef& def : routes_) {
        if (def.name == name)
            return &def;
    }
    return nullptr;
}

const RouteDef* AppRouter::tabParent(const QString& name) const
{
    for (const RouteDef& def : routes_) {
        for (const RouteDef& child : def.children) {
            if (child.name == name)
                return &def;
        }
    }
    return nullptr;
}

std::vector<RouteGuard> AppRouter::guardsOf(const RouteDef& def) const
{
    std::vector<RouteGuard> guards;
    if (def.authGuard)
        guards.push_back(authGuard_);
    if (def.officeGuard)
        guards.push_back(officeGuard_);
    if (def.requiredArgsGuard)
        guards.push_back(requiredArgsGuard_);
    return guards;
}

// Looks the name up again after every redirect, since the new route may be a tab or have other
// guards. Sixteen redirects in a row are followed; the seventeenth throws, which ends guards that
// redirect to each other.
AppRouter::Resolved AppRouter::resolve(PageRouteInfo requested, bool preferTab) const
{
    for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
        const RouteDef* parent = tabParent(requested.name);
        const RouteDef* def = topLevel(requested.name);
        Resolved resolved;
        // A name that is both a tab and a top-level route is settled by `preferTab`: push opens
        // the page of its own, navigate the tab. A name that is just a tab opens its parent either
        // way.
        if (parent && (preferTab || !def)) {
            def = parent;
            resolved = {PageRouteInfo(parent->name), requested.name};
        } else if (def) {
            resolved.route = requested;
            // Opening the parent itself shows its initial tab; without one the tab stays empty and
            // openBuilt leaves the page as built.
            for (const RouteDef& child : def->children) {
                if (child.initial)
                    resolved.tab = child.name;
            }
        } else {
            throw ArgumentError(u"There is no route named "_s + requested.name + u'.');
        }
        std::optional<PageRouteInfo> redirect;
        for (const RouteGuard& guard : guardsOf(*def)) {
            // The guards are those of the parent when a tab is asked for, but they are given the
            // route as requested, with the tab's name and arguments.
            redirect = guard(requested);
            if (redirect)
                break;
        }
        if (!redirect)
            return resolved;
        requested = std::move(*redirect);
    }
    throw StateError(u"The guards redirect more than %1 times in a row."_s.arg(kMaxRedirects));
}

QWidget* AppRouter::buildPage(const RouteDef& def, const PageRouteInfo& route)
{
    QWidget* page = nullptr;
    try {
        if (def.page)
            page = def.page(route);
        else if (!def.children.isEmpty())
            page = new TabsPlaceholderPage(def.name);
        else
            page = new PlaceholderPage(def.name);
    } catch (...) {
        if (!errorPage_)
            throw;
        return errorPage_(std::current_exception(), u"router"_s, nullptr);
    }
    if (auto* host = dynamic_cast<TabHost*>(page)) {
        // The host keeps this factory and may call it after the router is gone, hence the token.
        host->setPageFactory([this, alive = life_.token(), parent = def.name](const QString& childName) -> QWidget* {
            if (!alive)
                return new PlaceholderPage(childName);
            return buildTabPage(parent, childName);
        });
    }
    return page;
}

QWidget* AppRouter::buildTabPage(const QString& parentName, const QString& childName)
{
    const RouteDef* parent = topLevel(parentName);
    if (parent) {
        for (const RouteDef& child : parent->children) {
            if (child.name == childName) {
                // A tab may be built after the scope in openBuilt has ended, so it opens one of
                // its own.
                PageConstruction::Scope building;
                return buildPage(child, PageRouteInfo(childName));
            }
        }
    }
    return new PlaceholderPage(childName);
}

QString AppRouter::tabOf(const Entry& entry)
{
    if (const auto* host = dynamic_cast<const TabHost*>(entry.page.data()); host && !host->activeTab().isEmpty())
        return host->activeTab();
    return entry.activeTab;
}

std::shared_ptr<AppRouter::Result> AppRouter::open(const Resolved& resolved, bool announce)
{
    // Found for every resolved route, because resolve takes the names it opens from the table's
    // top level.
    const RouteDef* def = topLevel(resolved.route.name);
    return openBuilt(resolved, announce, [&] { return buildPage(*def, resolved.route); });
}

// The page is built before the entry is stored, so a builder that throws leaves the stack
// unchanged. Signals go out after the view is up to date, and the result is returned from the
// local entry because a slot may already have changed the stack.
std::shared_ptr<AppRouter::Result> AppRouter::openBuilt(const Resolved& resolved, bool announce,
                                                       const PageBuilder& build)
{
    Entry entry;
    entry.route = resolved.route;
    entry.result = std::make_shared<Result>();
    {
        PageConstruction::Scope building;
        entry.page = build();
        view_->addWidget(entry.page);
        entries_.push_back(entry);
        if (!resolved.tab.isEmpty())
            showTab(entries_.back(), resolved.tab);
        refreshView();
    }
    if (announce) {
        emit pushed(entry.route);
        if (!resolved.tab.isEmpty())
            emit pushed(PageRouteInfo(resolved.tab));
    }
    emit stackChanged();
    return entry.result;
}

void AppRouter::showTab(Entry& entry, const QString& tab)
{
    entry.activeTab = tab;
    if (auto* host = dynamic_cast<TabHost*>(entry.page.data()))
        host->showTab(tab);
}

// Needs a non-empty stack. It emits no stackChanged, so that callers removing several pages can
// announce the change once.
void AppRouter::removeTop(std::optional<QVariant> result)
{
    Entry entry = std::move(entries_.back());
    entries_.pop_back();
    if (entry.page) {
        view_->removeWidget(entry.page);
        // Deferred, because the pop may come from a handler of this very page that is still
        // running.
        entry.page->deleteLater();
    }
    refreshView();
    // From the event loop: the awaiting caller may navigate again, which must not happen in the middle of
    // this change of the stack.
    QMetaObject::invokeMethod(
        this, [done = entry.result, value = std::move(result)]() mutable { done->complete(std::move(value)); },
        Qt::QueuedConnection);
}

void AppRouter::refreshView()
{
    if (!entries_.empty() && entries_.back().page)
        view_->setCurrentWidget(entries_.back().page);
}

QCoro::Task<std::optional<QVariant>> AppRouter::push(PageRouteInfo route)
{
    const std::shared_ptr<Result> result = open(resolve(std::move(route), false), true);
    // The local shared pointer keeps the Result alive here after removeTop has dropped the entry.
    co_await ResultAwaiter{&result->done, &result->waiter};
    co_return result->value;
}

QCoro::Task<std::optional<QVariant>> AppRouter::pushPage(QString name, PageBuilder build)
{
    // The name is not looked up in the table, so no guard runs and there is no tab.
    const Resolved resolved{PageRouteInfo(std::move(name)), {}};
    const std::shared_ptr<Result> result = openBuilt(resolved, true, [&]() -> QWidget* {
        try {
            return build();
        } catch (...) {
            if (!errorPage_)
                throw;
            return errorPage_(std::current_exception(), u"router"_s, nullptr);
        }
    });
    co_await ResultAwaiter{&result->done, &result->waiter};
    co_return result->value;
}

// With Main, A and B open, asking for a tab of Main pops B and A and switches the tab, keeping
// Main's page. The search runs from the bottom, so of two entries with the same name the lower one
// is kept.
void AppRouter::navigate(PageRouteInfo route)
{
    const Resolved resolved = resolve(std::move(route), true);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].route.name != resolved.route.name)
            continue;
        while (entries_.size() > i + 1)
            removeTop(std::nullopt);
        Entry& entry = entries_.back();
        // The page was built from its arguments, so different ones need a new page, which counts
        // as a push.
        if (!(entry.route == resolved.route)) {
            removeTop(std::nullopt);
            open(resolved, true);
            return;
        }
        // Asks the host for its current tab, since the user may have switched it; a tab already
        // showing is not announced again.
        if (!resolved.tab.isEmpty() && tabOf(entry) != resolved.tab) {
            showTab(entry, resolved.tab);
            emit pushed(PageRouteInfo(resolved.tab));
        }
        emit stackChanged();
        return;
    }
    open(resolved, true);
}

void AppRouter::replace(PageRouteInfo route)
{
    // Resolved first: if this throws, the current page stays.
    const Resolved resolved = resolve(std::move(route), false);
    if (!entries_.empty())
        removeTop(std::nullopt);
    open(resolved, false);
}

void AppRouter::replaceAll(QList<PageRouteInfo> routes)
{
    std::vector<Resolved> resolved;
    // All routes are resolved before the first page is removed, so one bad name cannot leave a
    // half-replaced stack.
    for (PageRouteInfo& route : routes)
        resolved.push_back(resolve(std::move(route), true));
    while (!entries_.empty())
        removeTop(std::nullopt);
    for (const Resolved& next : resolved)
        open(next, false);
}

bool AppRouter::pop(std::optional<QVariant> result)
{
    if (!canPop())
        return false;
    removeTop(std::move(result));
    emit stackChanged();
    return true;
}

void AppRouter::setPopHook(const QWidget* context, PopHook hook)
{
    for (Entry& entry : entries_) {
        if (entry.page && (entry.page == context || entry.page->isAncestorOf(context))) {
            entry.popHook = std::move(hook);
            return;
        }
    }
}

bool AppRouter::maybePop(std::optional<QVariant> result)
{
    if (!canPop())
        return false;
    // Copied: the hook may change the stack's hooks while it answers.
    const PopHook hook = entries_.back().popHook;
    if (hook && !hook())
        return false;
    // pop tests canPop again, which matters because the hook may itself have changed the stack.
    return pop(std::move(result));
}

void AppRouter::popUntil(const std::function<bool(const PageRouteInfo&)>& keep)
{
    bool popped = false;
    // `keep` is asked about the top route while another lies beneath it; the bottom route stays
    // without being asked.
    while (canPop() && !keep(entries_.back().route)) {
        removeTop(std::nullopt);
        popped = true;
    }
    if (popped)
        emit stackChanged();
}

void AppRouter::popUntilRoot()
{
    // The condition never holds, so the pops end at the bottom route: Main, A, B becomes Main.
    popUntil([](const PageRouteInfo&) { return false; });
}

QList<PageRouteInfo> AppRouter::stack() const
{
    QList<PageRouteInfo> routes;
    for (const Entry& entry : entries_)
        routes << entry.route;
    return routes;
}

QStringList AppRouter::stackNames() const
{
    QStringList names;
    for (const Entry& entry : entries_)
        names << entry.route.name;
    return names;
}

std::optional<PageRouteInfo> AppRouter::top() const
{
    if (entries_.empty())
        return std::nullopt;
    return entries_.back().route;
}

QWidget* AppRouter::topPage() const
{
    // Also null when the page was deleted from outside while its entry is still on the stack.
    return entries_.empty() ? nullptr : entries_.back().page.data();
}

QString AppRouter::activeTab() const
{
    return entries_.empty() ? QString() : tabOf(entries_.back());
}
