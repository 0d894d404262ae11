// The "Abrechnung" tab in the running program: an administrator of the demo practice opens it from the rail,
// finds the issued and the paid invoices in the lists, sees new bank bookings arrive and looks at each list
// tab, wide and upright. Each list is saved as a picture.

#include <QLabel>

#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/main/main_scaffold_view_model.h"
#include "app/ui/office/screens/invoice/invoice_screen.h"
#include "app/ui/office/screens/office/catalogue_table.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using lumrik::test::DemoPracticeProgram;

namespace {

// Taps the invoice tab with that label.
bool openInvoiceTab(DemoPracticeProgram& world, InvoiceScreen* screen, const QString& label)
{
    const int index = int(screen->tabLabels().indexOf(label));
    if (index < 0)
        return false;
    screen->tabs()->controller()->animateTo(index);
    world.settle();
    return screen->shownTabIndex() == index;
}

int rowsOf(InvoiceScreen* screen, InvoiceTabKind kind)
{
    CatalogueTable* table = screen->tableOf(kind);
    return table ? table->model()->rowCount() : -1;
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

    // A payment without an invoice and a chargeback arrive: the receipt is listed, the chargeback waits
    // behind the hint until asked for, and the rail's badge counts both as needing attention.
    MainScaffoldPage* scaffold = world.scaffold();
    ASSERT_NE(scaffold, nullptr);
    const auto invoiceBadge = [&] {
        const auto& badges = scaffold->viewModel().state().navBadges;
        return badges.contains(MainNavItemType::invoice) ? badges.at(MainNavItemType::invoice).count.value_or(0) : 0;
    };
    const int redBefore = invoiceBadge();
    const qint64 office = world.await(world.service->from(u"office"_s).select(u"id"_s).single())["id"].get<qint64>();
    for (const Row& booking : {Row{{"external_id", "r1"}, {"amount", 84.5}, {"purpose", "Behandlung Mai"},
                                   {"counterparty_name", "Erika Muster"}, {"booking_date", "2026-01-05"}},
                               Row{{"external_id", "r2"}, {"amount", -41.9}, {"purpose", "RUECKLASTSCHRIFT"},
                                   {"booking_date", "2026-01-06"}}}) {
        Row row = booking;
        row["office_id"] = office;
        world.await(world.service->from(u"bank_transaction"_s).insert(std::move(row)).single());
    }
    world.settle();
    EXPECT_EQ(invoiceBadge(), redBefore + 2);

    ASSERT_TRUE(openInvoiceTab(world, screen, u"Kontoeingänge"_s));
    EXPECT_EQ(screen->bankFetchedLabel()->text(), u"Noch kein Abruf"_s);
    EXPECT_EQ(rowsOf(screen, InvoiceTabKind::kontoeingaenge), 1);
    ASSERT_TRUE(screen->chargebackHint()->isVisible());
    EXPECT_TRUE(screen->chargebackHint()->text().contains(u"eine Rückbuchung"_s));
    world.save(u"invoice_kontoeingaenge.png"_s);
    ASSERT_TRUE(world.click(screen, u"revealChargebacksButton"_s));
    world.settle();
    EXPECT_EQ(rowsOf(screen, InvoiceTabKind::kontoeingaenge), 2);
    EXPECT_FALSE(screen->chargebackHint()->isVisible());

    // Upright, the statutory billing and the settings leave the tabs.
    world.root.resize(700, 1000);
    world.settle();
    screen = world.shown<InvoiceScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->tabLabels(),
              (QStringList{u"Abrechenbar"_s, u"Warten auf Geldeingang"_s, u"Abgeschlossen"_s, u"Kontoeingänge"_s}));
    ASSERT_TRUE(openInvoiceTab(world, screen, u"Abrechenbar"_s));
    world.save(u"invoice_abrechenbar_portrait.png"_s);
}
