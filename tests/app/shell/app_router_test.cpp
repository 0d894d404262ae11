/*
 * Checks the office application's navigation: guards that redirect a request, the stack of pages
 * with its tabs, results handed back on leaving, failing pages, recorded screens and the keyboard
 * shortcuts. Most tests drive a bare router over a session they set themselves; the last one runs
 * the whole application on an embedded backend. Stack changes are visible at once, while results
 * and deletions are checked after drainEvents(). The stack lists the scaffold as one entry, and
 * the open tab inside it is asked for separately.
 */
#include <memory>
#include <optional>
#include <stdexcept>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/office/main/practice_app.h"
#include "app/ui/office/main/route_table.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/placeholder_page.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/navigation/tracking_navigator_observer.h"
#include "app/ui/shared/main/dialog_parent.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/shared/views/errors/build_error_view.h"
#include "app/ui/shared/views/errors/error_surface.h"
#include "app/utils/unsaved_changes_guard.h"
#include "backend/local_backend.h"
#include "platform/async/outcome.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/support/answers.h"
#include "tests/support/crash_reports.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::answer;
using lumrik::test::drainEvents;

namespace router_test {

// Thrown by a page that cannot be built; a type of its own, so that its one report is this test's.
struct BrokenPageError : std::runtime_error {
    // Both error types carry the same text, so only the type name in a report tells them apart.
    BrokenPageError() : std::runtime_error("kaputt") {}
};
// The same for a page pushed without a route (reports are made once per error type and process).
struct BrokenEditorError : std::runtime_error {
    BrokenEditorError() : std::runtime_error("kaputt") {}
};

} // namespace router_test

namespace {

// Only the metadata differs between the sessions of these tests; the office_id in it is what
// decides whether the user belongs to a practice.
AuthSession sessionWith(Row appMetadata)
{
    AuthSession session;
    session.accessToken = u"token"_s;
    session.user = AuthUser{u"user-1"_s, u"anna@praxis-a.de"_s, std::move(appMetadata)};
    return session;
}

// A router over a session the test sets.
struct RouterWorld {
    // Declared before the router, whose guards read it through reader(). They get the session as
    // it is at the time of the call, not a copy from the construction.
    std::optional<AuthSession> session;
    AppRouter router;

    // A test can pass a changed route table. The last argument builds what is shown in place of a
    // page that throws while it is built.
    explicit RouterWorld(std::optional<AuthSession> signedIn, QList<RouteDef> routes = appRouteTable())
        : session(std::move(signedIn)),
          router(AuthGuard(reader()), OfficeGuard(reader()), std::move(routes), buildErrorSurface)
    {
    }

    SessionReader reader()
    {
        // Captures this, so a RouterWorld has to stay where it was created.
        return [this] { return session; };
    }
};

} // namespace

