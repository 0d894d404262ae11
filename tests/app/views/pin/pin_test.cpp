/*
 * Drives the PIN dialogs by keyboard, clipboard and button clicks, and checks the weak-PIN rules
 * and the cooldown countdown. PinWorld places a dialog directly in a window and records what its
 * callbacks receive. The prompt tests open the dialog through a coroutine instead: they start the
 * task, settle, feed the dialog found through DialogHost and wait for the task last, because
 * waiting earlier would block on input not yet given. The countdown runs on fake time.
 */
#include <chrono>
#include <optional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/access/pin_utils.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/pin/cooldown_builder.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// A placed dialog (as the lock screen places it) in a shown, active window.
struct PinWorld {
    KitWindow window{700, 600};
    std::vector<QString> submitted;
    std::vector<QString> legacy;
    // The outer optional tells whether the dialog has closed at all; the inner one holds the PIN,
    // or nothing if it closed without one.
    std::optional<std::optional<QString>> closed;

    // Shows a dialog whose callbacks write into this object, which therefore has to stay in place
    // while the dialog lives. With submitToOwner false no onSubmit is set, and a full entry leads
    // to the dialog's own confirmation step instead.
    PinEntryDialog* show(PinEntryDialog::Options options, bool submitToOwner = true)
    {
        if (submitToOwner)
            options.onSubmit = [this](const QString& pin) { submitted.push_back(pin); };
        options.onLegacySubmit = [this](const QString& pin) { legacy.push_back(pin); };
        auto* dialog = window.add(new PinEntryDialog(std::move(options),
                                                     [this](std::optional<QString> pin) { closed = pin; }));
        window.show();
        // Keyboard focus counts only in the active window; without this, hasFocus() on the field
        // would be false.
        QApplication::setActiveWindow(&window.window);
        KitWindow::settle();
        return dialog;
    }
};

void typeDigits(PinEntryDialog* dialog, const QString& digits)
{
    QTest::keyClicks(dialog->field(), digits);
    KitWindow::settle();
}

// Gives the card of the last open dialog, or nullptr when no dialog is open or that card is not a
// PIN entry.
PinEntryDialog* openPinDialog(QWidget& window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window);
    return hosts.isEmpty() ? nullptr : qobject_cast<PinEntryDialog*>(hosts.last()->card());
}

} // namespace

TEST(KitPinRules, WeakPinReasonsInRuleOrder)
{
    struct Case {
        QString pin;
        std::optional<QString> want;
    };
    const QString equal = u"Keine drei gleichen Ziffern hintereinander."_s;
    const QString run = u"Keine fortlaufende Zahlenfolge."_s;
    const QString year = u"Keine Jahreszahlen."_s;
    // 1999 would also pass as a year, but the rule on equal digits comes first. Runs wrap between
    // 9 and 0 in both directions, as in 8901 and 2109. A year is also found at the end of 351984
    // and between blanks, while 1899 and 2100 lie just outside the refused years.
    for (const Case& c : {Case{u"1112"_s, equal}, Case{u"1999"_s, equal}, Case{u"1234"_s, run}, Case{u"8901"_s, run},
                          Case{u"2109"_s, run}, Case{u"567890"_s, run}, Case{u"1987"_s, year}, Case{u"351984"_s, year},
                          Case{u" 2024 "_s, year}, Case{u"1899"_s, std::nullopt}, Case{u"2100"_s, std::nullopt},
                          Case{u"1425"_s, std::nullopt}, Case{u"1212"_s, std::nullopt}}) {
        SCOPED_TRACE(c.pin.toStdString());
        EXPECT_EQ(PinUtils::weakPinReason(c.pin), c.want);
    }
}

TEST(KitPinEntry, SubmitsOnlyAFullPinAndKeepsDigitsOnly)
{
    PinWorld world;
    PinEntryDialog* dialog = world.show({.title = u"Entsperren"_s, .subtitle = u"PIN eingeben"_s, .pinLength = 4});
    EXPECT_EQ(dialog->cells(), u"0000"_s);
    EXPECT_TRUE(dialog->field()->hasFocus());
    typeDigits(dialog, u"123"_s);
    EXPECT_EQ(dialog->cells(), u"•••0"_s);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    KitWindow::settle();
    EXPECT_TRUE(world.submitted.empty()) << "three of four digits and done submit nothing";

    dialog->field()->clear();
    QGuiApplication::clipboard()->setText(u"12a3-45"_s);
    dialog->field()->paste();
    KitWindow::settle();
    // Non-digits go before the length is cut: 12a3-45 becomes 12345 and then 1234. Cutting to four
    // first would leave 12a3 and so just three digits. Reaching the full length submits without
    // the return key.
    EXPECT_EQ(dialog->field()->text(), u"1234"_s);
    EXPECT_EQ(world.submitted, std::vector<QString>{u"1234"_s});
    EXPECT_EQ(dialog->field()->echoMode(), QLineEdit::Password) << "nothing can be copied out";
}

