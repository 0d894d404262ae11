/*
 * Opens the shared dialogs over a test window and checks their answers, their sizes and their end.
 * Where a dialog is really shown, show() or showDialog() returns a task, settle() lets the host
 * appear, openHost() finds it, the test acts on its card, and only then does waitFor() fetch the
 * answer; waiting before acting would block. An empty answer means that nobody decided, which
 * differs from the `false` of the cancel button. The tests on labels, layout and input build the
 * alert directly and need no host.
 */
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Null when no dialog is open, which the tests also use to see that one has gone; with several
// open, the last of the list.
DialogHost* openHost(QWidget& window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window);
    return hosts.isEmpty() ? nullptr : hosts.last();
}

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

} // namespace

// Each case gets a window and a dialog of its own, since any of these actions ends the dialog.
TEST(KitDialogs, AlertAnswersByItsButtonsAfterTheirCallbacksAndNothingByTheBarrierOrEscape)
{
    struct Case {
        const char* name;
        std::function<void(QWidget& window, DialogAlert& alert)> act;
        // Empty when the dialog closes without a decision; this is not the same as `false`.
        std::optional<bool> want;
        std::vector<QString> calls;
    };
    // The extra button runs its callback but answers nothing, just like the barrier and Escape, so
    // only `calls` tells them apart. The barrier is clicked through the native window at (5, 5),
    // close to the corner and outside the card, so that Qt finds the widget under the mouse
    // itself.
    const Case cases[] = {
        {"primary", [](QWidget&, DialogAlert& alert) { click(alert.primaryButton()->button()); }, true, {u"confirm"_s}},
        {"cancel", [](QWidget&, DialogAlert& alert) { click(alert.cancelButton()->button()); }, false, {u"cancel"_s}},
        {"extra", [](QWidget&, DialogAlert& alert) { click(alert.extraButton()->button()); }, std::nullopt, {u"extra"_s}},
        {"barrier",
         [](QWidget& window, DialogAlert&) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5)); },
         std::nullopt, {}},
        {"escape", [](QWidget&, DialogAlert& alert) { QTest::keyClick(&alert, Qt::Key_Escape); }, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow window(900, 700);
        window.show();
        std::vector<QString> calls;
        // The callbacks hold `calls` by reference, so it has to outlive the dialog; it is declared
        // before the task.
        QCoro::Task<std::optional<bool>> answer = DialogAlert::show(
            &window.window, {.title = u"Termin löschen?"_s,
                             .message = u"Der Termin wird gelöscht."_s,
                             .primaryLabel = u"Löschen"_s,
                             .onConfirm = [&calls] { calls.push_back(u"confirm"_s); },
                             .onCancel = [&calls] { calls.push_back(u"cancel"_s); },
                             .extraLabel = u"Später"_s,
                             .onExtra = [&calls] { calls.push_back(u"extra"_s); }});
        KitWindow::settle();
        DialogHost* host = openHost(window.window);
        ASSERT_NE(host, nullptr);
        auto* alert = qobject_cast<DialogAlert*>(host->card());
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(host->cardRect().contains(alert->geometry()));
        c.act(window.window, *alert);
        EXPECT_EQ(QCoro::waitFor(std::move(answer)), c.want);
        // Read as soon as the answer is there: the callback must have run by then, and no other
        // one with it.
        EXPECT_EQ(calls, c.calls);
        KitWindow::settle();
        EXPECT_EQ(openHost(window.window), nullptr) << "the dialog is gone";
    }
}

TEST(KitDialogs, AlertWithoutCancelLabelShowsOnlyThePrimaryButton)
{
    // Only an explicitly empty label removes the cancel button; an alert that leaves the label out
    // gets one.
    DialogAlert alert({.title = u"Gespeichert"_s, .primaryLabel = u"OK"_s, .cancelLabel = QString()});
    EXPECT_EQ(alert.cancelButton(), nullptr);
    EXPECT_EQ(alert.extraButton(), nullptr);
    ASSERT_NE(alert.primaryButton(), nullptr);
    EXPECT_EQ(alert.primaryButton()->button()->icon(), std::nullopt);
    // Counts the buttons below the alert, so one that was built but merely kept hidden would be
    // found too.
    EXPECT_EQ(alert.findChildren<KitButton*>().size(), 1);

    // "Speichern" brings its check mark; a destructive primary is in the error colour.
    DialogAlert save({.title = u"Speichern?"_s, .destructive = true});
    // No primary label is given here, so the default one applies and brings its icon, unlike the
    // "OK" above.
    EXPECT_EQ(save.primaryButton()->button()->icon(), Symbols::check);
    EXPECT_EQ(save.primaryButton()->button()->buttonStyle().background, ThemeHelpers::error());
}

TEST(KitDialogs, AlertButtonsShowWholeInANarrowDialog)
{
    // Three long labels do not fit side by side in 380 points: they stack instead of being cut.
    DialogAlert narrow({.title = u"Dem aktiven Rezept hinzufügen?"_s,
                        .message = u"Der Termin kommt zum laufenden Rezept."_s,
                        .maxWidth = 380,
                        .primaryLabel = u"Termin erstellen"_s,
                        .cancelLabel = u"Abbrechen"_s,
                        .extraLabel = u"In Zukunft direkt hinzufügen"_s});
    // No host sizes this alert, so the test gives it the size it asks for.
    narrow.resize(narrow.sizeHint());
    // Named through QWidget, because the static DialogAlert::show() hides the plain one.
    narrow.QWidget::show();
    QCoreApplication::processEvents();
    // The content may be 380 wide, with 24 more on either side.
    EXPECT_LE(narrow.width(), 380 + 48);
    for (QWidget* button : {static_cast<QWidget*>(narrow.cancelButton()), static_cast<QWidget*>(narrow.extraButton()),
                            static_cast<QWidget*>(narrow.primaryButton())}) {
        ASSERT_NE(button, nullptr);
        // A button at least as wide as its hint shows its whole label, and its right edge has to
        // stay inside the margin of 24.
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_LE(button->geometry().right(), narrow.width() - 24);
    }

    // Two short ones stay on one row.
    DialogAlert wide({.title = u"Löschen?"_s, .maxWidth = 380, .primaryLabel = u"Löschen"_s});
    wide.resize(wide.sizeHint());
    wide.QWidget::show();
    QCoreApplication::processEvents();
    // Equal centres mean one row; stacked buttons would differ in y.
    EXPECT_EQ(wide.cancelButton()->geometry().center().y(), wide.primaryButton()->geometry().center().y());
}

