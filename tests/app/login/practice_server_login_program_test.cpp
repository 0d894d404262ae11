// The sign-in pages of the running program on a practice's own server (the throwaway cluster): only the
// password card, and a user without a practice is sent to the practice's administration. The pages are
// saved as pictures (tests/screenshots/ of the build).

#include <QCoreApplication>
#include <QLineEdit>

#include "app/ui/office/main/app_start.h"
#include "app/ui/office/screens/login/login_screen.h"
#include "app/ui/office/screens/login/no_office_screen.h"
#include "app/ui/office/screens/login/server_fingerprint_dialog.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/main/toast_widget.h"
#include "tests/app/shell/practice_server_program.h"

using namespace Qt::StringLiterals;

namespace {

// Visibility is judged relative to the page, so a text counts when neither it nor a parent below
// the page is hidden, even if the page itself is not on screen. Hidden texts would otherwise let a
// check pass on words the user can't read.
QStringList shownTexts(QWidget* page)
{
    QStringList texts;
    for (BaseText* text : page->findChildren<BaseText*>()) {
        if (text->isVisibleTo(page))
            texts << text->text();
    }
    return texts;
}

// Matched as a part of the toast message, once to prove its absence and once to count it, so words
// may follow it in the toast.
const QString kDirectDatabaseToast = u"Dieses Gerät nutzt noch die Datenbank direkt."_s;

// The open question of the window; null when none shows.
DialogAlert* shownQuestion(lumrik::test::ProgramWorld& world)
{
    // findChildren also returns dialogs that exist but are hidden, hence the visibility test. If
    // several were open, the first one found would be taken.
    for (DialogAlert* alert : world.root.window()->findChildren<DialogAlert*>()) {
        if (alert->isVisible())
            return alert;
    }
    return nullptr;
}

// Reads the toast widgets that exist in the window at this moment without asking whether they are
// visible, so call it soon after the action that should raise the toast.
QStringList toastMessages(lumrik::test::ProgramWorld& world)
{
    QStringList messages;
    for (ToastWidget* toast : world.root.window()->findChildren<ToastWidget*>())
        messages << toast->content().message;
    return messages;
}

// Enters the same account through the sign-in page and submits it. The ASSERT lines leave just
// this helper, not the calling test, so callers still check the outcome themselves: an open
// question, a session or a toast.
void signIn(lumrik::test::PracticeServerProgram& world)
{
    LoginScreen* login = world.top<LoginScreen>();
    ASSERT_NE(login, nullptr);
    for (const auto& [name, text] : {std::pair{u"LoginEmail"_s, u"anna@praxis-a.de"_s}, std::pair{u"LoginPassword"_s, u"geheim-A-123"_s}}) {
        // The object name belongs to a wrapping widget; the line edit that takes the keys is its
        // child.
        QLineEdit* field = login->findChild<QWidget*>(name)->findChild<QLineEdit*>();
        // A second sign-in on the same page may find the text of the first one still there, and
        // typing would add to it.
        field->clear();
        lumrik::test::ProgramWorld::type(field, text);
    }
    ASSERT_TRUE(lumrik::test::ProgramWorld::click(login, u"LoginSubmit"_s));
    world.settle(20);
}

} // namespace

// The first sign-in through the practice server process shows the server's fingerprint; only a confirmed
// one is pinned and lets the password go to the server.
TEST(LoginProgramServerPostgres, TheFirstSignInShowsTheServersFingerprintAndPinsItOnlyOnceTheUserConfirmsIt)
{
    // Declared before the world because the onPinned callback holds a reference to it; locals are
    // destroyed in reverse order, so the list outlives the world.
    QStringList pinned;
    lumrik::test::PracticeServerProgram world(QSize(1024, 768), lumrik::test::PracticeServerProgram::Via::ServerProcess,
                                              [&pinned](ServerBackendOptions& options) {
                                                  // Wires in the real dialog, so the test answers it
                                                  // through its buttons as a user would.
                                                  options.confirmFingerprint = [](QString fingerprint) {
                                                      return confirmServerFingerprint(std::move(fingerprint));
                                                  };
                                                  options.onPinned = [&pinned](const QString& f) { pinned << f; };
                                              });
    world.privacyAcceptedOnThisDevice();
    world.startOnServer();
    ASSERT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
    // Only devices reaching the database directly hear about the server process.
    EXPECT_FALSE(toastMessages(world).join(u'|').contains(kDirectDatabaseToast));
    // The cast is unchecked and holds because this world was built with Via::ServerProcess.
    const QString fingerprint = static_cast<ServerBackend&>(*world.device).serverFingerprint();
    ASSERT_FALSE(fingerprint.isEmpty()) << "the start met the server";
    EXPECT_TRUE(pinned.isEmpty()) << "nothing is pinned before the user compared";

    // Cancelled: no sign-in, nothing pinned, and the page says why.
    signIn(world);
    DialogAlert* question = shownQuestion(world);
    ASSERT_NE(question, nullptr);
    // Joined with line breaks, so a phrase has to stand within a single text of the dialog and
    // can't match across two neighbours.
    const QString all = shownTexts(question).join(u'\n');
    EXPECT_TRUE(all.contains(u"Fingerabdruck des Praxisservers:"_s)) << all.toStdString();
    // The dialog shows the grouped form for reading, while onPinned is expected to receive the
    // plain one.
    EXPECT_TRUE(all.contains(groupedFingerprint(fingerprint))) << all.toStdString();
    EXPECT_TRUE(all.contains(u"lumrik-server --setup"_s)) << all.toStdString();
    world.save(u"practice_server_fingerprint.png"_s);
    question->cancelButton()->button()->click();
    world.settle(20);
    EXPECT_FALSE(world.device->currentSession());
    EXPECT_TRUE(pinned.isEmpty());
    EXPECT_TRUE(toastMessages(world).contains(ServerBackend::fingerprintNotConfirmedMessage()))
        << toastMessages(world).join(u'|').toStdString();

    // Confirmed: pinned, then signed in.
    std::vector<AuthChangeEvent> events;
    // Listening starts after the cancelled attempt, so the events belong to the confirmed one. The
    // list is declared before the subscription and therefore outlives it.
    Subscription watching = world.device->authStateChanges().listen([&](const AuthChange& change) { events.push_back(change.event); });
    // Cancelling left nothing pinned, so the same question has to come up again.
    signIn(world);
    question = shownQuestion(world);
    ASSERT_NE(question, nullptr);
    question->primaryButton()->button()->click();
    world.settle(20);
    // Comparing the whole list checks the value and also that pinning happened exactly once over
    // both attempts.
    EXPECT_EQ(pinned, QStringList{fingerprint});
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), AuthChangeEvent::SignedIn);
    EXPECT_EQ(shownQuestion(world), nullptr);
    // The first load renews the token while the tables load: the device stays signed in through it.
    world.settle();
    EXPECT_TRUE(world.device->currentSession());
    EXPECT_EQ(std::count(events.begin(), events.end(), AuthChangeEvent::SignedOut), 0);
}

