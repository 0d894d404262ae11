/*
 * Checks what happens when part of the interface fails to build: the surface shown in its place,
 * the report sent for it, the reload behind its button, and the filter that keeps expected sign-in
 * errors out of the reports. Reports are read back from capturing reporters that keep their events
 * in a list. The rebirth counter is shared by the whole process, so tests compare it with a value
 * taken beforehand and not with a fixed number. Requested reloads are given the event loop before
 * their results are read.
 */
#include <memory>
#include <stdexcept>

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/shared/main/app_rebirth.h"
#include "app/ui/shared/views/errors/boot_error_app.h"
#include "app/ui/shared/views/errors/build_error_view.h"
#include "app/ui/shared/views/errors/error_surface.h"
#include "app/utils/crash_reporting_setup.h"
#include "platform/crash/crash_reporting.h"
#include "platform/errors/errors.h"
#include "tests/support/crash_reports.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::CapturedCrashReports;
using lumrik::test::InstalledCrashReports;

namespace {

// The lines count up from 1, so a shortened stack shows which end was kept: cutting 200 lines to
// the first 60 gives exactly numberedLines(60), with no line break after the last one.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << u"#%1 frame"_s.arg(i);
    return lines.join(u'\n');
}

} // namespace

TEST(ErrorSurface, EachTypeIsReportedOncePerProcessWithAtMostSixtyStackLines)
{
    InstalledCrashReports installed;
    ErrorSurfaceReports reports;
    EXPECT_TRUE(reports.report(u"RangeError"_s, u"widgets library"_s, numberedLines(200)));
    // Refused although the stack differs from the first one: a new stack does not make a known
    // type new again.
    EXPECT_FALSE(reports.report(u"RangeError"_s, u"widgets library"_s, numberedLines(3)));
    EXPECT_TRUE(reports.report(u"StateError"_s, u"router"_s, QString()));

    ASSERT_EQ(installed.reports->events.size(), 2u);
    const CrashReporting::Event& first = installed.reports->events[0];
    EXPECT_EQ(first.message, u"Fehlerfläche angezeigt: RangeError"_s);
    // The hints are read with at(), which throws on a missing key, so the empty stack further down
    // must still be present as an entry.
    EXPECT_EQ(first.hint.at(u"flutter_error.stack"_s), numberedLines(60));
    EXPECT_EQ(installed.reports->events[1].hint.at(u"flutter_error.stack"_s), QString());
}

TEST(ErrorSurface, NamesTheThrownTypeAndShowsTheSurfaceEvenWhenTheReportFails)
{
    // A class of the application comes back under its plain name, one of the standard library with
    // its namespace. The int shows that a thrown value needs no common base class to be named.
    EXPECT_EQ(exceptionTypeName(std::make_exception_ptr(StateError(u"x"_s))), u"StateError"_s);
    EXPECT_EQ(exceptionTypeName(std::make_exception_ptr(std::out_of_range("x"))), u"std::out_of_range"_s);
    EXPECT_EQ(exceptionTypeName(std::make_exception_ptr(42)), u"int"_s);

    // Stands for a reporter that breaks while reporting. Its exception must not get out of
    // buildErrorSurface(), or the user would see no surface at all.
    class Failing final : public CrashReporting {
    protected:
        void capture(const Event&) override { throw std::runtime_error("offline"); }
    };
    // setInstance() hands back the reporter it replaces. That one is put back as soon as the
    // surface is built, so that later tests do not report into the failing one.
    const std::shared_ptr<CrashReporting> previous = CrashReporting::setInstance(std::make_shared<Failing>());
    std::unique_ptr<QWidget> surface(buildErrorSurface(std::make_exception_ptr(std::length_error("x")), u"router"_s));
    CrashReporting::setInstance(previous);
    EXPECT_NE(qobject_cast<BuildErrorView*>(surface.get()), nullptr);
}

