// The reminder settings, the statutory billing tab, a bank booking's page and the bank interface test page
// in the running program: an administrator of the demo practice changes the dunning period and fee, looks
// at the statutory billing, assigns a booking the bank import brought to an issued invoice, and opens the
// test page from the profile's "Debug" section. Each page is saved as a picture.

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPlainTextEdit>
#include <QTest>

#include "app/data/entities/invoice.h"
#include "app/ui/office/screens/invoice/bank_api_debug/bank_api_debug_screen.h"
#include "app/ui/office/screens/invoice/bank_transaction_detail/bank_transaction_detail_screen.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_booking_table.h"
#include "app/ui/office/screens/invoice/invoice_screen.h"
#include "app/ui/office/screens/invoice/views/invoice_auto_reminder_settings_tab.h"
#include "app/ui/office/screens/invoice/views/invoice_datev_settings_section.h"
#include "app/ui/office/screens/invoice/views/invoice_gkv_tab.h"
#include "app/ui/office/screens/profile/profile_screen.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::openInvoiceTab;
using invoice_test::toastShown;
using lumrik::test::DemoPracticeProgram;

namespace {

// One long test walks through the program in a fixed order, and later steps build on what earlier
// ones left behind. Changes made by clicks and typing are checked twice, in the page and in the
// row the service client reads back; rows written by the service client show up in the pages the
// same way round. The world has to settle after a step before its result is read, since saving,
// streams and page changes finish later. Pointers to pages are fetched anew whenever a step opens
// another page.
void retype(QWidget* root, const QString& fieldName, const QString& text)
{
    auto* field = root->findChild<FieldText*>(fieldName);
    // A failed assertion leaves just this helper, not the test that called it; the test goes on
    // with the field unchanged.
    ASSERT_NE(field, nullptr) << fieldName.toStdString();
    QLineEdit* edit = field->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    // Removes the selected old text, so that the new one replaces it. Typing by key events makes
    // the line edit report user edits, which setText would not do.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Each call reads the practice again and returns its state at that moment; a row kept from before
// doesn't follow later saves. The query expects exactly one practice.
Row officeRow(DemoPracticeProgram& world)
{
    return world.await(world.service->from(u"office"_s).select().single());
}

} // namespace

TEST(InvoiceSettingsBankProgram, SettingsStatutoryBillingBookingAndTestPage)
{
    // Wider than high, because the settings and the statutory billing have no tab in an upright
    // window.
    DemoPracticeProgram world(QSize(1400, 900));
    ASSERT_TRUE(world.openTab(u"Abrechnung"_s));
    InvoiceScreen* screen = world.shown<InvoiceScreen>();
    ASSERT_NE(screen, nullptr);

    // The reminder settings: read, edit, save; the practice row holds what was typed.
    ASSERT_TRUE(openInvoiceTab(world, screen, u"Einstellungen"_s));
    InvoiceAutoReminderSettingsTab* settings = screen->settingsTab();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->readValue(u"Zahlungserinnerungen"_s), u"Manuell"_s) << "the demo practice has no bank";
    world.save(u"invoice_settings_read.png"_s);
    ASSERT_TRUE(world.click(settings, u"autoReminderEditButton"_s));
    world.settle();
    retype(settings, u"field_Mahnfrist"_s, u"21"_s);
    retype(settings, u"field_Mahngebühr"_s, u"5,00"_s);
    world.settle();
    world.save(u"invoice_settings_edit.png"_s);
    ASSERT_TRUE(world.click(settings, u"autoReminderSaveButton"_s));
    world.settle();
    const Row office = officeRow(world);
    // Typed as text, stored as a number: "21" becomes 21 here and is shown again as "21 Tage" once
    // the page is back to reading.
    EXPECT_EQ(office["invoice_dunning_after_days"], 21);
    // The fee is stored in whole cents and typed with a decimal comma: "5,00" becomes 500, which
    // reads "5,00 €" afterwards.
    EXPECT_EQ(office["dunning_fee_cents"], 500);
    EXPECT_FALSE(settings->isEditing());
    EXPECT_EQ(settings->readValue(u"Mahnfrist"_s), u"21 Tage"_s);
    EXPECT_EQ(settings->readValue(u"Mahngebühr"_s), u"5,00 €"_s);

