// The sign-in pages in the running program: a fresh data folder, the embedded backend and a fake clock.
// A new account is registered and lands in a practice of its own, signs out, is refused with a wrong
// password and opens a password link from the local outbox. The login card and the password card are
// saved as pictures (tests/screenshots/ of the build).

#include <QApplication>

#include "app/ui/office/main/onboarding_overlay.h"
#include "app/ui/office/screens/login/login_screen.h"
#include "app/ui/office/screens/login/set_password_screen.h"
#include "app/ui/office/screens/onboarding/onboarding_screen.h"
#include "app/ui/office/main/logout_utils.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/log/dev_log.h"
#include "tests/app/shell/newcomer_program.h"
#include "tests/app/shell/program_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;

namespace {

// The program in a window of the sign-in pages' size.
struct SignInProgram : lumrik::test::ProgramWorld {
    SignInProgram() : ProgramWorld(QSize(1024, 768)) {}
};

} // namespace

TEST(LoginProgram, RegisterSignOutAndSignInAgain)
{
    SignInProgram world;
    world.startProgram();
    ASSERT_NE(world.practiceApp(), nullptr);
    ASSERT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
    LoginScreen* login = world.top<LoginScreen>();
    ASSERT_NE(login, nullptr) << "the sign-in page, not a placeholder";
    world.save(u"login_card.png"_s);

    ASSERT_TRUE(SignInProgram::click(login, u"LoginShowPassword"_s));
    world.settle();
    login->viewModel().email().setText(u"neu@praxis.de"_s);
    login->viewModel().password().setText(u"Sicher123"_s);
    world.settle();
    world.save(u"login_password_card.png"_s);
    ASSERT_TRUE(SignInProgram::click(login, u"LoginRegister"_s));
    world.settle();

    // A newcomer gets a practice of their own at once.
    ASSERT_TRUE(world.backend->currentSession());
    EXPECT_TRUE(world.backend->currentSession()->user.appMetadata.contains("office_id"));
    EXPECT_EQ(world.router().stackNames(), QStringList{u"MainScaffold"_s});
    auto* onboarding = world.practiceApp()->findChild<OnboardingOverlay*>();
    ASSERT_NE(onboarding, nullptr);
    EXPECT_NE(qobject_cast<OnboardingScreen*>(onboarding->page()), nullptr) << "the set-up wizard over the practice";

    world.await(logoutSupabase(getIt(), &world.router(), SignOutScope::Global));
    world.settle();
    EXPECT_FALSE(world.backend->currentSession());
    ASSERT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
    login = world.top<LoginScreen>();
    ASSERT_NE(login, nullptr);

    DevLogCapture log;
    ASSERT_TRUE(SignInProgram::click(login, u"LoginShowPassword"_s));
    world.settle();
    login->viewModel().email().setText(u"neu@praxis.de"_s);
    login->viewModel().password().setText(u"Falsch123"_s);
    ASSERT_TRUE(SignInProgram::click(login, u"LoginSubmit"_s));
    world.settle();
    EXPECT_FALSE(world.backend->currentSession());
    EXPECT_TRUE(log.contains(u"Anmeldung fehlgeschlagen. Prüfe E-Mail und Passwort. Falls du dich gerade registriert hast, "
                             "bestätige zuerst den Link in der Bestätigungs-E-Mail."_s));

    // A password link from the local outbox leads to the password page.
    ASSERT_TRUE(SignInProgram::click(login, u"LoginReset"_s));
    world.settle();
    ASSERT_FALSE(world.backend->outbox().empty());
    EXPECT_EQ(world.backend->outbox().back().subject, u"Passwort festlegen"_s);
    lumrik::test::runOnFakeTime(world.scheduler, login->viewModel().openMailLink(world.backend->outbox().back().link));
    world.settle();
    EXPECT_EQ(world.router().stackNames(), QStringList{u"SetPasswordRoute"_s});
    EXPECT_NE(world.top<SetPasswordScreen>(), nullptr);
    EXPECT_FALSE(log.contains(world.backend->outbox().back().link));
}

TEST(LoginProgram, TwentyRoundsOfSigningOutAndInWithThePasswordAlwaysLandInThePractice)
{
    lumrik::test::NewcomerProgram world;
    ASSERT_NO_FATAL_FAILURE(world.registerNewcomer(u"runde@praxis.de"_s));
    ASSERT_NE(world.wizard(), nullptr);
    ASSERT_TRUE(world.press(u"Einrichtung starten"_s));
    ASSERT_TRUE(world.press(u"Zustimmen"_s));
    world.wizard()->viewModel().setStartMode(StartMode::demo);
    ASSERT_TRUE(world.press(u"Demo-Praxis öffnen"_s));
    world.settle(300);
    ASSERT_EQ(world.wizard(), nullptr);

    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        world.await(logoutSupabase(getIt(), &world.router(), SignOutScope::Global));
        world.settle(5);
        ASSERT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
        LoginScreen* login = world.top<LoginScreen>();
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(lumrik::test::ProgramWorld::click(login, u"LoginShowPassword"_s));
        world.settle(1);
        login->viewModel().email().setText(u"runde@praxis.de"_s);
        login->viewModel().password().setText(u"Sicher123"_s);
        ASSERT_TRUE(lumrik::test::ProgramWorld::click(login, u"LoginSubmit"_s));
        // Watched step by step: neither the wizard nor the sign-in page may show on the way in.
        bool wizardShown = false;
        bool backAtLogin = false;
        for (int step = 0; step < 150; ++step) {
            world.settle(1);
            wizardShown = wizardShown || world.wizard() != nullptr;
            const bool inPractice = world.router().stackNames() == QStringList{u"MainScaffold"_s};
            backAtLogin = backAtLogin || (step > 20 && !inPractice);
        }
        EXPECT_FALSE(wizardShown);
        EXPECT_FALSE(backAtLogin);
        ASSERT_TRUE(world.backend->currentSession());
        ASSERT_EQ(world.router().stackNames(), QStringList{u"MainScaffold"_s});
    }
    // Each sign-in loads the practice again; the picture is taken once the last load, its page and the
    // sign-in's notices have gone.
    world.settle(300);
    const auto noticeShown = [] {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->isVisible() && qstrcmp(widget->metaObject()->className(), "ToastWidget") == 0)
                return true;
        }
        return false;
    };
    for (int wait = 0; wait < 200 && noticeShown(); ++wait)
        world.settle(20);
    world.save(u"login_twenty_rounds.png"_s);
}
