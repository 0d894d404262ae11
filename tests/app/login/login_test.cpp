/*
 * Checks the view models and pages for signing in, setting a password and accepting an invitation
 * against the embedded backend, judged by toasts, state, session and outbox. LoginWorld holds the
 * backend, the recorded toasts and a fake clock; its run() carries a coroutine to its end and then
 * drains the event loop, so the checks after it see a finished result. A failure is queued with
 * failNext() just before the request that should meet it. Mailed links are taken from the back of
 * the outbox, where the newest mail lies. The rate-limit helpers are checked by themselves in two
 * tables.
 */
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/login/invite_accepted_screen.h"
#include "app/ui/office/screens/login/login_view_model.h"
#include "app/ui/office/screens/login/set_password_screen.h"
#include "app/ui/office/screens/login/set_password_view_model.h"
#include "app/utils/auth_rate_limit.h"
#include "app/utils/built_in_config.h"
#include "tests/app/backend/backend_world.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/subscription.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/recording_platform.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using backend_test::await;

namespace {

// Wraps a backend error the way a catch block would hand it on. Without a code, the message alone
// has to tell what happened.
std::exception_ptr refusal(const QString& message, const QString& code = {})
{
    return std::make_exception_ptr(BackendError(message, code));
}

// The fake service records a toast as its kind, a colon and the text, so comparing the whole
// string checks the kind too.
const QString kWrongPasswordToast = u"blocked: Anmeldung fehlgeschlagen. Prüfe E-Mail und Passwort. Falls du dich gerade "
                                    "registriert hast, bestätige zuerst den Link in der Bestätigungs-E-Mail."_s;

// A sign-in page's view model on the embedded backend with a fake clock; `page` stands for the shown page.
struct LoginWorld {
    // With confirmSignUp a registration waits for its mailed link; without it the new account is
    // signed in at once.
    explicit LoginWorld(bool confirmSignUp = false)
    {
        // The options have to be changed before the backend is built from them.
        LocalBackendOptions options = backend_test::optionsFor(clock, scheduler);
        options.auth.confirmSignUp = confirmSignUp;
        backend = std::make_shared<LocalBackend>(options);
        viewModel = std::make_unique<LoginViewModel>(LoginViewModel::Dependencies{
            .backend = backend, .toasts = toasts, .clock = &clock, .testAccountEmail = u"demo@lumrik.de"_s});
        viewModel->setDialogParent(&page);
    }

    // Leaving out the password empties that field, so nothing typed earlier in a test is carried
    // along.
    void type(const QString& email, const QString& password = {})
    {
        viewModel->email().setText(email);
        viewModel->password().setText(password);
    }
    // Runs the task on the fake scheduler, then lets the event loop deliver what the task has
    // posted, before the result is handed back.
    template<class T>
    T run(QCoro::Task<T> task)
    {
        T result = await(scheduler, std::move(task));
        lumrik::test::drainEvents();
        return result;
    }
    // A separate overload is needed because a result of type void cannot be held in a variable.
    void run(QCoro::Task<void> task)
    {
        await(scheduler, std::move(task));
        lumrik::test::drainEvents();
    }
    // The time left for the address typed at the moment, as the end of the wait minus the fake
    // clock's now; no value when no wait is running for it.
    std::optional<std::chrono::microseconds> cooldownLeft() const
    {
        const std::optional<DateTime> until = viewModel->mailCooldownUntil();
        if (!until)
            return std::nullopt;
        return std::chrono::microseconds(until->microsecondsSinceEpoch() - clock.nowMicros());
    }
    // An action that shows no toast leaves the previous one here; before the first toast the
    // string is empty.
    QString lastToast() const { return toasts->shown.empty() ? QString() : toasts->shown.back(); }