TEST(KitDialogs, AlertInputEditsTheControllersTextAndANumericOneTakesDigitsOnly)
{
    // Shared with the alert, which writes typed text straight back into it, so the test reads the
    // result here and not from the field.
    auto text = std::make_shared<QString>(u"12"_s);
    KitWindow window(600, 400);
    auto* alert = window.add(new DialogAlert({.title = u"PIN"_s, .inputController = text, .numericInput = true}));
    window.show();
    ASSERT_NE(alert->input(), nullptr);
    EXPECT_EQ(alert->input()->text(), u"12"_s);
    alert->input()->setFocus();
    // Typed after the existing "12": the letter is dropped and the digits around it are kept,
    // which gives "1234".
    QTest::keyClicks(alert->input(), u"3a4"_s);
    EXPECT_EQ(*text, u"1234"_s);
}

TEST(KitDialogs, TheDialogEndsWithNothingWhenItsWindowGoes)
{
    // Held by pointer so that the window can be destroyed in the middle of the test, while the
    // task is still open.
    auto window = std::make_unique<KitWindow>(600, 400);
    window->show();
    QCoro::Task<std::optional<bool>> answer = DialogDiscardChanges::show(&window->window, [] {});
    KitWindow::settle();
    ASSERT_NE(openHost(window->window), nullptr);
    window.reset();
    // The task has to finish although nobody can click any more; otherwise this call would never
    // return.
    EXPECT_EQ(QCoro::waitFor(std::move(answer)), std::nullopt);
}

TEST(KitDialogs, DiscardQuestionCallsTheDiscardAndAnswersTrue)
{
    KitWindow window(900, 700);
    window.show();
    bool discarded = false;
    QCoro::Task<std::optional<bool>> answer = DialogDiscardChanges::show(&window.window, [&discarded] { discarded = true; });
    KitWindow::settle();
    auto* alert = qobject_cast<DialogAlert*>(openHost(window.window)->card());
    ASSERT_NE(alert, nullptr);
    // 428 in all: the 380 of the content and 24 on either side.
    EXPECT_EQ(alert->maximumWidth(), 380 + 48);
    click(alert->primaryButton()->button());
    EXPECT_EQ(QCoro::waitFor(std::move(answer)), true);
    EXPECT_TRUE(discarded);
}

TEST(KitDialogs, FullResponsiveDialogFillsTheWindowLessItsInset)
{
    struct Case {
        int windowWidth;
        QMargins insets;
        int radius;
    };
    // The step lies at 1500. At 1499 the dialog keeps 16 on each side and square corners; at 1500
    // by 900 it loses 40 left and right and 24 above and below, which leaves 1420 by 852.
    for (const Case& c : {Case{1400, QMargins(16, 16, 16, 16), 0}, Case{1499, QMargins(16, 16, 16, 16), 0},
                          Case{1500, QMargins(40, 24, 40, 24), 44}}) {
        SCOPED_TRACE(c.windowWidth);
        KitWindow window(c.windowWidth, 900);
        window.show();
        // The builder ignores the close callback it gets, so the dialog has no way to answer and
        // Escape has to end it.
        QCoro::Task<std::optional<bool>> answer = showDialog<bool>(
            &window.window, [](DialogClose<bool>) { return new DialogFullResponsive(new QWidget); });
        KitWindow::settle();
        DialogHost* host = openHost(window.window);
        ASSERT_NE(host, nullptr);
        auto* dialog = qobject_cast<DialogFullResponsive*>(host->card());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->geometry(), window.window.rect().marginsRemoved(c.insets));
        EXPECT_EQ(dialog->radius(), c.radius);
        QTest::keyClick(host, Qt::Key_Escape);
        EXPECT_EQ(QCoro::waitFor(std::move(answer)), std::nullopt);
    }
}

TEST(KitDialogs, ContentFrameClosesOnceAfterTheButtonsCallback)
{
    KitWindow window(700, 600);
    window.show();
    int saved = 0;
    QCoro::Task<void> shown = DialogAlertContent::show(
        &window.window, {.title = u"Titel ändern"_s, .content = new QWidget, .onPrimaryAction = [&saved] { ++saved; }});
    KitWindow::settle();
    auto* frame = qobject_cast<DialogAlertContent*>(openHost(window.window)->card());
    ASSERT_NE(frame, nullptr);
    // The frame adds 32 to the content width worked out for a window of 700.
    EXPECT_EQ(frame->width(), DialogAlertContent::contentWidth(700) + 32);
    click(frame->primaryButton()->button());
    QCoro::waitFor(std::move(shown));
    // Exactly one call, and it came before the task finished.
    EXPECT_EQ(saved, 1);
    // Both values fit a window width less 80: 300 gives 220, and 60 would give -20, which is held
    // at 0.
    EXPECT_EQ(DialogAlertContent::contentWidth(300), 220);
    EXPECT_EQ(DialogAlertContent::contentWidth(60), 0);
}
