// The "Abrechnung" tab in the running program: an administrator of the demo practice opens it from the rail,
// finds the issued and the paid invoices in the lists, sees bookings the bank import writes meanwhile arrive
// and looks at each list tab, wide and upright. Each list is saved as a picture.

#include <QLabel>

#include "app/data/entities/invoice.h"
#include "app/ui/office/main/main_scaffold_view_model.h"
#include "app/ui/office/screens/invoice/invoice_screen.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using invoice_test::openInvoiceTab;
using lumrik::test::DemoPracticeProgram;

namespace {

int rowsOf(InvoiceScreen* screen, InvoiceTabKind kind)
{
    CatalogueTable* table = screen->tableOf(kind);
    return table ? table->model()->rowCount() : -1;
}

// The count on the rail's "Abrechnung" badge; 0 without a badge.
int invoiceBadgeCount(DemoPracticeProgram& world)
{
    const auto& badges = world.scaffold()->viewModel().state().navBadges;
    const auto found = badges.find(MainNavItemType::invoice);
    return found == badges.end() ? 0 : found->second.count.value_or(0);
}

// A booking of the practice written by the backend's service client, as the bank import writes it.
void addBooking(DemoPracticeProgram& world, double amount, const char* name, const char* bookingText)
{
    const qint64 officeId = world.await(world.service->from(u"office"_s).select().single())["id"].get<qint64>();
    world.await(world.service->from(u"bank_transaction"_s)
                    .insert(Row{{"office_id", officeId},
                                {"booking_date", "2026-01-05T09:00:00Z"},
                                {"amount", amount},
                                {"currency", "EUR"},
                                {"counterparty_name", name},
                                {"booking_text", bookingText},
                                {"purpose", "Rechnung"},
                                {"matching_status", "unmatched"}})
                    .single());
    world.settle();
}

} // namespace

TEST(InvoiceProgram, TheDemoPracticesInvoicesAndBankBookingsShowInTheirTabs)
{
    DemoPracticeProgram world(QSize(1400, 900));
    ASSERT_TRUE(world.openTab(u"Abrechnung"_s));
    InvoiceScreen* screen = world.shown<InvoiceScreen>();
    ASSERT_NE(screen, nullptr) << "the invoice tab, not a placeholder";
    EXPECT_EQ(screen->tabLabels(), (QStringList{u"Abrechenbar"_s, u"GKV-Abrechnung"_s, u"Warten auf Geldeingang"_s,
                                                u"Abgeschlossen"_s, u"Kontoeingänge"_s, u"Einstellungen"_s}));
    world.save(u"invoice_abrechenbar_landscape.png"_s);

    // The demo practice's three issued invoices wait for money, its three paid ones are closed.
    ASSERT_TRUE(openInvoiceTab(world, screen, u"Warten auf Geldeingang"_s));
    EXPECT_EQ(rowsOf(screen, InvoiceTabKind::warten), 3);
    world.save(u"invoice_warten.png"_s);
    ASSERT_TRUE(openInvoiceTab(world, screen, u"Abgeschlossen"_s));
    EXPECT_EQ(rowsOf(screen, InvoiceTabKind::abgeschlossen), 3);
    world.save(u"invoice_abgeschlossen.png"_s);

    ASSERT_TRUE(openInvoiceTab(world, screen, u"Kontoeingänge"_s));
    EXPECT_EQ(screen->bankFetchedLabel()->text(), u"Noch kein Abruf"_s);
    EXPECT_EQ(rowsOf(screen, InvoiceTabKind::kontoeingaenge), 0);

    // Bookings the bank import writes while the program runs reach the list and the rail's badge: a receipt
    // without an invoice at once, a chargeback behind its hint until the user reveals it.
    const int badgeBefore = invoiceBadgeCount(world);
    addBooking(world, 80.0, "Erika Muster", "Gutschrift");
    EXPECT_EQ(rowsOf(screen, InvoiceTabKind::kontoeingaenge), 1);
    EXPECT_EQ(invoiceBadgeCount(world), badgeBefore + 1) << "a receipt without an invoice needs a look";
    EXPECT_FALSE(screen->chargebackHint()->isVisible());
    addBooking(world, -80.0, "Erika Muster", "Ruecklastschrift");
    EXPECT_EQ(rowsOf(screen, InvoiceTabKind::kontoeingaenge), 1) << "the first filter hides chargebacks";
    ASSERT_TRUE(screen->chargebackHint()->isVisible());
    EXPECT_TRUE(screen->chargebackHint()->text().startsWith(u"Auf dem Konto liegt eine Rückbuchung."_s));
    EXPECT_EQ(invoiceBadgeCount(world), badgeBefore + 2);
    ASSERT_TRUE(world.click(screen, u"revealChargebacksButton"_s));
    world.settle();
    EXPECT_EQ(rowsOf(screen, InvoiceTabKind::kontoeingaenge), 2);
    EXPECT_FALSE(screen->chargebackHint()->isVisible());
    world.save(u"invoice_kontoeingaenge.png"_s);

    // A receipt assigned by hand to the invoice it pays in full is filed as matched by the backend, so it no
    // longer needs a look: the rail's badge drops again.
    const Invoice waiting = Invoice::fromJson(
        world.await(world.service->from(u"invoice"_s).select().eq(u"status"_s, Row("issued")).limit(1).single()));
    ASSERT_TRUE(waiting.id);
    addBooking(world, double(waiting.totalCents) / 100.0, "Max Muster", "Gutschrift");
    EXPECT_EQ(invoiceBadgeCount(world), badgeBefore + 3);
    const Row booking = world.await(world.service->from(u"bank_transaction"_s)
                                        .select()
                                        .eq(u"counterparty_name"_s, Row("Max Muster"))
                                        .single());
    world.await(world.service->from(u"bank_transaction"_s)
                    .update(Row{{"matched_invoice_id", *waiting.id}})
                    .eq(u"id"_s, booking["id"])
                    .execute());
    world.settle();
    EXPECT_EQ(invoiceBadgeCount(world), badgeBefore + 2);

    // Upright, the statutory billing and the settings leave the tabs.
    world.root.resize(700, 1000);
    world.settle();
    screen = world.shown<InvoiceScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->tabLabels(),
              (QStringList{u"Abrechenbar"_s, u"Warten auf Geldeingang"_s, u"Abgeschlossen"_s, u"Kontoeingänge"_s}));
    ASSERT_TRUE(openInvoiceTab(world, screen, u"Abrechenbar"_s));
    world.save(u"invoice_abrechenbar_portrait.png"_s);
    // Upright, the last fetch stands above the floating toolbar.
    ASSERT_TRUE(openInvoiceTab(world, screen, u"Kontoeingänge"_s));
    EXPECT_TRUE(screen->bankFetchedLabel()->isVisible());
    world.save(u"invoice_kontoeingaenge_portrait.png"_s);
}