// The guards run in a fixed order: first the session, then the practice, then the arguments. A
// guard that refuses replaces the request with its own page, so the stack never holds the refused
// one.
TEST(AppRouterGuards, SendTheRequestWhereSessionPracticeAndArgumentsAllow)
{
    const std::optional<AuthSession> signedOut;
    const auto noPractice = sessionWith(Row::object());
    // Missing and null both mean no practice, but 0 counts as a practice id: the check is for a
    // value being there, not for a positive number.
    const auto practiceNull = sessionWith(Row{{"office_id", nullptr}});
    const auto practiceZero = sessionWith(Row{{"office_id", 0}});
    const auto practice = sessionWith(Row{{"office_id", 5}});
    struct Case {
        const char* name;
        std::optional<AuthSession> session;
        PageRouteInfo requested;
        QStringList stack;
    };
    // An argument check belongs to the single route: ComplaintsRoute without arguments falls back
    // to the scaffold, while WaitlistEntryRoute opens without them. The last case fails both the
    // session and the argument check and ends at the login page, which proves the order.
    const Case cases[] = {
        {"signed out, patient detail", signedOut, PatientDetailRoute(), {u"LoginRoute"_s}},
        {"signed out, no-practice page", signedOut, NoOfficeRoute(), {u"LoginRoute"_s}},
        {"signed out, unguarded page", signedOut, SetPasswordRoute(), {u"SetPasswordRoute"_s}},
        {"no practice in the metadata", noPractice, PatientDetailRoute(), {u"NoOfficeRoute"_s}},
        {"practice id null", practiceNull, CalendarRoute(), {u"NoOfficeRoute"_s}},
        {"practice id 0", practiceZero, PatientDetailRoute(), {u"PatientDetailRoute"_s}},
        {"practice, route needing arguments opened without", practice, PageRouteInfo(u"ComplaintsRoute"_s),
         {u"MainScaffold"_s}},
        {"practice, route needing arguments opened with them", practice, ComplaintsRoute({.patientId = 7}),
         {u"ComplaintsRoute"_s}},
        {"practice, route without that guard opened without", practice, PageRouteInfo(u"WaitlistEntryRoute"_s),
         {u"WaitlistEntryRoute"_s}},
        {"signed out beats missing arguments", signedOut, PageRouteInfo(u"ReportRoute"_s), {u"LoginRoute"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that no stack or session carries over.
        RouterWorld world(c.session);
        world.router.replaceAll({c.requested});
        EXPECT_EQ(world.router.stackNames(), c.stack);
    }
}

// The calendar is a tab and not a stack entry of its own, so the member's stack shows just the
// scaffold and the calendar appears as its active tab.
TEST(AppRouterGuards, TheInitialRouteIsTheCalendarTabForAMemberAndTheLoginPageOtherwise)
{
    RouterWorld member(sessionWith(Row{{"office_id", 3}}));
    member.router.start();
    EXPECT_EQ(member.router.stackNames(), QStringList{u"MainScaffold"_s});
    EXPECT_EQ(member.router.activeTab(), u"CalendarRoute"_s);

    RouterWorld signedOut(std::nullopt);
    signedOut.router.start();
    EXPECT_EQ(signedOut.router.stackNames(), QStringList{u"LoginRoute"_s});
}

TEST(AppRouter, PushesPopsWithAResultAndNavigatesBackToAnOpenRoute)
{
    // The anamnesis route without its screen: the router shows the placeholder page naming it.
    QList<RouteDef> routes = appRouteTable();
    for (RouteDef& def : routes) {
        // Clearing the page builder keeps the route known to the router but leaves it without a
        // screen. The changed copy of the table then goes into the world.
        if (def.name == PatientAnamneseRoute::kName)
            def.page = {};
    }
    RouterWorld world(sessionWith(Row{{"office_id", 3}}), routes);
    world.router.start();
    auto* view = world.router.view();

    // The push is already done when this line ends, but its task stays open until the invoice page
    // leaves the stack. Keeping the task allows the result to be read later.
    QCoro::Task<Outcome<std::optional<QVariant>>> answer =
        outcomeOf(world.router.push(InvoiceDetailRoute({.invoiceId = 12})));
    world.router.push(PatientAnamneseRoute(PatientAnamneseRouteArgs{}));
    EXPECT_EQ(world.router.stackNames(), (QStringList{u"MainScaffold"_s, u"InvoiceDetailRoute"_s, u"PatientAnamneseRoute"_s}));
    // The router's top page and the widget the view shows have to be the same object.
    EXPECT_EQ(view->currentWidget(), world.router.topPage());
    EXPECT_EQ(qobject_cast<PlaceholderPage*>(world.router.topPage())->routeName(), u"PatientAnamneseRoute"_s);
    EXPECT_EQ(AppRouter::of(world.router.topPage()), &world.router);

    // Two pops: the first takes away the anamnesis page without a result, the second the invoice
    // page, whose value completes the task from above.
    world.router.pop();
    world.router.pop(QVariant(u"bezahlt"_s));
    // The waiting caller continues only when events are processed, so the task is not checked
    // before this.
    drainEvents();
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(QCoro::waitFor(std::move(answer)).take(), std::optional<QVariant>(u"bezahlt"_s));
    EXPECT_FALSE(world.router.pop()) << "the last route stays";

    // navigate: an open route comes back to the top, a tab opens inside the scaffold.
    world.router.push(PatientSelectionRoute({.forWaitlist = true}));
    world.router.push(StyleGuideRoute());
    // The scaffold is already open below, so both pages above it are removed and only its tab
    // changes; no second scaffold is pushed.
    world.router.navigate(PatientsRoute());
    EXPECT_EQ(world.router.stackNames(), QStringList{u"MainScaffold"_s});
    EXPECT_EQ(world.router.activeTab(), u"PatientsRoute"_s);
    auto* scaffold = dynamic_cast<TabHost*>(world.router.topPage());
    ASSERT_NE(scaffold, nullptr);
    EXPECT_EQ(scaffold->activeTab(), u"PatientsRoute"_s);

    world.router.push(InvoiceDetailRoute({.invoiceId = 12}));
    world.router.push(StyleGuideRoute());
    // The invoice route is open with id 12. It comes back to the top with the page above it
    // removed, and takes over the new arguments, so its id is 13 afterwards.
    world.router.navigate(InvoiceDetailRoute({.invoiceId = 13}));
    EXPECT_EQ(world.router.stackNames(), (QStringList{u"MainScaffold"_s, u"InvoiceDetailRoute"_s}));
    EXPECT_EQ(world.router.top()->argsAs<InvoiceDetailRouteArgs>()->invoiceId, 13) << "arguments replaced";

    world.router.popUntilRoot();
    EXPECT_EQ(world.router.stackNames(), QStringList{u"MainScaffold"_s});
    drainEvents(); // the removed routes' results, so that no caller is left waiting
}

// A widget finds its router through the page it sits in, so code inside a page needs no reference
// to the router.
TEST(AppRouter, NavigationShorthandsUseTheRouterOfTheWidgetsPage)
{
    RouterWorld world(sessionWith(Row{{"office_id", 3}}));
    world.router.start();
    auto* child = new QWidget(world.router.topPage());

    navigate(child, TherapistsRoute());
    EXPECT_EQ(world.router.activeTab(), u"TherapistsRoute"_s);
    pushRoute(child, LicensesRoute());
    EXPECT_EQ(world.router.stackNames(), (QStringList{u"MainScaffold"_s, u"LicensesRoute"_s}));
    // Called on the new top page and not on the child, which sits in the scaffold underneath.
    popOnce(world.router.topPage());
    EXPECT_EQ(world.router.stackNames(), QStringList{u"MainScaffold"_s});
    drainEvents();
}

// A page that throws still gets its place on the stack, so going back works as usual. The surface
// appears for each push, the report only for the first one of its error type.
TEST(AppRouter, APageThatFailsToBuildShowsTheErrorSurfaceEveryTimeAndIsReportedOnce)
{
    // Declared first, so that reports are caught from the start of the router until the end of the
    // test.
    const lumrik::test::InstalledCrashReports installed;
    const std::shared_ptr<lumrik::test::CapturedCrashReports>& reports = installed.reports;
    QList<RouteDef> routes = appRouteTable();
    for (RouteDef& def : routes) {
        if (def.name == StyleGuideRoute::kName)
            def.page = [](const PageRouteInfo&) -> QWidget* { throw router_test::BrokenPageError(); };
    }
    RouterWorld world(sessionWith(Row{{"office_id", 3}}), routes);
    world.router.start();
    // Pushed twice on purpose: the stack has to show two entries, while the reports below may hold
    // only one.
    world.router.push(StyleGuideRoute());
    world.router.push(StyleGuideRoute());

    EXPECT_EQ(world.router.stackNames(), (QStringList{u"MainScaffold"_s, u"StyleGuideRoute"_s, u"StyleGuideRoute"_s}));
    EXPECT_NE(qobject_cast<BuildErrorView*>(world.router.topPage()), nullptr);
    // This world registers no services, so the calendar tab behind the scaffold fails to build too (its own
    // report, once per process): only the broken page's reports count here.
    std::vector<CrashReporting::Event> broken;
    for (const CrashReporting::Event& e : reports->events) {
        // Messages end with the type name of the error, which is enough to sort out the reports of
        // other pages.
        if (e.message.endsWith(u"BrokenPageError"_s))
            broken.push_back(e);
    }
    ASSERT_EQ(broken.size(), 1u);
    const CrashReporting::Event& event = broken[0];
    EXPECT_EQ(event.message, u"Fehlerfläche angezeigt: router_test::BrokenPageError"_s);
    EXPECT_EQ(event.level, CrashReporting::Level::Error);
    EXPECT_EQ(event.tags, (CrashReporting::Tags{{u"source"_s, u"error_surface"_s}}));
    EXPECT_EQ(event.hint.at(u"flutter_error.exception_type"_s), u"router_test::BrokenPageError"_s);
    EXPECT_EQ(event.hint.at(u"flutter_error.library"_s), u"router"_s);
    world.router.popUntilRoot();
    drainEvents();
}

// Such a page has a name on the stack but no entry in the route table. It still behaves like a
// routed one: it becomes the top page, knows its router, can refuse to go and hands a result to
// its caller.
TEST(AppRouter, AFullPageWithoutARoutePopsWithItsResultHonoursItsHookAndShowsTheErrorSurfaceWhenItFails)
{
    const lumrik::test::InstalledCrashReports installed;
    RouterWorld world(sessionWith(Row{{"office_id", 3}}));
    world.router.start();
    // Turns null by itself once the label is deleted, which is how the test later sees that the
    // page is gone.
    QPointer<QLabel> shown;
    QCoro::Task<Outcome<std::optional<QVariant>>> answer =
        outcomeOf(pushPage(world.router.topPage(), u"Testseite"_s, [&]() -> QWidget* {
            shown = new QLabel(u"Seite ohne Route"_s);
            return shown;
        }));
    // The builder runs during the push, so the pointer is set without waiting for events.
    ASSERT_TRUE(shown);
    EXPECT_EQ(world.router.topPage(), shown.data());
    EXPECT_EQ(world.router.view()->currentWidget(), shown.data());
    EXPECT_EQ(world.router.stackNames(), (QStringList{u"MainScaffold"_s, u"Testseite"_s}));
    EXPECT_EQ(AppRouter::of(shown), &world.router);

    bool mayGo = false;
    // The hook is asked again at each attempt and reads mayGo by reference: false keeps the page
    // and makes maybePop() return false, true lets it go with its result.
    world.router.setPopHook(shown, [&] { return mayGo; });
    EXPECT_FALSE(world.router.maybePop()) << "the page's hook keeps it";
    EXPECT_EQ(world.router.topPage(), shown.data());
    mayGo = true;
    EXPECT_TRUE(world.router.maybePop(QVariant(42)));
    // Lets the deletion of the page and the waiting caller finish before both are checked.
    drainEvents();
    EXPECT_EQ(world.router.stackNames(), QStringList{u"MainScaffold"_s});
    EXPECT_FALSE(shown) << "the page is deleted when it leaves";
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(QCoro::waitFor(std::move(answer)).take(), std::optional<QVariant>(42));

    // Uses the second error type, since a report for the first one may already have been made in
    // this process and would not come again.
    world.router.pushPage(u"Kaputt"_s, []() -> QWidget* { throw router_test::BrokenEditorError(); });
    EXPECT_EQ(world.router.stackNames(), (QStringList{u"MainScaffold"_s, u"Kaputt"_s}));
    EXPECT_NE(qobject_cast<BuildErrorView*>(world.router.topPage()), nullptr);
    QStringList reported;
    for (const CrashReporting::Event& event : installed.reports->events)
        reported << event.message;
    // (The scaffold of this bare router may report its own missing services; only this page's failure counts.)
    EXPECT_EQ(reported.count(u"Fehlerfläche angezeigt: router_test::BrokenEditorError"_s), 1);
    EXPECT_TRUE(world.router.pop());
    drainEvents();
}

// Follows a short walk through the application and then reads the stored events. Starting records
// the scaffold and its calendar tab, a push and a change of tab one screen each; leaving a page
// and replacing one record nothing.
TEST(TrackingNavigatorObserver, RecordsEveryPushedScreenButNoBlankName)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    auto backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    // A second client on the same backend, used below to read the stored events independently of
    // the signed-in user.
    std::unique_ptr<LocalBackend> service = backend->newServiceClient();
    // Usage events come from signed-in users only.
    backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
    QCoro::waitFor(backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
    TrackingService tracking(backend, u"1.0.0"_s);

    RouterWorld world(sessionWith(Row{{"office_id", 3}}));
    // The observer gets the tracking service through a function and so looks it up when needed.
    // Service and router are both declared earlier and outlive it.
    TrackingNavigatorObserver observer(world.router, [&tracking] { return &tracking; });
    world.router.start();
    world.router.push(StatisticsRoute());
    // Removes the statistics page and opens the patients tab. Only the tab is recorded, not the
    // scaffold coming back to the top.
    world.router.navigate(PatientsRoute());
    // Only the scaffold is left by now, so this pop changes nothing and must leave no event.
    world.router.pop();
    world.router.replace(WaitlistRoute());
    // Called directly on the observer with a name of blanks only, which must be dropped and not
    // stored as a screen.
    observer.didPush(PageRouteInfo(u"  "_s));
    drainEvents();

    QStringList screens;
    // Ordered by id, so that the screens come out in the order in which they were recorded.
    for (const Row& row : QCoro::waitFor(service->from(u"tracking_event"_s).select().order(u"id"_s).list())) {
        EXPECT_EQ(row["event"], "screen_opened");
        screens << rowString(row["properties"]["screen"]);
    }
    EXPECT_EQ(screens, (QStringList{u"MainScaffold"_s, u"CalendarRoute"_s, u"StatisticsRoute"_s, u"PatientsRoute"_s}))
        << "not the replacement";
}

// Two routes are equal when their names and the values of their arguments are, even if the
// argument objects are different ones. Equal arguments must also have equal hashes, and the
// printed text names the unset fields as null.
TEST(RouteArgs, CompareHashAndPrintByTheirFields)
{
    const ReportRouteArgs report{.appointmentId = 4, .finding = u"Schulter frei"_s,
                                 .appointmentStatus = AppointmentStatus::completed};
    EXPECT_EQ(ReportRoute(report), ReportRoute(report));
    EXPECT_NE(ReportRoute(report), ReportRoute({.appointmentId = 5}));
    // The same name does not suffice: a route with arguments differs from one opened without.
    EXPECT_NE(ReportRoute(report), PageRouteInfo(u"ReportRoute"_s)) << "a record against none";
    EXPECT_EQ(ReportRoute(report).args->hash(), ReportRoute(report).args->hash());
    EXPECT_EQ(ReportRoute(report).args->toString(),
              u"ReportRouteArgs{key: null, appointmentId: 4, initialReport: null, previousReport: null, "
              "prescriptionDate: null, appointmentDate: null, finding: Schulter frei, appointmentStatus: completed}"_s);

    // Functions cannot be compared by content, so the callback is held by pointer. Using the same
    // pointer in both routes makes them equal; a newly made one differs although url and title
    // match.
    const RouteCallback rename = std::make_shared<const std::function<void()>>([] {});
    const PdfViewerRouteArgs pdf{.url = u"documents/1.pdf"_s, .title = u"Rechnung"_s, .onRename = rename};
    EXPECT_EQ(PdfViewerRoute(pdf), PdfViewerRoute(pdf));
    EXPECT_NE(PdfViewerRoute(pdf),
              PdfViewerRoute({.url = pdf.url, .title = pdf.title, .onRename = std::make_shared<const std::function<void()>>()}))
        << "callbacks compare by identity";
    // A set callback prints as a fixed text and a missing one as null, so the text does not depend
    // on what the function does.
    EXPECT_EQ(PdfViewerRoute(pdf).args->toString(),
              u"PdfViewerRouteArgs{key: null, url: documents/1.pdf, title: Rechnung, onRename: Instance of 'Closure', "
              "onDelete: null}"_s);
}

// Escape goes back one page and stops at the scaffold, F5 opens the patients and F4 the calendar.
// With unsaved changes the active guard is asked first, and its answer decides whether the tab
// changes.
TEST(PracticeApp, EscapePopsAndTheFunctionKeysOpenCalendarAndPatientsAfterTheDiscardQuestion)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    auto backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    std::unique_ptr<LocalBackend> service = backend->newServiceClient();
    const AuthUser user = backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
    const Row office = QCoro::waitFor(service->from(u"office"_s).insert(Row{{"name", "Praxis A"}}).single());
    // Ties the user to the practice. A session without one would lead to the page for users
    // without a practice, not to the scaffold the checks below expect.
    QCoro::waitFor(service->from(u"user_profile"_s)
                       .insert(backend_test::BackendWorld::profile(user, office["id"].get<qint64>()))
                       .single());
    QCoro::waitFor(backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));

    PracticeApp app(backend);
    AppRouter& router = app.router();
    EXPECT_EQ(AppRouter::root(), &router);
    // The parent for dialogs follows the top page, so it has to change with the push below without
    // anyone setting it.
    EXPECT_EQ(DialogParent::global().current(), router.topPage());
    router.push(WaitlistRoute());
    EXPECT_EQ(DialogParent::global().current(), router.topPage()) << "toasts go where the user is";
    QTest::keyClick(&app, Qt::Key_Escape);
    EXPECT_EQ(router.stackNames(), QStringList{u"MainScaffold"_s});
    // Pressing Escape again at the scaffold must neither empty the stack nor close the last page.
    QTest::keyClick(&app, Qt::Key_Escape);
    EXPECT_EQ(router.stackNames(), QStringList{u"MainScaffold"_s}) << "the last route stays";

    // No guard is active yet, so the tab changes without a question.
    QTest::keyClick(&app, Qt::Key_F5);
    drainEvents();
    EXPECT_EQ(router.activeTab(), u"PatientsRoute"_s);

    bool mayLeave = false;
    // Reads mayLeave by reference, so one guard can first refuse and later agree.
    auto guard = std::make_shared<const DiscardGuard>([&mayLeave] { return answer(mayLeave); });
    setActiveDiscardGuard(guard);
    QTest::keyClick(&app, Qt::Key_F4);
    // The question is answered asynchronously, so the tab is checked only after the events have
    // run, also when the answer is no.
    drainEvents();
    EXPECT_EQ(router.activeTab(), u"PatientsRoute"_s) << "the user keeps the changes";
    mayLeave = true;
    QTest::keyClick(&app, Qt::Key_F4);
    drainEvents();
    EXPECT_EQ(router.activeTab(), u"CalendarRoute"_s);
    // The active guard is shared state beyond this test, and it refers to a local variable; left
    // in place, it would read that variable after its end.
    clearActiveDiscardGuard(guard);
}
