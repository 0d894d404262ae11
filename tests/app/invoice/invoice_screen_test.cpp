// The invoice tab on screen (offscreen) over scripted streams: which tabs show for the window and the
// practice, the columns that hide in narrow windows, the empty texts, the reason dialog and the small
// texts around the bank list.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/ui/office/screens/invoice/invoice_screen.h"
#include "app/ui/office/screens/invoice/views/invoice_views.h"
#include "app/ui/office/screens/office/catalogue_table.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/table/column_title.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "tests/app/invoice/invoice_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

struct InvoiceScreenWorld {
    invoice_test::InvoiceWorld model;
    std::shared_ptr<InvoiceViewModel> vm;
    KitWindow window;
    InvoiceScreen* screen = nullptr;

    InvoiceScreenWorld(int width, int height)
        : vm(std::shared_ptr<InvoiceViewModel>(model.vm.release())), window(width, height)
    {
        screen = window.add(new InvoiceScreen(vm));
        window.show();
    }
    void resize(int width, int height)
    {
        window.window.resize(width, height);
        window.settle();
    }
};

} // namespace

TEST(InvoiceScreen, SmallTexts)
{
    struct Case {
        QString in;
        QString want;
    };
    const Case ibans[] = {{u"DE12345"_s, u"DE12345"_s},
                          {u"-"_s, u"-"_s},
                          {u"DE89370400440532013000"_s, u"DE89****00440532013000"_s}};
    for (const Case& c : ibans) {
        EXPECT_EQ(maskIban(c.in), c.want);
        EXPECT_EQ(maskIban(c.in).size(), c.in.size());
    }
    EXPECT_EQ(shownInvoiceNumber(u"R2503-00042"_s, true), u"…042"_s);
    EXPECT_EQ(shownInvoiceNumber(u"R42"_s, true), u"R42"_s);
    EXPECT_EQ(shownInvoiceNumber(u"R2503-00042"_s, false), u"R2503-00042"_s);
    EXPECT_EQ(bankLastFetchedText(std::nullopt), u"Noch kein Abruf"_s);
    EXPECT_EQ(bankLastFetchedText(DateTime::local(2025, 3, 1, 9, 30)), u"Stand: 01.03.2025 09:30"_s);
    EXPECT_TRUE(chargebackHintText(1).startsWith(u"Auf dem Konto liegt eine Rückbuchung. "_s));
    EXPECT_TRUE(chargebackHintText(2).startsWith(u"Auf dem Konto liegt 2 Rückbuchungen. "_s));
}

TEST(InvoiceScreen, VisibleTabsFollowWindowPracticeAndRole)
{
    using K = InvoiceTabKind;
    struct Case {
        const char* name;
        bool portrait, gkv, settings;
        QList<K> want;
    };
    const Case cases[] = {
        {"landscape, all", false, true, true, {K::abrechenbar, K::gkv, K::warten, K::abgeschlossen, K::kontoeingaenge, K::einstellungen}},
        {"portrait", true, true, true, {K::abrechenbar, K::warten, K::abgeschlossen, K::kontoeingaenge}},
        {"no statutory billing", false, false, true, {K::abrechenbar, K::warten, K::abgeschlossen, K::kontoeingaenge, K::einstellungen}},
        {"no settings right", false, true, false, {K::abrechenbar, K::gkv, K::warten, K::abgeschlossen, K::kontoeingaenge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InvoiceScreen::visibleKinds(c.portrait, c.gkv, c.settings), c.want);
    }
}

TEST(InvoiceScreen, NarrowAndPortraitWindowsShowTheirTabsAndClampTheIndex)
{
    InvoiceScreenWorld world(500, 900);
    EXPECT_EQ(world.screen->tabLabels(), (QStringList{u"Abrechenbar"_s, u"Ausstehend"_s, u"Fertig"_s, u"Eingänge"_s}));

    world.vm->setSelectedTabIndex(5);
    world.window.settle();
    EXPECT_EQ(world.screen->shownTabIndex(), 3) << "a stored index beyond the tabs is clamped";
    EXPECT_EQ(world.vm->state().selectedTabIndex, 5) << "and kept";
}

TEST(InvoiceScreen, ClosedTabCountsExportedInvoicesTheSearchHides)
{
    InvoiceScreenWorld world(1400, 900);
    const DateTime now = DateTime::now(world.model.clock);
    std::vector<Invoice> paid;
    for (qint64 id = 1; id <= 4; ++id) {
        Invoice invoice = invoice_test::invoice(id, u"paid"_s, now);
        invoice.publicInvoiceNumber = id == 4 ? u"R-777"_s : u"R-55%1"_s.arg(id);
        invoice.datevExportedAt = now;
        paid.push_back(invoice);
    }
    world.model.invoices.add(paid);
    world.model.settle();
    EXPECT_EQ(world.screen->emptyTextOf(InvoiceTabKind::abgeschlossen), u"Keine abgeschlossenen Rechnungen gefunden."_s);
    struct Case {
        QString query;
        QString want;
    };
    const Case cases[] = {
        {u"R-777"_s, u"Keine passenden Einträge gefunden. Eine bereits exportierte Rechnung passt zur Suche — über den "
                     u"Filter einblenden."_s},
        {u"R-55"_s, u"Keine passenden Einträge gefunden. 3 bereits exportierte Rechnungen passen zur Suche — über den "
                    u"Filter einblenden."_s},
        {u"nichts"_s, u"Keine passenden Einträge gefunden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        world.vm->searchController()->setText(c.query);
        world.window.settle();
        EXPECT_EQ(world.screen->emptyTextOf(InvoiceTabKind::abgeschlossen), c.want);
    }
}

TEST(InvoiceScreen, ManyRowsArePaintedNotBuilt)
{
    InvoiceScreenWorld world(1400, 900);
    const DateTime now = DateTime::now(world.model.clock);
    std::vector<Invoice> many;
    for (qint64 id = 1; id <= 20000; ++id)
        many.push_back(invoice_test::invoice(id, u"issued"_s, now));
    world.model.invoices.add(many);
    world.model.settle();
    CatalogueTable* table = world.screen->tableOf(InvoiceTabKind::warten);
    ASSERT_EQ(table->model()->rowCount(), 20000);
    EXPECT_LT(table->findChildren<QWidget*>().size(), 60);
}

TEST(InvoiceScreen, ReasonDialogConfirmsOnlyAReason)
{
    std::optional<std::optional<QString>> closed;
    ManualPaymentReasonDialogContent dialog([&](std::optional<QString> reason) { closed = reason; });
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    dialog.field()->setText(u"   "_s);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled()) << "blanks are no reason";
    dialog.confirm();
    EXPECT_FALSE(closed);

    dialog.suggest(u"Bar bezahlt"_s);
    EXPECT_EQ(dialog.field()->text(), u"Bar bezahlt"_s);
    EXPECT_EQ(dialog.field()->cursorPosition(), 11);
    EXPECT_FALSE(closed) << "a suggestion does not confirm";
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());

    dialog.field()->setText(u" Bar bezahlt "_s);
    dialog.confirm();
    ASSERT_TRUE(closed);
    EXPECT_EQ(*closed, std::optional<QString>(u"Bar bezahlt"_s));
}
