// The reminder settings form: its defaults, the bank gate, how typed values become the six saved values,
// the refused fee, rows arriving while editing, one save per double tap; and the view model's save toasts.
#include <gtest/gtest.h>

#include <QTest>

#include "app/data/services/office/office_service.h"
#include "app/ui/office/screens/invoice/views/invoice_auto_reminder_settings_tab.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "tests/app/invoice/invoice_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;
using lumrik::test::KitWindow;

namespace {

// The status is written with spaces and a capital letter on purpose: the tests expect it to count
// as connected, so the comparison has to ignore both. The reminder fields are left untouched,
// which lets the tests see the form's defaults.
Office practice(bool bankConnected)
{
    Office office;
    office.id = 1;
    office.name = u"Praxis"_s;
    if (bankConnected)
        office.bankConnectionStatus = u" Connected "_s;
    return office;
}

QCoro::Task<void> recordAfter(FakeScheduler* scheduler, std::vector<AutoReminderSettingsUpdate>* saved,
                              AutoReminderSettingsUpdate settings)
{
    // Recorded before the delay, so a save counts as soon as it starts. A second save that slipped
    // in during the first would show up as a second entry.
    saved->push_back(settings);
    co_await scheduler->delay(1s);
}

// The save callback uses the scheduler and the list of saved values by address. Both are declared
// before the window and so outlive it, and the object must not be moved after construction.
struct SettingsWorld {
    FakeClock clock{DateTime::local(2025, 3, 1, 10).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    std::vector<AutoReminderSettingsUpdate> saved;
    KitWindow window{1200, 900};
    InvoiceAutoReminderSettingsTab* tab = nullptr;

    SettingsWorld()
    {
        tab = window.add(new InvoiceAutoReminderSettingsTab(
            [this](AutoReminderSettingsUpdate s) { return recordAfter(&scheduler, &saved, std::move(s)); }));
        window.show();
    }
    // Calls the handler directly and not through the button, so it also shows what happens when a
    // save is attempted while the button is disabled. Events are drained first to let the save
    // reach its one-second delay. The two-second step then passes that delay, and the last drain
    // lets the form finish.
    void save()
    {
        detach(tab->handleSave());
        drainEvents();
        scheduler.advance(2s);
        drainEvents();
    }
};

// Covers the parsing helpers without a form. Neither parser reports an error: days fall back to
// the number passed in, and fees fall back to 0.
TEST(AutoReminderForm, ParsesDaysAndFees)
{
    using namespace auto_reminder_form;
    struct DayCase { const char* text; qint64 want; };
    // A typed 0 is a real value and must not turn into the fallback. Spaces around a number are
    // ignored, while empty, negative, fractional and non-numeric text all give 30.
    const DayCase days[] = {{"", 30}, {"0", 0}, {" 21 ", 21}, {"-3", 30}, {"abc", 30}, {"2.5", 30}};
    for (const auto& c : days) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInt(QString::fromUtf8(c.text), 30), c.want);
    }
    struct FeeCase { const char* text; qint64 want; };
    // Comma and point both separate the cents: "12,50" is 12 * 100 + 50 = 1250, and "0,05" is 5. A
    // lone separator gives 0 here, so refusing such input is left to the form's field.
    const FeeCase fees[] = {{"12,50", 1250}, {"12.50", 1250}, {"", 0}, {"-5", 0}, {",", 0}, {"0,05", 5}};
    for (const auto& c : fees) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDunningFeeCents(QString::fromUtf8(c.text)), c.want);
    }
    EXPECT_EQ(feeText(1250), u"12,50"_s);
    EXPECT_EQ(feeText(0), u"0,00"_s);
}

