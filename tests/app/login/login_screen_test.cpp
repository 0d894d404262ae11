/*
 * Drives a shown LoginScreen by clicking its buttons and sending it keys, then reads back what is
 * visible on the card. ScreenWorld builds the backend, the view model and the screen on one fake
 * clock, so a mail cooldown runs down as a test advances the scheduler. A click starts work whose
 * result arrives through the event loop, which is why the tests call settle() or runUntil() before
 * they look. Whether the screen is given an outbox decides between the local mail dialog and the
 * computer's mail program.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/office/screens/login/login_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/recording_platform.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The order of the fields matters: the clock stands before the scheduler and the backend that are
// built from it, and the screen comes last, so it is destroyed while the launcher, clock and
// scheduler it points to still exist.
struct ScreenWorld {
    explicit ScreenWorld(bool embedded, bool passwordOnly = false)
    {
        auto viewModel = std::make_shared<LoginViewModel>(
            LoginViewModel::Dependencies{.backend = backend, .toasts = toasts, .clock = &clock, .passwordOnly = passwordOnly});
        LoginScreen::Dependencies dependencies{.urls = &urls, .clock = &clock, .scheduler = &scheduler};
        // Only an embedded world hands over an outbox. The lambda holds its own shared pointer, so
        // the backend lives as long as the screen can ask for its mails.
        if (embedded)
            dependencies.outbox = [backend = backend] { return backend->outbox(); };
        screen = std::make_unique<LoginScreen>(viewModel, dependencies);
        screen->resize(800, 900);
        // Keyboard focus and visibleRegion(), which some tests check, need a shown window.
        screen->show();
    }
    void settle()
    {
        // Handling one event can post the next, so a single pass could stop before the card has
        // caught up.
        for (int i = 0; i < 5; ++i) {
            lumrik::test::drainEvents();
            QApplication::processEvents();
        }
    }
    KitButton* button(const QString& name, QWidget* under = nullptr) const
    {
        QWidget* root = under ? under : screen.get();
        // The object name sits on a widget around the KitButton. The first holder visible within
        // the root decides; null means that no holder is visible or that this one has no KitButton
        // inside.
        for (QWidget* holder : root->findChildren<QWidget*>(name)) {
            if (holder->isVisibleTo(root))
                return holder->findChild<KitButton*>();
        }
        return nullptr;
    }
    // Returns an empty string when no hint is visible, which is how a test checks that it has
    // gone.
    QString hint() const
    {
        for (BaseText* label : screen->findChildren<BaseText*>(u"LoginCooldownHint"_s)) {
            if (label->isVisibleTo(screen.get()))
                return label->text();
        }
        return QString();
    }

    FakeClock clock{1'700'000'000'000'000};
    FakeScheduler scheduler{clock};
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    RecordingUrlLauncher urls;
    std::unique_ptr<LoginScreen> screen;
};

} // namespace

TEST(LoginScreenTest, CooldownHintAndButtonFollowTheTypedAddress)
{
    ScreenWorld world(true);
    // One auth request will be refused, and the 45 seconds are read from the words of the refusal.
    world.backend->controls().failNext(
        1, BackendError(u"For security purposes, you can only request this after 45 seconds."_s), {RequestKind::Auth});
    world.screen->viewModel().email().setText(u"anna@praxis.de"_s);
    world.settle();
    ASSERT_NE(world.button(u"LoginSendLink"_s), nullptr);
    world.button(u"LoginSendLink"_s)->click();
    world.settle();
    EXPECT_EQ(world.hint(), u"Neue Mail noch 45 Sekunden möglich."_s);
    EXPECT_FALSE(world.button(u"LoginSendLink"_s)->isEnabled());

    // The cooldown belongs to the address that was refused, so another address can ask for a link
    // at once.
    world.screen->viewModel().email().setText(u"bernd@praxis.de"_s);
    world.settle();
    EXPECT_TRUE(world.button(u"LoginSendLink"_s)->isEnabled());
    EXPECT_EQ(world.hint(), QString());

    // 45 - 5 = 40 seconds are left, although another address was typed in between.
    world.scheduler.advance(5s);
    world.screen->viewModel().email().setText(u"anna@praxis.de"_s);
    world.settle();
    EXPECT_EQ(world.hint(), u"Neue Mail noch 40 Sekunden möglich."_s);
    // These 40 seconds use up the rest. Nothing is typed afterwards, so the screen has to notice
    // the end of the wait by itself.
    world.scheduler.advance(40s);
    world.settle();
    EXPECT_TRUE(world.button(u"LoginSendLink"_s)->isEnabled());
}

TEST(LoginScreenTest, TheLinkLiesInTheLocalOutboxWhichOpensAtOnceAndSignsIn)
{
    ScreenWorld world(true);
    world.screen->viewModel().email().setText(u"anna@praxis.de"_s);
    world.button(u"LoginSendLink"_s)->click();
    world.settle();
    EXPECT_EQ(world.screen->viewModel().state().screenState, LoginScreenState::emailSent);
    QStringList texts;
    // Labels that are present but hidden are left out, since only what the user can read counts
    // here.
    for (BaseText* text : world.screen->findChildren<BaseText*>()) {
        if (text->isVisibleTo(world.screen.get()))
            texts << text->text();
    }
    EXPECT_TRUE(texts.contains(u"Der Link liegt im lokalen Postausgang"_s)) << texts.join(u" | ").toStdString();
    // Nothing went to a real mailbox, so no visible text may speak of one or say that a mail was
    // sent.
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(u"Postfach"_s) || text.contains(u"gesendet"_s)) << text.toStdString();
    EXPECT_TRUE(world.urls.opened.empty());
    QWidget* dialog = world.screen->window()->findChild<QWidget*>(u"LocalOutboxDialog"_s);
    ASSERT_NE(dialog, nullptr) << "opened by itself";
    bool listsMail = false;
    for (BaseText* text : dialog->findChildren<BaseText*>())
        listsMail = listsMail || text->text().startsWith(u"anna@praxis.de · "_s);
    EXPECT_TRUE(listsMail);
    ASSERT_NE(world.button(u"LocalOutboxOpenLink"_s, dialog), nullptr);
    world.button(u"LocalOutboxOpenLink"_s, dialog)->click();
    // Opening the link signs in asynchronously, so the loop runs until the session is there and
    // not for a fixed number of rounds.
    lumrik::test::runUntil([&] { return world.backend->currentSession().has_value(); });
    ASSERT_TRUE(world.backend->currentSession());
    EXPECT_EQ(world.backend->currentSession()->user.email, u"anna@praxis.de"_s);
}

TEST(LoginScreenTest, AHostedBackendOpensTheMailProgram)
{
    // Without an outbox the screen turns to the URL launcher, whose recorder keeps each address in
    // `first`.
    ScreenWorld world(false);
    world.screen->openMailApp();
    ASSERT_EQ(world.urls.opened.size(), 1u);
    EXPECT_EQ(world.urls.opened.front().first, QUrl(u"mailto:"_s));

    // A launcher that reports failure must lead to a message, looked for among all labels of the
    // window.
    world.urls.succeeds = false;
    world.screen->openMailApp();
    world.settle();
    bool told = false;
    for (BaseText* text : world.screen->window()->findChildren<BaseText*>())
        told = told || text->text() == u"Keine E-Mail-App gefunden."_s;
    EXPECT_TRUE(told);
}

TEST(LoginScreenTest, TheLongButtonLabelsOfTheNarrowCardBreakIntoLinesAndShowWhole)
{
    ScreenWorld world(true);
    world.screen->viewModel().showPasswordLogin();
    world.settle();
    for (const QString& name : {u"LoginReset"_s, u"LoginResend"_s, u"LoginRegister"_s}) {
        SCOPED_TRACE(name.toStdString());
        KitButton* button = world.button(name);
        ASSERT_NE(button, nullptr);
        EXPECT_LE(button->width(), AuthPageFrame::kBodyWidth);
        // heightForWidth() gives the height the wrapped label needs at the present width; a lower
        // button would lose a line.
        EXPECT_GE(button->height(), button->heightForWidth(button->width())) << "tall enough for its lines";
        // The visible region is clipped by the parents, so it equals the full rectangle only when
        // no parent cuts into the button.
        EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << "nothing of it is cut off";
    }
}

TEST(LoginScreenTest, AFocusedFieldKeepsItsTextFocusAndCaretThroughAStateChange)
{
    // Each case changes the card while the address field has the focus and typed text.
    const struct {
        // The first case presses Enter on the unfinished "anna@" and gets the error line; the
        // second swaps the card through the view model.
        const char* name;
        std::function<void(ScreenWorld&)> change;
        const char* shown; // a widget the change brings
    } cases[] = {
        {"an invalid address submitted shows the error line",
         [](ScreenWorld&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, "LoginEmailError"},
        {"the password card opens", [](ScreenWorld& w) { w.screen->viewModel().showPasswordLogin(); }, "LoginPassword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenWorld world(true);
        // The focus checks below depend on this window being the active one.
        QApplication::setActiveWindow(world.screen.get());
        auto* field = world.screen->findChild<FieldText*>(u"LoginEmail"_s);
        ASSERT_NE(field, nullptr);
        QWidget* editor = field->editor();
        editor->setFocus();
        QTest::keyClicks(editor, u"anna@"_s);
        // Five characters are typed, so the caret moves from 5 to 4. A caret away from the end
        // shows up a text that was set again.
        QTest::keyClick(editor, Qt::Key_Left);
        world.settle();
        ASSERT_TRUE(editor->hasFocus());

        c.change(world);
        world.settle();
        EXPECT_NE(world.screen->findChild<QWidget*>(QString::fromLatin1(c.shown)), nullptr) << "the card changed";
        // Comparing pointers catches a rebuilt field even if its text had been copied over.
        EXPECT_EQ(world.screen->findChild<FieldText*>(u"LoginEmail"_s), field) << "the same field, not a new one";
        EXPECT_TRUE(field->isVisibleTo(world.screen.get()));
        EXPECT_EQ(QApplication::focusWidget(), editor);
        auto* line = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), u"anna@"_s);
        // QLineEdit::setText() would have put the caret at the end, at 5.
        EXPECT_EQ(line->cursorPosition(), 4);
    }
}

TEST(LoginScreenTest, ABackendWhoseAdministrationMakesTheAccountsShowsOnlyThePasswordCard)
{
    ScreenWorld world(false, true);
    // Keeps the names of the visible buttons in the order of the list, so one comparison also
    // proves that the others are absent.
    const auto shownButtons = [&] {
        QStringList names;
        for (const QString& name : {u"LoginSubmit"_s, u"LoginSendLink"_s, u"LoginShowPassword"_s, u"LoginRegister"_s,
                                    u"LoginReset"_s, u"LoginResend"_s, u"LoginCancel"_s}) {
            if (world.button(name))
                names << name;
        }
        return names;
    };
    EXPECT_EQ(world.screen->viewModel().state().screenState, LoginScreenState::password);
    EXPECT_EQ(shownButtons(), QStringList{u"LoginSubmit"_s});
    ASSERT_NE(world.screen->findChild<BaseText*>(u"LoginAccountsHint"_s), nullptr);

    // Nothing leads away from it, not even Enter in the address field.
    world.screen->viewModel().cancel();
    auto* field = world.screen->findChild<FieldText*>(u"LoginEmail"_s);
    ASSERT_NE(field, nullptr);
    auto* line = field->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // The address is a complete one, so Enter is not stopped by the address check before the
    // password-only rule is tried.
    world.screen->viewModel().email().setText(u"anna@praxis.de"_s);
    QTest::keyClick(line, Qt::Key_Return);
    world.settle();
    EXPECT_EQ(world.screen->viewModel().state().screenState, LoginScreenState::password);
    EXPECT_EQ(shownButtons(), QStringList{u"LoginSubmit"_s});
    EXPECT_TRUE(world.backend->outbox().empty()) << "no link was asked for";
}