TEST(KitPinEntry, LegacyLengthGoesToItsOwnCallbackAndTheFullLengthSubmits)
{
    PinWorld world;
    PinEntryDialog* dialog =
        world.show({.title = u"Entsperren"_s, .subtitle = u"PIN eingeben"_s, .pinLength = 6, .legacyPinLength = 4});
    typeDigits(dialog, u"4821"_s);
    EXPECT_EQ(world.legacy, std::vector<QString>{u"4821"_s});
    EXPECT_TRUE(world.submitted.empty());
    // The field is kept after the legacy callback, so the entry can grow to six digits: 4821
    // followed by 7 and 3 submits 482173.
    EXPECT_EQ(dialog->field()->text(), u"4821"_s);
    typeDigits(dialog, u"7"_s);
    EXPECT_TRUE(world.submitted.empty());
    typeDigits(dialog, u"3"_s);
    EXPECT_EQ(world.submitted, std::vector<QString>{u"482173"_s});
    EXPECT_EQ(world.legacy.size(), 1u);
}

TEST(KitPinEntry, AMismatchedConfirmationIsComparedWithTheFirstEntryAgain)
{
    PinWorld world;
    PinEntryDialog* dialog = world.show({.title = u"Neuer PIN"_s,
                                         .subtitle = u"Wähle einen PIN"_s,
                                         .pinLength = 4,
                                         .confirmTitle = u"PIN bestätigen"_s,
                                         .confirmSubtitle = u"Gib denselben PIN erneut ein."_s},
                                        false);
    typeDigits(dialog, u"2580"_s);
    EXPECT_TRUE(dialog->isConfirming());
    EXPECT_EQ(dialog->title(), u"PIN bestätigen"_s);
    EXPECT_EQ(dialog->message(), u"Gib denselben PIN erneut ein."_s);
    EXPECT_EQ(dialog->field()->text(), u""_s);
    // One digit off. The field is emptied and the dialog stays in the confirming step with the
    // first entry kept, not replaced by 2581.
    typeDigits(dialog, u"2581"_s);
    EXPECT_EQ(dialog->shownError(), u"Die PINs stimmen nicht überein."_s);
    EXPECT_EQ(dialog->field()->text(), u""_s);
    EXPECT_TRUE(dialog->isConfirming());
    EXPECT_FALSE(world.closed);
    typeDigits(dialog, u"2"_s);
    EXPECT_EQ(dialog->shownError(), std::nullopt) << "the next keystroke clears the message";
    // The 2 typed above is still in the field, so 580 completes 2580, which matches the first
    // entry and closes the dialog.
    typeDigits(dialog, u"580"_s);
    ASSERT_TRUE(world.closed);
    EXPECT_EQ(*world.closed, u"2580"_s);
}

TEST(KitPinEntry, OwnerErrorsClearTheFieldOnlyWhenTheyChange)
{
    PinWorld world;
    PinEntryDialog* dialog = world.show({.title = u"Entsperren"_s, .subtitle = u"PIN eingeben"_s, .pinLength = 6});
    typeDigits(dialog, u"12"_s);
    dialog->setErrorText(u"Falscher PIN."_s);
    EXPECT_EQ(dialog->field()->text(), u""_s);
    EXPECT_EQ(dialog->shownError(), u"Falscher PIN."_s);
    typeDigits(dialog, u"34"_s);
    // A repeat of the same text is no new error, so the 34 typed since then stays; the different
    // text below empties the field again.
    dialog->setErrorText(u"Falscher PIN."_s);
    EXPECT_EQ(dialog->field()->text(), u"34"_s) << "the same error again keeps the field";
    dialog->setErrorText(u"Zu viele Versuche."_s);
    EXPECT_EQ(dialog->field()->text(), u""_s);
}