TEST(InvoiceAutoReminderSettingsTab, ReadViewShowsDefaultsAndTheBankGate)
{
    SettingsWorld world;
    // No reminder value is set on this office, so the 14, 14 and 30 days, the zero fee and both
    // automatic modes come from the defaults.
    world.tab->setOffice(practice(true));
    EXPECT_EQ(world.tab->readValue(u"Zahlungsziel"_s), u"14 Tage"_s);
    EXPECT_EQ(world.tab->readValue(u"Frist bis Mahnung"_s), u"14 Tage"_s);
    EXPECT_EQ(world.tab->readValue(u"Mahnfrist"_s), u"30 Tage"_s);
    EXPECT_EQ(world.tab->readValue(u"Mahngebühr"_s), u"0,00 €"_s);
    EXPECT_EQ(world.tab->readValue(u"Zahlungserinnerungen"_s), u"Automatisch"_s);
    EXPECT_EQ(world.tab->readValue(u"Mahnungen"_s), u"Automatisch"_s);
    EXPECT_TRUE(world.tab->readHint(u"Mahnungen"_s).isEmpty());

    // Without a bank: manual, the hint, the switches off and locked, the held values still sent.
    Office noBank = practice(false);
    // One switch is held on and the other off, so the saved values can be told from the defaults,
    // which are both on, and from the locked switches.
    noBank.autoSendPaymentReminders = true;
    noBank.autoSendDunning = false;
    noBank.dunningFeeCents = 1250;
    world.tab->setOffice(noBank);
    EXPECT_EQ(world.tab->readValue(u"Zahlungserinnerungen"_s), u"Manuell"_s);
    EXPECT_TRUE(world.tab->readHint(u"Zahlungserinnerungen"_s).startsWith(u"Ohne verbundenes Bankkonto"_s));
    EXPECT_EQ(world.tab->readValue(u"Mahngebühr"_s), u"12,50 €"_s);
    world.tab->startEditing();
    // The switch shows off although the office holds true. The save below must still send true,
    // otherwise saving without a bank would silently overwrite the practice's choice.
    EXPECT_FALSE(world.tab->remindersSwitch()->value());
    EXPECT_FALSE(world.tab->remindersSwitch()->isEnabled());
    EXPECT_FALSE(world.tab->dunningSwitch()->isEnabled());
    world.save();
    ASSERT_EQ(world.saved.size(), 1u);
    EXPECT_EQ(world.saved[0].autoSendPaymentReminders, true);
    EXPECT_EQ(world.saved[0].autoSendDunning, false);
    EXPECT_EQ(world.saved[0].dunningFeeCents, 1250);
    EXPECT_FALSE(world.tab->isEditing());
}

