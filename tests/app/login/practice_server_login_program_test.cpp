// The sign-in pages of the running program on a practice's own server (the throwaway cluster): only the
// password card, and a user without a practice is sent to the practice's administration. The pages are
// saved as pictures (tests/screenshots/ of the build).

#include <QCoreApplication>
#include <QLineEdit>

#include "app/ui/office/screens/login/login_screen.h"
#include "app/ui/office/screens/login/no_office_screen.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/shell/practice_server_program.h"

using namespace Qt::StringLiterals;

namespace {

QStringList shownTexts(QWidget* page)
{
    QStringList texts;
    for (BaseText* text : page->findChildren<BaseText*>()) {
        if (text->isVisibleTo(page))
            texts << text->text();
    }
    return texts;
}

} // namespace

TEST(LoginProgramPostgres, ThePracticeServerSignsInWithAPasswordOnlyAndSendsAUserWithoutPracticeToItsAdministration)
{
    lumrik::test::PracticeServerProgram world;
    world.server.createUser(u"neu@praxis-a.de"_s, u"geheim-N-321"_s); // an account no practice took in yet
    world.privacyAcceptedOnThisDevice();
    world.startOnServer();
    ASSERT_NE(world.practiceApp(), nullptr);
    ASSERT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
    LoginScreen* login = world.top<LoginScreen>();
    ASSERT_NE(login, nullptr);
    world.save(u"login_practice_server.png"_s);

    const struct {
        const char* name;
        bool shown;
    } buttons[] = {
        {"LoginSubmit", true},      {"LoginSendLink", false}, {"LoginShowPassword", false},
        {"LoginRegister", false},   {"LoginReset", false},    {"LoginResend", false},
        {"LoginCancel", false},
    };
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.name);
        QWidget* found = login->findChild<QWidget*>(QString::fromLatin1(button.name));
        EXPECT_EQ(found && found->isVisibleTo(login), button.shown);
    }
    EXPECT_TRUE(shownTexts(login).contains(u"Auf dem Praxisserver legt die Praxisverwaltung die Konten an."_s));

    lumrik::test::ProgramWorld::type(login->findChild<QWidget*>(u"LoginEmail"_s)->findChild<QLineEdit*>(), u"neu@praxis-a.de"_s);
    lumrik::test::ProgramWorld::type(login->findChild<QWidget*>(u"LoginPassword"_s)->findChild<QLineEdit*>(), u"geheim-N-321"_s);
    ASSERT_TRUE(lumrik::test::ProgramWorld::click(login, u"LoginSubmit"_s));
    world.settle();
    ASSERT_TRUE(world.device->currentSession());
    ASSERT_EQ(world.router().stackNames(), QStringList{u"NoOfficeRoute"_s});
    auto* noPractice = world.top<NoOfficeScreen>();
    ASSERT_NE(noPractice, nullptr);
    world.save(u"no_office_practice_server.png"_s);
    const QStringList texts = shownTexts(noPractice);
    EXPECT_TRUE(texts.contains(u"Bitte wende dich an die Verwaltung deiner Praxis."_s)) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.join(u' ').contains(NoOfficeScreen::kContactAddress));

    // Signing out from here leads back to the sign-in page.
    ASSERT_TRUE(lumrik::test::ProgramWorld::click(noPractice, u"NoOfficeLogout"_s));
    world.settle();
    EXPECT_FALSE(world.device->currentSession());
    EXPECT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
}