TEST(LoginProgramServerPostgres, AServerWithAnotherFingerprintThanThePinnedOneIsRefusedAndThePageSaysWhy)
{
    // 31 times "00:" plus a last "00" without a colon gives 32 pairs and 95 characters.
    const QString pinned = u"00:"_s.repeated(31) + u"00"_s;
    lumrik::test::PracticeServerProgram world(QSize(1024, 768), lumrik::test::PracticeServerProgram::Via::ServerProcess,
                                              [&pinned](ServerBackendOptions& options) { options.pinnedFingerprint = pinned; });
    world.privacyAcceptedOnThisDevice();
    world.startOnServer();
    ASSERT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
    signIn(world);
    EXPECT_FALSE(world.device->currentSession());
    EXPECT_EQ(shownQuestion(world), nullptr) << "a pinned server is not asked about again";
    const QStringList toasts = toastMessages(world);
    // One toast must have both the opening words and the pinned value; the two spread over
    // separate toasts would not count.
    const bool told = std::any_of(toasts.begin(), toasts.end(), [&](const QString& message) {
        return message.startsWith(u"Der Praxisserver weist sich mit einem anderen Fingerabdruck aus"_s) && message.contains(pinned);
    });
    EXPECT_TRUE(told) << toasts.join(u'|').toStdString();
}

TEST(LoginProgramPostgres, ThePracticeServerSignsInWithAPasswordOnlyAndSendsAUserWithoutPracticeToItsAdministration)
{
    lumrik::test::PracticeServerProgram world;
    // Created before the start and used for the sign-in below, which must succeed although no
    // practice is found.
    world.server.createUser(u"neu@praxis-a.de"_s, u"geheim-N-321"_s); // an account no practice took in yet
    world.privacyAcceptedOnThisDevice();
    world.startOnServer();
    ASSERT_NE(world.practiceApp(), nullptr);
    ASSERT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
    LoginScreen* login = world.top<LoginScreen>();
    ASSERT_NE(login, nullptr);
    // Connected to the database directly: told once at the start that the server process is the way on.
    EXPECT_EQ(toastMessages(world).filter(kDirectDatabaseToast).size(), 1) << toastMessages(world).join(u'|').toStdString();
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
        // A button that was not built gives null and counts as not shown, so the page may either
        // hide or omit it. LoginSubmit has to exist and be visible.
        QWidget* found = login->findChild<QWidget*>(QString::fromLatin1(button.name));
        EXPECT_EQ(found && found->isVisibleTo(login), button.shown);
    }
    EXPECT_TRUE(shownTexts(login).contains(u"Auf dem Praxisserver legt die Praxisverwaltung die Konten an."_s));

    // The fields are filled here because signIn uses another account. The page is fresh, so
    // nothing needs clearing first.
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
    // The joined text is searched so that the address is also found inside a longer sentence; the
    // check before it compares whole texts.
    EXPECT_FALSE(texts.join(u' ').contains(NoOfficeScreen::kContactAddress));

    // Signing out from here leads back to the sign-in page.
    ASSERT_TRUE(lumrik::test::ProgramWorld::click(noPractice, u"NoOfficeLogout"_s));
    world.settle();
    EXPECT_FALSE(world.device->currentSession());
    EXPECT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
}