// Each case types all three fields and checks the complete set of saved values, including those
// that were not typed.
TEST(InvoiceAutoReminderSettingsTab, SavesTypedValuesWithTheirFallbacks)
{
    struct Case {
        const char* name;
        const char* term;
        const char* period;
        const char* fee;
        qint64 wantTerm;
        qint64 wantPeriod;
        qint64 wantFee;
    };
    // Empty and zero are kept apart: an empty term saves as 14 and an empty period as 30, while a
    // typed 0 saves as 0 in both.
    const Case cases[] = {
        {"empty fields take their defaults", "", "", "", 14, 30, 0},
        {"zero stays zero", "0", "0", "0", 0, 0, 0},
        {"comma fee", "21", "45", "12,50", 21, 45, 1250},
        {"point fee", "7", "30", "12.50", 7, 30, 1250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case keeps the list of saves empty at the start, so exactly one
        // entry is expected every time.
        SettingsWorld world;
        world.tab->setOffice(practice(true));
        world.tab->startEditing();
        world.tab->paymentTerm()->setText(QString::fromUtf8(c.term));
        world.tab->dunningPeriod()->setText(QString::fromUtf8(c.period));
        world.tab->dunningFee()->setText(QString::fromUtf8(c.fee));
        world.save();
        ASSERT_EQ(world.saved.size(), 1u);
        EXPECT_EQ(world.saved[0].paymentReminderAfterDays, c.wantTerm);
        // No case types this value, so it has to stay at its default of 14 days whatever the other
        // fields hold.
        EXPECT_EQ(world.saved[0].dunningAfterReminderDays, 14);
        EXPECT_EQ(world.saved[0].invoiceDunningAfterDays, c.wantPeriod);
        EXPECT_EQ(world.saved[0].dunningFeeCents, c.wantFee);
        EXPECT_EQ(world.saved[0].autoSendPaymentReminders, true);
        EXPECT_EQ(world.saved[0].autoSendDunning, true);
    }
}

// The parser alone would read the separators as 0, and a typing mistake would then wipe the stored
// fee. The field therefore has to stop the save, while a field emptied on purpose still goes
// through.
TEST(InvoiceAutoReminderSettingsTab, RefusesAFeeTheFieldRejects)
{
    SettingsWorld world;
    Office office = practice(true);
    // A stored fee other than 0 shows that the 0 saved at the end comes from the emptied field and
    // not from the default.
    office.dunningFeeCents = 500;
    world.tab->setOffice(office);
    world.tab->startEditing();
    // Only separators: no amount at all.
    world.tab->dunningFee()->setText(u",."_s);
    EXPECT_EQ(world.tab->feeField()->message(), std::optional<QString>(u"Ungültiger Betrag"_s));
    EXPECT_FALSE(world.tab->saveButton()->button()->isEnabled());
    // This reaches the handler past the disabled button, so the handler itself has to refuse the
    // value and keep the form in editing.
    world.save();
    EXPECT_TRUE(world.saved.empty());
    EXPECT_TRUE(world.tab->isEditing());
    // Emptied on purpose, the fee saves as 0.
    world.tab->dunningFee()->setText(QString());
    EXPECT_TRUE(world.tab->saveButton()->button()->isEnabled());
    world.save();
    ASSERT_EQ(world.saved.size(), 1u);
    EXPECT_EQ(world.saved[0].dunningFeeCents, 0);
}

// Three different numbers show where a value comes from: 9 is typed, 20 arrives during editing and
// 25 arrives afterwards.
TEST(InvoiceAutoReminderSettingsTab, ARowWhileEditingKeepsTheTypedValues)
{
    SettingsWorld world;
    world.tab->setOffice(practice(true));
    world.tab->startEditing();
    world.tab->paymentTerm()->setText(u"9"_s);
    Office changed = practice(true);
    changed.paymentReminderAfterDays = 20;
    world.tab->setOffice(changed);
    EXPECT_EQ(world.tab->paymentTerm()->text(), u"9"_s);
    // Cancelling drops the typed 9 and shows 20, the latest row, not the 14 that was shown when
    // editing began. A row that arrives during editing is thus held back from the fields but not
    // lost.
    world.tab->cancelEdit();
    EXPECT_EQ(world.tab->readValue(u"Zahlungsziel"_s), u"20 Tage"_s);
    changed.paymentReminderAfterDays = 25;
    world.tab->setOffice(changed);
    EXPECT_EQ(world.tab->readValue(u"Zahlungsziel"_s), u"25 Tage"_s);
}

TEST(InvoiceAutoReminderSettingsTab, ADoubleTapSavesOnce)
{
    SettingsWorld world;
    world.tab->setOffice(practice(true));
    world.tab->startEditing();
    // The fixture's save() is not used here, because it would run the clock past the delay and the
    // save would be over before the second tap.
    detach(world.tab->handleSave());
    drainEvents();
    EXPECT_TRUE(world.tab->isSaving());
    EXPECT_FALSE(world.tab->saveButton()->button()->isEnabled());
    EXPECT_EQ(world.tab->saveButton()->button()->text(), u"Speichert…"_s);
    // A click on the disabled button would prove nothing about the handler, so the handler is
    // called again directly while the first save is waiting.
    detach(world.tab->handleSave());
    world.scheduler.advance(2s);
    drainEvents();
    EXPECT_EQ(world.saved.size(), 1u);
    EXPECT_FALSE(world.tab->isSaving());
}

// The co_return is not reached, but it makes this function a coroutine. Without it the error would
// be thrown during the call itself, before there was a task to await.
QCoro::Task<bool> failing()
{
    throw BackendError(u"offline"_s);
    co_return false;
}

// A write can fail in two ways, by returning false or by throwing. Both must end in the same error
// toast and the same log line, while a stored write gives the info toast and logs no failure.
TEST(InvoiceViewModelReminderSettings, ToastsTheOutcome)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<bool>(AutoReminderSettingsUpdate)> write;
        QString toast;
        bool logged;
    };
    const Case cases[] = {
        {"stored", [](AutoReminderSettingsUpdate) { return invoice_test::ready(true); }, u"info: Einstellungen gespeichert."_s, false},
        {"nothing stored", [](AutoReminderSettingsUpdate) { return invoice_test::ready(false); },
         u"error: Einstellungen konnten nicht gespeichert werden."_s, true},
        {"backend error", [](AutoReminderSettingsUpdate) { return failing(); },
         u"error: Einstellungen konnten nicht gespeichert werden."_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        invoice_test::InvoiceWorld world;
        // Only the write function is replaced and the rest comes from the world. The view model is
        // built again because it takes its dependencies at construction.
        InvoiceViewModel::Dependencies d = world.dependencies();
        d.updateAutoReminderSettings = c.write;
        world.vm = std::make_unique<InvoiceViewModel>(std::move(d));
        // The capture begins just before the save and ends with the loop pass, so a failure logged
        // in one case cannot satisfy the next.
        DevLogCapture log;
        detach(world.vm->saveAutoReminderSettings(AutoReminderSettingsUpdate{}));
        drainEvents();
        ASSERT_FALSE(world.toasts->shown.empty());
        // Only the last toast is compared, with its kind as a prefix, so an error shown as
        // information would fail too.
        EXPECT_EQ(world.toasts->shown.back(), c.toast);
        EXPECT_EQ(log.contains(u"❌ Failed to save auto-reminder settings: "_s), c.logged);
        world.vm->dispose();
    }
}

} // namespace