TEST(BuildErrorView, LaysOutByItsWidthAndReloadsTheApplicationFromItsButton)
{
    InstalledCrashReports installed;
    BuildErrorView view;
    EXPECT_EQ(view.sizeHint().width(), 468);
    view.resize(300, view.heightForWidth(300));
    view.show();
    // The button has no area right after show(), so the test waits for one; the centre of an empty
    // rectangle would be no place to click.
    ASSERT_TRUE(lumrik::test::runUntil([&] { return !view.buttonRect().isEmpty(); }));
    EXPECT_EQ(view.buttonRect().width(), 252) << "300 less 24 on each side";

    const int before = appRebirthCount();
    const QPoint outside(5, 5);
    const QPoint button = view.buttonRect().center().toPoint();
    QTest::mousePress(&view, Qt::LeftButton, {}, outside);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, outside);
    EXPECT_EQ(appRebirthCount(), before);
    QTest::mousePress(&view, Qt::LeftButton, {}, outside);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, button); // only where it comes up counts
    lumrik::test::drainEvents();
    // One reload moves the counter by two steps, so the single click that counted gives before +
    // 2.
    EXPECT_EQ(appRebirthCount(), before + 2);
    ASSERT_EQ(installed.reports->events.size(), 1u);
    EXPECT_EQ(installed.reports->events[0].message, u"Fehlerfläche: Anwendung neu geladen"_s);
    EXPECT_EQ(installed.reports->events[0].level, CrashReporting::Level::Warning);
}

TEST(AppRebirth, RebuildsItsChildWithANewKeyOnEveryStep)
{
    int built = 0;
    AppRebirth rebirth([&built](QWidget* parent) {
        ++built;
        return new QWidget(parent);
    });
    // A QPointer turns null when its widget is destroyed, so the last check proves that the old
    // child is really gone and not just hidden.
    QPointer<QWidget> first = rebirth.child();
    const int count = appRebirthCount();
    EXPECT_EQ(rebirth.childKey(), u"app-rebirth-%1"_s.arg(count));

    requestAppRebirth();
    lumrik::test::drainEvents();
    // One child from the constructor and one for each of the two steps of a single request make
    // three.
    EXPECT_EQ(built, 3) << "two steps, two new children";
    EXPECT_EQ(rebirth.childKey(), u"app-rebirth-%1"_s.arg(count + 2));
    EXPECT_TRUE(first.isNull());
}

TEST(BootErrorApp, ShowsTheErrorTextItWasGiven)
{
    BootErrorApp app(u"Datenbank beschädigt"_s, u"https://www.lumrik.de/download"_s);
    EXPECT_EQ(app.message(), u"Datenbank beschädigt"_s);
    EXPECT_EQ(app.objectName(), u"BootErrorApp"_s);
}

TEST(CrashReportingSetup, DropsOnlyTheExpectedAuthenticationNoise)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool noise;
    };
    // The code is matched without regard to case, and a known message is enough under another code
    // or none. The StateError carries a noise code as its text and still counts as a real error,
    // because only backend errors can be noise.
    const Case cases[] = {
        {"expired code, mixed case", std::make_exception_ptr(BackendError(u"Token expired"_s, u"OTP_Expired"_s)), true},
        {"verifier message", std::make_exception_ptr(BackendError(u"Code verifier could not be found in local storage."_s)), true},
        {"invalid link message", std::make_exception_ptr(BackendError(u"Email link is invalid or has expired"_s, u"403"_s)), true},
        {"other code and message", std::make_exception_ptr(BackendError(u"Invalid login credentials"_s, u"invalid_credentials"_s)), false},
        {"not a backend error", std::make_exception_ptr(StateError(u"otp_expired"_s)), false},
        {"nothing", std::exception_ptr(), false},
    };
    auto inner = std::make_shared<CapturedCrashReports>();
    FilteringCrashReporting filtering(inner);
    std::size_t passed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isExpectedAuthNoise(c.error), c.noise);
        // The empty exception is only put to the predicate; there is nothing to capture.
        if (c.error) {
            filtering.captureException(c.error, {{u"area"_s, u"auth"_s}});
            passed += c.noise ? 0 : 1;
            // The count runs on over the cases: it stays 0 through the three noise cases, then
            // goes to 1 and 2. A dropped error and a doubled one would both show here.
            EXPECT_EQ(inner->events.size(), passed);
        }
    }
    // Messages carry no exception to judge, so this one passes the filter and becomes the third
    // event.
    filtering.captureMessage(u"Start"_s, CrashReporting::Level::Info);
    ASSERT_EQ(inner->events.size(), passed + 1);
    EXPECT_EQ(inner->events.back().kind, CrashReporting::Event::Kind::Message);
    EXPECT_EQ(inner->events.front().tags, (CrashReporting::Tags{{u"area"_s, u"auth"_s}}));
}