    // Clock and scheduler stand first because the backend and the view model are built on them and
    // must be destroyed before them.
    FakeClock clock{1'700'000'000'000'000};
    FakeScheduler scheduler{clock};
    std::shared_ptr<LocalBackend> backend;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::unique_ptr<LoginViewModel> viewModel;
    QWidget page;
};

} // namespace

TEST(AuthRateLimitTest, ReadsTheWaitFromTheRefusal)
{
    // `wait` without a value stands for a refusal that is no mail rate limit.
    struct Case {
        QString message;
        QString code;
        std::optional<std::chrono::seconds> wait;
    };
    // A stated wait is converted by its unit, so 2 minutes give 120 s and 1 hour gives 3600 s. A
    // rate limit without a number, known by its code or its words, gives 30 s, and so does a
    // stated 0, which would otherwise mean no wait. Capital letters make no difference.
    const std::vector<Case> cases{
        {u"For security purposes, you can only request this after 45 seconds."_s, {}, 45s},
        {u"Too many mails"_s, u"over_email_send_rate_limit"_s, 30s},
        {u"Email rate limit exceeded"_s, {}, 30s},
        {u"You can only request this after 2 minutes"_s, {}, 120s},
        {u"you can only request this after 1 hour"_s, {}, 3600s},
        {u"You can only request this after 0 seconds"_s, {}, 30s},
        {u"Invalid login credentials"_s, u"invalid_credentials"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(authEmailCooldown(refusal(c.message, c.code)), c.wait) << c.message.toStdString();
        // Both helpers have to agree: a refusal counts as a rate limit exactly when it yields a
        // wait.
        EXPECT_EQ(isAuthEmailRateLimit(refusal(c.message, c.code)), c.wait.has_value());
    }
    // The words alone are not enough; an exception that is no BackendError does not count.
    EXPECT_FALSE(isAuthEmailRateLimit(std::make_exception_ptr(std::runtime_error("email rate limit"))));
}

TEST(AuthRateLimitTest, CountdownLabels)
{
    // Times are rounded up, so the label never promises too short a wait: 61 s become 2 minutes,
    // 1500 ms become 2 seconds, and 2560 s (42.7 minutes) become 43. Minutes start at 60 s, and a
    // wait that is over still reads as 1 second.
    const std::vector<std::pair<std::chrono::microseconds, QString>> cases{
        {90s, u"noch 2 Minuten"_s}, {61s, u"noch 2 Minuten"_s}, {60s, u"noch 1 Minute"_s},
        {45s, u"noch 45 Sekunden"_s}, {1500ms, u"noch 2 Sekunden"_s}, {1s, u"noch 1 Sekunde"_s},
        {0s, u"noch 1 Sekunde"_s}, {-5s, u"noch 1 Sekunde"_s}, {59s, u"noch 59 Sekunden"_s},
        {19'200ms, u"noch 20 Sekunden"_s}, {2560s, u"noch 43 Minuten"_s},
    };
    for (const auto& [remaining, label] : cases)
        EXPECT_EQ(remainingCooldownLabel(remaining), label) << remaining.count();
}

TEST(LoginViewModelTest, CooldownsBelongToTheNormalisedAddress)
{
    LoginWorld world;
    world.backend->controls().failNext(
        1, BackendError(u"For security purposes, you can only request this after 45 seconds."_s), {RequestKind::Auth});
    // The blanks and capitals are there on purpose: the wait must be stored under the trimmed,
    // lower-case address.
    world.type(u" Anna@Praxis.de "_s);
    world.run(world.viewModel->sendMagicLink());
    // A refused request leaves the first card in place and does not claim that a mail is on its
    // way.
    EXPECT_EQ(world.viewModel->state().screenState, LoginScreenState::initial);
    EXPECT_EQ(world.lastToast(), u"blocked: Wir haben gerade eben schon eine Mail geschickt. Bitte warte noch 45 Sekunden "
                                 "und sieh auch im Spam-Ordner nach."_s);
    EXPECT_EQ(world.cooldownLeft(), std::chrono::microseconds(45s));

    // The plain spelling finds the wait that began under the other spelling.
    world.type(u"anna@praxis.de"_s);
    EXPECT_EQ(world.cooldownLeft(), std::chrono::microseconds(45s));
    world.type(u"bernd@praxis.de"_s);
    EXPECT_EQ(world.cooldownLeft(), std::nullopt);
    // 46 s is one second past the wait of 45, so the same address is free again.
    world.clock.advanceMicros(std::chrono::microseconds(46s).count());
    world.type(u"anna@praxis.de"_s);
    EXPECT_EQ(world.cooldownLeft(), std::nullopt);
}

TEST(LoginViewModelTest, ChecksAddressAndNewPassword)
{
    LoginWorld world;
    // Blanks alone count as empty, while an address without a domain gets the other message.
    const std::vector<std::pair<QString, QString>> addresses{
        {u""_s, u"E-Mail darf nicht leer sein."_s},
        {u"   "_s, u"E-Mail darf nicht leer sein."_s},
        {u"anna@"_s, u"Bitte gib eine gültige E-Mail-Adresse ein."_s},
    };
    for (const auto& [address, error] : addresses) {
        world.type(address);
        world.run(world.viewModel->sendMagicLink());
        EXPECT_EQ(world.viewModel->state().emailError, error);
        EXPECT_TRUE(world.viewModel->state().showEmailError);
        EXPECT_EQ(world.viewModel->state().screenState, LoginScreenState::initial);
    }
    // The request log is empty, so the bad addresses were stopped before they reached the backend.
    EXPECT_TRUE(world.backend->controls().requests().empty());

    // The first password has its 8 characters and lacks only the capital and the digit. The "Ä"
    // does not count as a capital letter, so that password is still missing one.
    const std::vector<std::pair<QString, QStringList>> passwords{
        {u"abcdefgh"_s, {u"einen Großbuchstaben"_s, u"eine Ziffer"_s}},
        {u"Äbcdefg1"_s, {u"einen Großbuchstaben"_s}},
        {u"ABCDEFG1"_s, {u"einen Kleinbuchstaben"_s}},
        {u"Abcdefg1"_s, {}},
    };
    for (const auto& [password, missing] : passwords)
        EXPECT_EQ(LoginViewModel::missingPasswordRequirements(password), missing) << password.toStdString();

    // Seven characters, no capital and no digit: the toast has to name all three lacks, and no
    // confirmation mail may go out.
    world.type(u"neu@praxis.de"_s, u"abcdefg"_s);
    world.run(world.viewModel->registerAccount());
    EXPECT_EQ(world.lastToast(),
              u"blocked: Das Passwort braucht mindestens 8 Zeichen, einen Großbuchstaben, eine Ziffer."_s);
    EXPECT_TRUE(world.backend->outbox().empty());

    // The address is valid now, so the error shown for the addresses above must have gone; only
    // the password is missing.
    world.type(u"anna@praxis.de"_s, u""_s);
    world.run(world.viewModel->login());
    EXPECT_EQ(world.lastToast(), u"blocked: Bitte gib dein Passwort ein."_s);
    EXPECT_FALSE(world.viewModel->state().showEmailError);
}

TEST(LoginViewModelTest, PasswordSignInAndRegistrationAgainstTheEmbeddedBackend)
{
    LoginWorld world;
    world.backend->createUser(u"anna@praxis.de"_s, u"Geheim123"_s);

    world.type(u"anna@praxis.de"_s, u"Falsch123"_s);
    world.run(world.viewModel->login());
    EXPECT_EQ(world.lastToast(), kWrongPasswordToast);
    // The busy flag has to fall after a refusal as well as after a success.
    EXPECT_FALSE(world.viewModel->state().authBusy);
    EXPECT_FALSE(world.backend->currentSession());

    world.viewModel->showPasswordLogin();
    // Capitals and a trailing blank still lead to the existing account. The password meets the
    // rules, so the refusal comes from the address being taken and not from the password check.
    world.type(u"ANNA@praxis.de "_s, u"Anders123"_s);
    world.run(world.viewModel->registerAccount());
    EXPECT_EQ(world.lastToast(), u"info: Diese E-Mail ist bereits registriert. Bitte melde dich an — falls du dein Passwort "
                                 "nicht kennst, nutze den Login-Link oder setze das Passwort zurück."_s);
    EXPECT_EQ(world.viewModel->state().screenState, LoginScreenState::password);
    EXPECT_FALSE(world.backend->currentSession());

    // This world asks for no confirmation, so registering alone opens a session.
    world.type(u"neu@praxis.de"_s, u"Sicher123"_s);
    world.run(world.viewModel->registerAccount());
    ASSERT_TRUE(world.backend->currentSession());
    EXPECT_EQ(world.backend->currentSession()->user.email, u"neu@praxis.de"_s);
    EXPECT_EQ(world.viewModel->state().screenState, LoginScreenState::password);
    EXPECT_FALSE(world.viewModel->state().authBusy);

    // Any other failure: the general toast, with the details in the developer log.
    world.backend->controls().failNext(1, BackendError(u"Service unavailable"_s, u"unexpected_failure"_s), {RequestKind::Auth});
    // The capture has to exist before the attempt, or the lines written during it would be missed.
    DevLogCapture log;
    world.type(u"anna@praxis.de"_s, u"Geheim123"_s);
    world.run(world.viewModel->login());
    EXPECT_EQ(world.lastToast(), u"error: Anmeldung fehlgeschlagen. Bitte prüfe E-Mail und Passwort."_s);
    EXPECT_TRUE(log.contains(u"❌ Anmeldung fehlgeschlagen: "_s));
    EXPECT_TRUE(log.contains(u"   → AuthException code=unexpected_failure"_s));
    // The log may hold the error and its code but not the password that was typed.
    EXPECT_FALSE(log.contains(u"Geheim123"_s));
}

TEST(LoginViewModelTest, RegistrationThatNeedsConfirmation)
{
    LoginWorld world(true);
    world.viewModel->showPasswordLogin();
    world.type(u"neu@praxis.de"_s, u"Sicher123"_s);
    world.run(world.viewModel->registerAccount());
    EXPECT_EQ(world.viewModel->state().screenState, LoginScreenState::registrationSent);
    // A mail that was sent starts a wait too: 30 s, without any refusal from the backend.
    EXPECT_EQ(world.cooldownLeft(), std::chrono::microseconds(30s));
    EXPECT_FALSE(world.backend->currentSession());
    ASSERT_EQ(world.backend->outbox().size(), 1u);
    EXPECT_EQ(world.backend->outbox().back().recipient, u"neu@praxis.de"_s);

    // Not yet confirmed: the password alone does not sign in.
    world.run(world.viewModel->login());
    EXPECT_FALSE(world.backend->currentSession());
    // An unconfirmed account gets the general error text and not the one for a wrong password,
    // although the password is right.
    EXPECT_EQ(world.lastToast(), u"error: Anmeldung fehlgeschlagen. Bitte prüfe E-Mail und Passwort."_s);

    // 31 s takes the clock past the 30 s wait that the registration mail began.
    world.clock.advanceMicros(std::chrono::microseconds(31s).count());
    world.run(world.viewModel->resendConfirmation());
    EXPECT_EQ(world.lastToast(), u"info: Bestätigungs-E-Mail erneut gesendet. Bitte prüfe dein Postfach (auch den "
                                 "Spam-Ordner)."_s);
    ASSERT_EQ(world.backend->outbox().size(), 2u);

    // The link from the second mail confirms the address and signs in, with no password needed.
    world.run(world.viewModel->openMailLink(world.backend->outbox().back().link));
    ASSERT_TRUE(world.backend->currentSession());
    EXPECT_EQ(world.backend->currentSession()->user.email, u"neu@praxis.de"_s);
}

TEST(LoginViewModelTest, MailedLinksSignIn)
{
    // No account is created here beforehand, yet the first request for a link is mailed; a
    // password reset for an unknown address, further down, is not.
    LoginWorld world;
    std::vector<AuthChangeEvent> events;
    // `events` is declared before the subscription, so the list the listener writes to outlives
    // it.
    const Subscription watching = world.backend->authStateChanges().listen([&](const AuthChange& change) { events.push_back(change.event); });

    // Enter on the first card asks for a link.
    world.type(u" Anna@Praxis.de "_s);
    world.run(world.viewModel->submitEmail());
    EXPECT_EQ(world.viewModel->state().screenState, LoginScreenState::emailSent);
    // As with a registration, a mailed link starts a wait of 30 s.
    EXPECT_EQ(world.cooldownLeft(), std::chrono::microseconds(30s));
    ASSERT_EQ(world.backend->outbox().size(), 1u);
    EXPECT_EQ(world.backend->outbox().back().recipient, u"anna@praxis.de"_s);
    world.run(world.viewModel->openMailLink(world.backend->outbox().back().link));
    ASSERT_TRUE(world.backend->currentSession());
    EXPECT_EQ(events.back(), AuthChangeEvent::SignedIn);

    // A link used once is spent.
    world.run(world.viewModel->openMailLink(world.backend->outbox().back().link));
    // Only the start of the toast is compared, as the message goes on after these words.
    EXPECT_TRUE(world.lastToast().startsWith(u"error: Der Link ist ungültig oder abgelaufen"_s));

    // A recovery link signs in as a password recovery.
    world.viewModel->cancel();
    world.viewModel->showPasswordLogin();
    // This also empties the password field; a reset needs the address alone.
    world.type(u"anna@praxis.de"_s);
    // The login link went to this same address, so its 30 s have to be over before the reset is
    // asked for.
    world.clock.advanceMicros(std::chrono::microseconds(31s).count());
    world.run(world.viewModel->sendPasswordReset());
    EXPECT_EQ(world.lastToast(), u"info: Wir haben dir einen Link zum Festlegen deines Passworts geschickt. Bitte prüfe dein "
                                 "Postfach (auch den Spam-Ordner)."_s);
    ASSERT_EQ(world.backend->outbox().size(), 2u);
    EXPECT_EQ(world.backend->outbox().back().subject, u"Passwort festlegen"_s);
    world.run(world.viewModel->openMailLink(world.backend->outbox().back().link));
    // The kind of event is what tells a recovery from an ordinary sign-in, which reported SignedIn
    // above.
    EXPECT_EQ(events.back(), AuthChangeEvent::PasswordRecovery);

    // An unknown address gets no mail, and the answer does not tell.
    world.type(u"niemand@praxis.de"_s);
    world.run(world.viewModel->sendPasswordReset());
    // The count stays at 2 while the toast is the same as for a known address.
    EXPECT_EQ(world.backend->outbox().size(), 2u);
    EXPECT_TRUE(world.lastToast().startsWith(u"info: Wir haben dir einen Link"_s));

    // The link never reaches the request log.
    for (const LoggedRequest& request : world.backend->controls().requests())
        EXPECT_FALSE(QString::fromStdString(request.params.dump()).contains(u"token"_s));
}

TEST(LoginViewModelTest, TheTestAccountSignsInWithItsPasswordOnTheFirstCard)
{
    LoginWorld world;
    world.backend->createUser(u"demo@lumrik.de"_s, u"Demo12345"_s);
    world.type(u"demo@lumrik.de "_s);
    // The address with a trailing blank and no password does not switch to the tester's sign-in;
    // the exact address together with a password does.
    EXPECT_FALSE(world.viewModel->state().tester);
    world.type(u"demo@lumrik.de"_s, u"Demo12345"_s);
    EXPECT_TRUE(world.viewModel->state().tester);
    world.run(world.viewModel->submitEmail());
    ASSERT_TRUE(world.backend->currentSession());
    // For other addresses submitEmail() mails a link. The empty outbox shows that the password was
    // used here.
    EXPECT_TRUE(world.backend->outbox().empty());
}

TEST(LoginViewModelTest, RateLimitedResetAndFailedLinkRequest)
{
    LoginWorld world;
    world.type(u"anna@praxis.de"_s);
    // The message names no time, so the code alone marks the rate limit and the wait falls back to
    // 30 s.
    world.backend->controls().failNext(1, BackendError(u"Too many"_s, u"over_email_send_rate_limit"_s), {RequestKind::Auth});
    world.run(world.viewModel->sendPasswordReset());
    EXPECT_EQ(world.lastToast(), u"blocked: Wir haben gerade eben schon eine Mail geschickt. Bitte warte noch 30 Sekunden "
                                 "und sieh auch im Spam-Ordner nach."_s);
    EXPECT_EQ(world.cooldownLeft(), std::chrono::microseconds(30s));

    // Another address is needed, because the first one is now waiting for its 30 s.
    world.type(u"bernd@praxis.de"_s);
    world.backend->controls().failNext(1, BackendError(u"offline"_s), {RequestKind::Auth});
    world.run(world.viewModel->sendMagicLink());
    EXPECT_EQ(world.lastToast(), u"error: Login-Link konnte gerade nicht gesendet werden. Bitte versuche es erneut."_s);
    EXPECT_EQ(world.viewModel->state().screenState, LoginScreenState::initial);
    // A failure that is no rate limit starts no wait, so the user can try again at once.
    EXPECT_EQ(world.cooldownLeft(), std::nullopt);
}

TEST(SetPasswordViewModelTest, EachOutcomeIsToldAndOnlyARightPasswordIsStored)
{
    // Each case: the typed password, a refusal of the backend, the toast, and the password that signs in after.
    const struct {
        const char* name;
        QString typed;
        std::optional<BackendError> refusal;
        QString toast;
        // Where the change fails this is still the old password, so each case shows what the
        // backend really holds and not just what the toast says.
        QString signsIn;
    } cases[] = {
        {"too short: not sent", u"kurz"_s, std::nullopt,
         u"blocked: Das Passwort braucht mindestens 8 Zeichen, einen Großbuchstaben, eine Ziffer."_s, u"Geheim123"_s},
        {"refused by the backend", u"Neu12345"_s,
         BackendError(u"New password should be different from the old password."_s, u"same_password"_s),
         u"error: Passwort konnte nicht gesetzt werden: New password should be different from the old password."_s,
         u"Geheim123"_s},
        {"stored", u"Neu12345"_s, std::nullopt,
         u"info: Passwort gespeichert. Du kannst dich jetzt mit E-Mail und Passwort anmelden."_s, u"Neu12345"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginWorld world;
        world.backend->createUser(u"anna@praxis.de"_s, u"Geheim123"_s);
        // Setting a password needs a session. The sign-in also has to come before failNext(), or
        // it would use up the refusal meant for save().
        await(world.scheduler, world.backend->signInWithPassword(u"anna@praxis.de"_s, u"Geheim123"_s));
        SetPasswordViewModel vm({.backend = world.backend, .toasts = world.toasts});
        vm.password().setText(c.typed);
        if (c.refusal)
            world.backend->controls().failNext(1, *c.refusal, {RequestKind::Auth});
        world.run(vm.save());
        EXPECT_EQ(world.lastToast(), c.toast);
        EXPECT_FALSE(vm.state().saving);
        // Signing out first makes the next sign-in depend on the password alone.
        await(world.scheduler, world.backend->signOut(SignOutScope::Local));
        EXPECT_NO_THROW(await(world.scheduler, world.backend->signInWithPassword(u"anna@praxis.de"_s, c.signsIn)));
    }
}

TEST(SetPasswordScreenTest, SavesOrTellsWhy)
{
    LoginWorld world;
    world.backend->createUser(u"anna@praxis.de"_s, u"Geheim123"_s);
    await(world.scheduler, world.backend->signInWithPassword(u"anna@praxis.de"_s, u"Geheim123"_s));
    // Each replaceAll() adds one list of route names, so both the number of navigations and their
    // targets can be compared.
    QList<QStringList> replaced;
    SetPasswordScreen screen(std::make_shared<SetPasswordViewModel>(SetPasswordViewModel::Dependencies{
                                 .backend = world.backend,
                                 .toasts = world.toasts,
                             }),
                             SetPasswordScreen::Dependencies{
        .navigation = {.replaceAll = [&](QList<PageRouteInfo> routes) {
                           QStringList names;
                           for (const PageRouteInfo& route : routes)
                               names << route.name;
                           replaced << names;
                       },
                       .pop = [] { return false; }},
        .scheduler = &world.scheduler,
    });

    // Four characters without a capital or a digit: the page stops this itself, before the backend
    // is asked.
    screen.password().setText(u"kurz"_s);
    world.run(screen.save());
    EXPECT_EQ(world.lastToast(), u"blocked: Das Passwort braucht mindestens 8 Zeichen, einen Großbuchstaben, eine Ziffer."_s);

    // This password meets the rules, so the save gets through to the queued refusal.
    screen.password().setText(u"Neu12345"_s);
    world.backend->controls().failNext(1, BackendError(u"New password should be different from the old password."_s,
                                                       u"same_password"_s),
                                       {RequestKind::Auth});
    world.run(screen.save());
    EXPECT_EQ(world.lastToast(),
              u"error: Passwort konnte nicht gesetzt werden: New password should be different from the old password."_s);
    // After a refusal the page must be free again, since the next step saves a second time.
    EXPECT_FALSE(screen.isBusy());

    // The refusal was queued for one request only, so the same password is accepted now.
    world.run(screen.save());
    EXPECT_EQ(world.lastToast(), u"info: Passwort gespeichert. Du kannst dich jetzt mit E-Mail und Passwort anmelden."_s);
    await(world.scheduler, world.backend->signOut(SignOutScope::Local));
    // Fails the test with an exception if the new password was not stored.
    await(world.scheduler, world.backend->signInWithPassword(u"anna@praxis.de"_s, u"Neu12345"_s));

    // The single entry in `replaced` comes from cancel(), so none of the saves before it led to
    // another page.
    screen.cancel();
    EXPECT_EQ(replaced, QList<QStringList>{{LoginRoute::kName}});
}

TEST(InviteAcceptedScreenTest, ContinuesWithTheInvitedAddress)
{
    LoginWorld world;
    world.backend->createUser(u"anna@praxis.de"_s, u"Geheim123"_s);
    struct Case {
        std::optional<QString> email;
        bool signedIn;
        QString route;
        // The address handed to the sign-in page; no value when the invitation has none that can
        // be used.
        std::optional<QString> initialEmail;
    };
    // A surrounding blank is cut off, and "anna" is dropped because it is no full address. With a
    // session the way leads to the calendar and not to the sign-in page. That case has to stay
    // last: the backend is shared and its session stays open.
    const std::vector<Case> cases{
        {u" anna@praxis.de "_s, false, LoginRoute::kName, u"anna@praxis.de"_s},
        {u"anna"_s, false, LoginRoute::kName, std::nullopt},
        {std::nullopt, false, LoginRoute::kName, std::nullopt},
        {u"anna@praxis.de"_s, true, CalendarRoute::kName, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.signedIn)
            await(world.scheduler, world.backend->signInWithPassword(u"anna@praxis.de"_s, u"Geheim123"_s));
        QList<PageRouteInfo> replaced;
        RecordingUrlLauncher urls;
        InviteAcceptedScreen screen(std::make_shared<InviteAcceptedViewModel>(
                                        c.email, InviteAcceptedViewModel::Dependencies{.backend = world.backend,
                                                                                       .toasts = world.toasts}),
                                    InviteAcceptedScreen::Dependencies{
                                                 .navigation = {.replaceAll = [&](QList<PageRouteInfo> routes) { replaced = routes; }},
                                                 .urls = &urls,
                                                 .scheduler = &world.scheduler,
                                             });
        screen.continueInWeb();
        // Stops the test before front() is called on an empty list.
        ASSERT_EQ(replaced.size(), 1);
        EXPECT_EQ(replaced.front().name, c.route);
        // A route without LoginRouteArgs, such as the calendar's, gives null here and the address
        // check is skipped.
        if (const auto* args = replaced.front().argsAs<LoginRouteArgs>()) {
            EXPECT_EQ(args->initialEmail, c.initialEmail);
        }
        // An empty address must not reach the launcher.
        screen.open(QString());
        EXPECT_TRUE(urls.opened.empty());
    }
}

TEST(InviteAcceptedScreenTest, DownloadAddressesFromTheBackend)
{
    // A row counts only with a platform and an address that is not blank. Of the two for macos the
    // later one wins, and windows, linux and the row without a platform drop out, which leaves a
    // single entry.
    const std::vector<Row> rows{
        Row{{"platform", "windows"}, {"download_url", "   "}},
        Row{{"platform", "macos"}, {"download_url", " https://example.org/first.dmg "}},
        Row{{"platform", "macos"}, {"download_url", "https://example.org/lumrik.dmg"}},
        Row{{"platform", nullptr}, {"download_url", "https://example.org/none"}},
        Row{{"platform", "linux"}, {"download_url", nullptr}},
    };
    const QHash<QString, QString> urls = InviteAcceptedScreen::downloadUrlsFrom(rows);
    EXPECT_EQ(urls, (QHash<QString, QString>{{u"macos"_s, u"https://example.org/lumrik.dmg"_s}}));

    LoginWorld world;
    RecordingUrlLauncher launcher;
    InviteAcceptedScreen screen(std::make_shared<InviteAcceptedViewModel>(
                                    std::nullopt, InviteAcceptedViewModel::Dependencies{.backend = world.backend,
                                                                                        .toasts = world.toasts}),
                                InviteAcceptedScreen::Dependencies{.urls = &launcher, .scheduler = &world.scheduler});
    // Anything the page started while it was built is finished first. No version row has been
    // stored by this test yet, so the built-in addresses have to stand.
    lumrik::test::drainEvents();
    EXPECT_EQ(screen.macOsUrl(), built_in_config::kMacOsDownload);
    EXPECT_EQ(screen.windowsUrl(), built_in_config::kWindowsDownload);

    std::unique_ptr<LocalBackend> service = world.backend->newServiceClient();
    // Stores the blank windows row and the good macos row, so one load shows both the replaced
    // address and the fallback.
    await(world.scheduler, service->from(u"app_version"_s).insert(Row::array({rows[0], rows[2]})).execute());
    await(world.scheduler, screen.loadDownloadUrls());
    EXPECT_EQ(screen.macOsUrl(), u"https://example.org/lumrik.dmg"_s);
    // The blank address in the table must not push out the built-in one.
    EXPECT_EQ(screen.windowsUrl(), built_in_config::kWindowsDownload);
    screen.open(screen.macOsUrl());
    ASSERT_EQ(launcher.opened.size(), 1u);
    // The recorder keeps the mode in `second`: a download goes to an external application.
    EXPECT_EQ(launcher.opened.front().second, UrlLauncher::Mode::externalApplication);
}
