// The "Abrechnung" tab in the running program: an administrator of the demo practice opens it from the rail,
// finds the issued and the paid invoices in the lists and looks at each list tab, wide and upright. Each list is saved as a picture.

#include <QLabel>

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

    ASSERT_TRUE(openInvoiceTab(world, screen, u"Kontoeingänge"_s));
    EXPECT_EQ(screen->bankFetchedLabel()->text(), u"Noch kein Abruf"_s);
    world.save(u"invoice_kontoeingaenge.png"_s);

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
