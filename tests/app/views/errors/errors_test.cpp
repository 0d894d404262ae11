/*
 * Checks what users see when something cannot start or be built. BootErrorApp is given a message
 * and read back as the lines it shows, while buildOrErrorSurface and showDialog are handed
 * builders that throw or return null and must put a BuildErrorView in place of the widget. The
 * installed crash reports collect what is reported along the way; repeats are recognised by the
 * exception type, which is why the tests throw types of their own.
 */
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/errors/boot_error_app.h"
#include "app/ui/shared/views/errors/build_error_view.h"
#include "app/ui/shared/views/errors/guarded_build.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/crash_reports.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::InstalledCrashReports;
using lumrik::test::KitWindow;

namespace {

struct KitPartFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct OtherKitPartFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Its own type, so that a report of it cannot pass for a repeat of the two above.
struct DialogCardFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

TEST(KitErrors, BootErrorShowsAtMostTwelveLinesOfTheMessageTheLastCut)
{
    QStringList words;
    // Far more text than twelve lines can hold at a width of 520, so the cut is certain to happen.
    for (int i = 0; i < 400; ++i)
        words << u"Fehlerdetail%1"_s.arg(i);
    BootErrorApp app(words.join(u' '), u"https://lumrik.example/download"_s);
    app.resize(520, 900);
    app.show();
    KitWindow::settle();
    const QStringList lines = app.shownMessageLines();
    // Stops the test on a wrong count, as lines[10] below would otherwise read past the end.
    ASSERT_EQ(lines.size(), BootErrorApp::kMaxMessageLines);
    EXPECT_TRUE(lines.last().endsWith(u"…"_s)) << lines.last().toStdString();
    // Index 10 is the eleventh line: the ellipsis belongs on the twelfth alone.
    EXPECT_FALSE(lines[10].endsWith(u"…"_s));
    EXPECT_EQ(app.locale(), QLocale(QLocale::English, QLocale::UnitedStates));

    BootErrorApp shortMessage(u"Datenbank beschädigt"_s, u"https://lumrik.example/download"_s);
    shortMessage.resize(520, 900);
    shortMessage.show();
    KitWindow::settle();
    EXPECT_EQ(shortMessage.shownMessageLines(), QStringList{u"Datenbank beschädigt"_s});
}

TEST(KitErrors, AKitPartThatFailsToBuildShowsTheSurfaceReportedOncePerType)
{
    InstalledCrashReports installed;
    QWidget parent;
    // The return type has to be spelled out; a body that just throws would be deduced as void.
    const auto failing = [](QWidget*) -> QWidget* { throw KitPartFailure("bad value"); };
    QWidget* first = buildOrErrorSurface(failing, &parent);
    QWidget* second = buildOrErrorSurface(failing, &parent);
    QWidget* other = buildOrErrorSurface([](QWidget*) -> QWidget* { throw OtherKitPartFailure("x"); }, &parent);
    QWidget* none = buildOrErrorSurface([](QWidget*) -> QWidget* { return nullptr; }, &parent);
    for (QWidget* surface : {first, second, other, none}) {
        EXPECT_NE(qobject_cast<BuildErrorView*>(surface), nullptr);
        EXPECT_EQ(surface->parentWidget(), &parent);
    }
    // Four failed builds give three reports: the second KitPartFailure is a repeat, while the
    // builder that returned null without throwing is reported as well.
    ASSERT_EQ(installed.reports->events.size(), 3u) << "the repeated type is not reported again";
    EXPECT_TRUE(installed.reports->events[0].message.endsWith(u"KitPartFailure"_s));
    EXPECT_TRUE(installed.reports->events[1].message.endsWith(u"OtherKitPartFailure"_s));

    QWidget* built = buildOrErrorSurface([](QWidget* p) { return new QWidget(p); }, &parent);
    EXPECT_EQ(qobject_cast<BuildErrorView*>(built), nullptr);
}

TEST(KitErrors, ADialogWhoseCardFailsToBuildShowsTheSurfaceAndStillCloses)
{
    InstalledCrashReports installed;
    KitWindow window(800, 600);
    window.show();
    QCoro::Task<std::optional<bool>> answer =
        showDialog<bool>(&window.window, [](DialogClose<bool>) -> QWidget* { throw DialogCardFailure("card"); });
    KitWindow::settle();
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window.window);
    ASSERT_EQ(hosts.size(), 1);
    EXPECT_NE(qobject_cast<BuildErrorView*>(hosts[0]->card()), nullptr);
    // The broken card has no button to close it, so the key goes to the host. The caller then gets
    // std::nullopt, the answer for a dismissed dialog, which is distinct from false.
    QTest::keyClick(hosts[0], Qt::Key_Escape);
    EXPECT_EQ(QCoro::waitFor(std::move(answer)), std::nullopt);
}