    // The DATEV numbers below the reminders: the defaults with the hint, then the accountant's numbers.
    InvoiceDatevSettingsSection* datev = settings->datevSection();
    ASSERT_NE(datev, nullptr);
    // Before anything is saved the section shows 1001, 1 and 8120, which is also why the three
    // numbers typed later all differ from these.
    EXPECT_EQ(datev->readValue(u"Beraternummer"_s), u"1001"_s);
    EXPECT_EQ(datev->readValue(u"Mandantennummer"_s), u"1"_s);
    EXPECT_EQ(datev->readValue(u"Erlöskonto"_s), u"8120"_s);
    auto* hint = datev->findChild<QLabel*>(u"datevNumbersHint"_s);
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().startsWith(u"Diese Nummern gibt dir deine Steuerberatung."_s));
    ASSERT_TRUE(world.click(datev, u"datevEditButton"_s));
    world.settle();
    // Two digits are below the minimum of four, so the button must stay disabled even though the
    // other two numbers are unchanged.
    retype(datev, u"field_Beraternummer"_s, u"12"_s);
    world.settle();
    EXPECT_FALSE(datev->saveButton()->button()->isEnabled()) << "a consultant number needs four to seven digits";
    // Five digits lie within the allowed range. As retype clears the field first, the result is
    // 29098 and not 1229098.
    retype(datev, u"field_Beraternummer"_s, u"29098"_s);
    retype(datev, u"field_Mandantennummer"_s, u"55003"_s);
    retype(datev, u"field_Erlöskonto"_s, u"4120"_s);
    world.settle();
    auto* scroll = settings->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Scrolls the button into view with a margin of 24 pixels above or below, so that the picture
    // shows the section being edited.
    scroll->ensureWidgetVisible(datev->saveButton(), 0, 24);
    world.settle();
    world.save(u"invoice_settings_datev_edit.png"_s);
    ASSERT_TRUE(world.click(datev, u"datevSaveButton"_s));
    world.settle();
    // Read afresh, because the office row fetched after the first save doesn't contain these
    // numbers.
    const Row withNumbers = officeRow(world);
    EXPECT_EQ(withNumbers["datev_consultant_number"], 29098);
    EXPECT_EQ(withNumbers["datev_client_number"], 55003);
    EXPECT_EQ(withNumbers["datev_revenue_account"], 4120);
    EXPECT_FALSE(datev->isEditing());
    EXPECT_EQ(datev->readValue(u"Beraternummer"_s), u"29098"_s);
    EXPECT_TRUE(toastShown(world, u"DATEV-Nummern gespeichert."_s));
    scroll->ensureWidgetVisible(datev, 0, 24);
    world.settle();
    world.save(u"invoice_settings_datev_read.png"_s);

    // The statutory billing of the demo practice.
    ASSERT_TRUE(openInvoiceTab(world, screen, u"GKV-Abrechnung"_s));
    world.settle();
    // The cast gives null for a widget of another class, which the next assertion reports before
    // the tab is used.
    auto* gkv = qobject_cast<InvoiceGkvTab*>(screen->gkvTab());
    ASSERT_NE(gkv, nullptr) << "the statutory billing tab, not a placeholder";
    EXPECT_FALSE(gkv->viewModel().state().loading);
    EXPECT_TRUE(gkv->sectionTitles().contains(u"Abrechnungsläufe"_s)) << gkv->sectionTitles().join(u", "_s).toStdString();
    world.save(u"invoice_gkv.png"_s);

    // With the bank connected a booking arrives; the user opens it and assigns it to an issued invoice.
    const qint64 officeId = office["id"].get<qint64>();
    // Comes after the reminder settings, whose first check expects "Manuell" for a practice
    // without a bank.
    world.await(world.service->from(u"office"_s)
                    .update(Row{{"bank_connection_status", "connected"}})
                    .eq(u"id"_s, Row(officeId))
                    .list());
    // Takes one issued invoice without asking for a particular one, so amount and id below come
    // from this row and are not written out.
    const Invoice issued = Invoice::fromJson(
        world.await(world.service->from(u"invoice"_s).select().eq(u"status"_s, Row("issued")).limit(1).single()));
    ASSERT_TRUE(issued.id);
    // The amount is the invoice's total turned from cents into euros, for example 4550 into 45.5.
    // It has to cover the full total, or the status "matched" expected at the end would not
    // follow.
    world.await(world.service->from(u"bank_transaction"_s)
                    .insert(Row{{"office_id", officeId},
                                {"external_id", "demo-bank-1"},
                                {"hash", "demo-bank-1"},
                                {"amount", double(issued.totalCents) / 100.0},
                                {"currency", "EUR"},
                                {"purpose", "Rechnung"},
                                {"booking_text", "Gutschrift"},
                                {"counterparty_name", "Erika Muster"},
                                {"counterparty_iban", "DE02120300000000202051"},
                                {"booking_date", "2026-01-10T09:00:00"},
                                {"value_date", "2026-01-11T09:00:00"},
                                {"matching_status", "unmatched"}})
                    .single());
    world.settle();
    ASSERT_TRUE(openInvoiceTab(world, screen, u"Kontoeingänge"_s));
    CatalogueTable* bank = screen->tableOf(InvoiceTabKind::kontoeingaenge);
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->model()->rowCount(), 1);
    TableBody* body = bank->body();
    // The row is painted by the list and is no widget of its own, so the click goes to the
    // viewport, at the centre of the row's first cell.
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->visualRect(body->model()->index(0, 0)).center());
    world.settle();
    auto* detail = world.top<BankTransactionDetailScreen>();
    ASSERT_NE(detail, nullptr) << "the bank booking page, not a placeholder";
    EXPECT_EQ(detail->sectionTitles(), (QStringList{u"Hinweise"_s, u"Transaktion"_s, u"Zeitraum"_s}));
    world.save(u"bank_transaction_detail.png"_s);

    ASSERT_TRUE(clickLabel(world, detail, u"Rechnung zuweisen"_s));
    InvoiceBookingTable* offered = nullptr;
    // Looks through the whole window, where more than one table can carry this name, and keeps one
    // that is visible. If none is, the pointer stays null and the assertion below stops the test.
    for (InvoiceBookingTable* table : world.root.window()->findChildren<InvoiceBookingTable*>(u"openInvoiceTable"_s))
        offered = table->isVisible() ? table : offered;
    ASSERT_NE(offered, nullptr);
    // Finds the invoice by its id, because its place among the offered ones isn't known. The row
    // number is valid for the table as long as the table lists the invoices in the view model's
    // order; -1 means it wasn't offered.
    const int issuedRow = [&] {
        const std::vector<Invoice> rows = detail->viewModel().filteredOpenInvoices();
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[std::size_t(i)].id == issued.id)
                return i;
        }
        return -1;
    }();
    ASSERT_GE(issuedRow, 0);
    world.save(u"bank_transaction_assign.png"_s);
    TableBody* rows = offered->body();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(issuedRow, 0)).center());
    world.settle();
    // No such page may be on top any more. The detail pointer must not be used from here on, since
    // its page has closed.
    EXPECT_EQ(world.top<BankTransactionDetailScreen>(), nullptr) << "the page closes after the assignment";
    // Found again by the hash given at the insert, as the id of the new row was not kept.
    const Row booking = world.await(world.service->from(u"bank_transaction"_s).select().eq(u"hash"_s, Row("demo-bank-1")).single());
    EXPECT_EQ(booking["matched_invoice_id"], *issued.id);
    EXPECT_EQ(booking["matching_status"], "matched") << "the backend files a full payment as matched";

    // The test page, from the profile's "Debug" section (a taller window: the rail shows "Profil" itself).
    world.root.resize(1400, 1100);
    // The new window height has to take effect before the rail is searched for the tab.
    world.settle();
    ASSERT_TRUE(world.openTab(u"Profil"_s));
    auto* profile = world.shown<ProfileScreen>();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(world.click(profile, u"bankApiDebugButton"_s));
    world.settle();
    auto* debug = world.top<BankApiDebugScreen>();
    ASSERT_NE(debug, nullptr) << "the bank interface test page, not a placeholder";
    ASSERT_NE(debug->editor(), nullptr);
    EXPECT_TRUE(debug->editor()->toPlainText().contains(u"\"verwendungszweck\": \"Rechnung RG-0001\""_s));
    // The bank cannot be reached from here: the fetch says so instead of pretending an import.
    ASSERT_TRUE(clickLabel(world, debug, u"Jetzt abrufen"_s));
    // The expected text ends at the colon, so the test doesn't depend on the cause that follows
    // it.
    EXPECT_TRUE(toastShown(world, u"Abruf fehlgeschlagen: "_s, true));
    // Back to the size the test started with, so that this picture matches the others.
    world.root.resize(1400, 900);
    world.settle();
    world.save(u"bank_api_debug.png"_s);
}