TEST(KitPinEntry, NewPinPromptRefusesWeakPinsAndAnswersTheConfirmedOne)
{
    KitWindow window(800, 700);
    window.show();
    QApplication::setActiveWindow(&window.window);
    // The task is held without waiting: it gets as far as the open dialog and is finished by the
    // input below.
    QCoro::Task<std::optional<QString>> prompt = promptForNewPin(&window.window, u"Neuer PIN"_s, u"Vier Ziffern"_s, 4);
    KitWindow::settle();
    PinEntryDialog* dialog = openPinDialog(window.window);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->cancelButton(), nullptr);
    typeDigits(dialog, u"1234"_s);
    EXPECT_EQ(dialog->shownError(), u"PIN zu einfach. Keine fortlaufende Zahlenfolge."_s);
    EXPECT_FALSE(dialog->isConfirming());
    // Four new digits fit because the refusal emptied the field; otherwise 1234 would still fill
    // it.
    typeDigits(dialog, u"4821"_s);
    EXPECT_EQ(dialog->title(), u"PIN bestätigen"_s);
    typeDigits(dialog, u"4821"_s);
    EXPECT_EQ(QCoro::waitFor(std::move(prompt)), u"4821"_s);

    QCoro::Task<std::optional<QString>> cancelled = promptForNewPin(&window.window, u"Neuer PIN"_s, u"Vier Ziffern"_s, 4);
    KitWindow::settle();
    ASSERT_NE(openPinDialog(window.window), nullptr);
    openPinDialog(window.window)->cancelButton()->button()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(cancelled)), std::nullopt);
}

TEST(KitPinEntry, GeneratedPinDialogShowsThePinUntilUnderstood)
{
    KitWindow window(800, 600);
    window.show();
    QCoro::Task<void> shown =
        showGeneratedPinDialog(&window.window, u"PIN von Anna"_s, u"Mit diesem PIN entsperrt Anna das Gerät."_s, u"4821"_s);
    KitWindow::settle();
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window.window);
    ASSERT_EQ(hosts.size(), 1);
    auto* pin = hosts.first()->findChild<QLabel*>(u"GeneratedPin"_s);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->text(), u"4821"_s);
    auto* button = hosts.first()->findChild<ButtonPrimary*>();
    ASSERT_NE(button, nullptr);
    button->button()->click();
    QCoro::waitFor(std::move(shown));
    KitWindow::settle();
    EXPECT_TRUE(DialogHost::openHosts(&window.window).isEmpty());
}

TEST(KitCooldown, CountsDownOnceASecondToZeroAndStops)
{
    using namespace std::chrono;
    FakeClock clock;
    FakeScheduler scheduler(clock);
    std::vector<microseconds> builds;
    const auto builder = [&builds](microseconds remaining) {
        builds.push_back(remaining);
        return new QWidget;
    };
    const DateTime now = DateTime::now(clock);
    {
        // Neither a missing nor a past end time starts a timer; both build once with zero. The
        // block destroys the two before the counting one is made, so pendingTimers() further down
        // speaks of that one alone.
        CooldownBuilder none(std::nullopt, builder, clock, scheduler);
        CooldownBuilder past(now.subtract(seconds(3)), builder, clock, scheduler);
        EXPECT_EQ(builds, (std::vector<microseconds>{microseconds(0), microseconds(0)}));
        EXPECT_EQ(scheduler.pendingTimers(), 0u);
    }
    builds.clear();
    CooldownBuilder counting(now.add(milliseconds(2500)), builder, clock, scheduler);
    scheduler.advance(seconds(5));
    // The steps are a second long from the start: 2500, 1500, 500, and then 0 where a plain
    // subtraction would give -500. Advancing 5 s goes well past the end and shows that no build
    // follows.
    EXPECT_EQ(builds, (std::vector<microseconds>{milliseconds(2500), milliseconds(1500), milliseconds(500),
                                                 microseconds(0)}));
    EXPECT_FALSE(counting.isTicking());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    // Moved later while shown: counts again.
    builds.clear();
    // The fake clock has moved on 5 s, so the end is taken from the current time; the earlier now
    // plus 1200 ms would already lie in the past.
    counting.setUntil(DateTime::now(clock).add(milliseconds(1200)));
    scheduler.advance(seconds(3));
    EXPECT_EQ(builds, (std::vector<microseconds>{milliseconds(1200), milliseconds(200), microseconds(0)}));
    for (const microseconds remaining : builds)
        EXPECT_GE(remaining.count(), 0);
}
