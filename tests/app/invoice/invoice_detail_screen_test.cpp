// The invoice detail page on screen (offscreen) over scripted streams: which tiles and actions show for
// read-only, paid, overpaid and open invoices, the assignment flows with recorded dialogs, the column
// count of the tiles, and the assignment dialog of the kit.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_screen.h"
#include "app/ui/office/screens/invoice/views/assign_dialog.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_booking_table.h"
#include "app/ui/shared/views/table/table_header.h"
#include "platform/async/detach.h"
#include "tests/app/invoice/invoice_detail_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace invoice_detail_test;
using lumrik::test::KitWindow;

namespace {


// Mounts the real page in a test window over a scripted model and reads back its tile titles,
// action labels and visible texts. DetailScreenWorld pushes an invoice, its bookings and an office
// into the model and then settles the window, so the page has taken in the streamed data before a
// test looks at it. Dialog questions go to callbacks that answer at once, which lets flows such as
// assignBankTransaction run to their end inside QCoro::waitFor. The last two tests do without that
// fixture: one asks MasonryGrid for its placement, the other drives the assignment dialog over a
// bare view model.
Office connectedOffice(bool connected = true)
{
    Office o;
    o.id = 1;
    if (connected)
        o.bankConnectionStatus = u"connected"_s;
    return o;
}

// Members are destroyed in reverse order of declaration, so the window goes before messaging, vm
// and model, which the screen works with. Keep model, vm and messaging above the window.
struct DetailScreenWorld {
    InvoiceDetailWorld model;
    std::shared_ptr<InvoiceDetailViewModel> vm;
    ValueNotifier<bool> messaging{true};
    KitWindow window;
    InvoiceDetailScreen* screen = nullptr;
    std::vector<QString> asked;
    InvoiceDetailScreen::PartialChoice choice = InvoiceDetailScreen::PartialChoice::assignOnly;
    int closed = 0;

    // The view model moves out of the model into a shared pointer, because the screen takes it in
    // that form. After release() model.vm is empty, so tests on this fixture must use world.vm.
    explicit DetailScreenWorld(bool readOnly = false, int width = 1400, int height = 900)
        : model(readOnly), vm(std::shared_ptr<InvoiceDetailViewModel>(model.vm.release())), window(width, height)
    {
        screen = window.add(new InvoiceDetailScreen(vm, &messaging));
        InvoiceDetailScreen::Prompts prompts;
        // The callback reads choice when the question is asked, so a test can change the answer
        // between two calls. It also holds the address of this fixture, which therefore must stay
        // where it was built.
        prompts.askPartial = [this](QWidget*, QString message) {
            asked.push_back(message);
            return ready(choice);
        };
        // A fixed reason lets the manual payment flow go on without a dialog; the same text is
        // expected later as payment_reason.
        prompts.askReason = [](QWidget*) { return ready(std::optional<QString>(u"Bar bezahlt"_s)); };
        screen->setPrompts(prompts);
        // Closing is counted and not carried out, so a test can go on using the page after a
        // successful flow.
        screen->setClosePage([this] { ++closed; });
        window.show();
    }

    // By default the invoice has no booking and the bank is connected. The model has to emit first
    // and the window settle second, otherwise the page would be read before it has reacted.
    void show(const Invoice& invoice, std::vector<BankTransaction> bookings = {}, Office office = connectedOffice())
    {
        model.show(invoice, std::move(bookings), office);
        window.settle();
    }

    const DetailScreen::Options& bar() const { return screen->frame()->options(); }
    bool hasLabel(const QString& label) const { return screen->actionLabels().contains(label); }
    QStringList texts() const
    {
        QStringList out;
        // isVisibleTo(screen) asks whether a label would show within the page, so labels in hidden
        // parts are left out even though findChildren returns them.
        for (QLabel* label : screen->findChildren<QLabel*>()) {
            if (label->isVisibleTo(screen))
                out << label->text();
        }
        return out;
    }
};

} // namespace

TEST(InvoiceDetailScreen, ReadOnlyPageShowsBookingsAndNoActions)
{
    DetailScreenWorld world(true);
    world.show(detailInvoice(5000, u"paid"_s));
    // The lists are compared as a whole, so a changed order fails just like an additional or
    // missing action.
    EXPECT_EQ(world.screen->actionLabels(), (QStringList{u"Drucken"_s, u"PDF herunterladen"_s, u"Schließen"_s}));
    EXPECT_TRUE(world.screen->tileTitles().contains(u"Zugeordnete Kontoeingänge"_s));
    EXPECT_FALSE(world.screen->tileTitles().contains(u"Verwaltung"_s));
    EXPECT_FALSE(world.screen->tileTitles().contains(u"Hinweise"_s));
    EXPECT_TRUE(world.texts().contains(u"Keine zugeordneten Kontoeingänge."_s));

    // A hand-assigned booking on a read-only page carries no remove button.
    BankTransaction byHand = booking(50, kMarch10);
    // The booking arrives after the page has been shown empty, so the table has to come from a
    // later stream event.
    world.model.bank.add({byHand});
    world.model.settle();
    world.window.settle();
    auto* table = world.screen->findChild<InvoiceBookingTable*>(u"bankTransactionTable"_s);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 1);
    // Four columns here against five for the open invoice in OverpaymentShowsTheRefundRow; the
    // difference is the remove column.
    EXPECT_EQ(table->header()->columns().size(), 4) << "no remove column";
    // An explicit second render must give the same closing action at the end of the bar.
    world.screen->render();
    EXPECT_EQ(world.screen->actionLabels().last(), u"Schließen"_s);
}

TEST(InvoiceDetailScreen, ActionsFollowPaymentAndBank)
{
    struct Case {
        const char* name;
        QString status;
        // Bookings are in euros while the invoice total is in cents: 50 covers the 5000 of the
        // invoice exactly, 62.5 exceeds it by 12.50 €.
        double paid;
        bool connected;
        QStringList tiles;
        QStringList actions;
    };
    // These four tiles keep their order in every case; notice tiles come before them, bookings and
    // administration after them.
    const QStringList always{u"Rechnung"_s, u"Patient"_s, u"Positionen"_s, u"Verlauf"_s};
    // The last action depends on whether there is something left to assign: only the open invoice
    // with a connected bank and no booking offers the assignment, the others end with the close
    // action. An overpaid invoice also loses the manual payment action and so has four labels
    // where the others have five.
    const Case cases[] = {
        {"open, bank connected", u"issued"_s, 0, true,
         QStringList{u"Hinweise"_s} + always + QStringList{u"Verwaltung"_s},
         {u"Erneut senden"_s, u"Drucken"_s, u"PDF herunterladen"_s, u"Manuell als bezahlt markieren"_s, u"Transaktion zuweisen"_s}},
        {"open, no bank", u"issued"_s, 0, false,
         QStringList{u"Hinweise"_s} + always + QStringList{u"Verwaltung"_s},
         {u"Erneut senden"_s, u"Drucken"_s, u"PDF herunterladen"_s, u"Manuell als bezahlt markieren"_s, u"Schließen"_s}},
        {"covered, not yet paid", u"issued"_s, 50, true,
         QStringList{u"Hinweise"_s} + always + QStringList{u"Zugeordnete Kontoeingänge"_s, u"Verwaltung"_s},
         {u"Erneut senden"_s, u"Drucken"_s, u"PDF herunterladen"_s, u"Manuell als bezahlt markieren"_s, u"Schließen"_s}},
        {"paid", u"paid"_s, 50, true, always + QStringList{u"Zugeordnete Kontoeingänge"_s, u"Verwaltung"_s},
         {u"Erneut senden"_s, u"Drucken"_s, u"PDF herunterladen"_s, u"Bereits bezahlt"_s, u"Schließen"_s}},
        {"overpaid", u"issued"_s, 62.5, true,
         QStringList{u"Betragsabweichung"_s} + always + QStringList{u"Zugeordnete Kontoeingänge"_s, u"Verwaltung"_s},
         {u"Erneut senden"_s, u"Drucken"_s, u"PDF herunterladen"_s, u"Schließen"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailScreenWorld world;
        std::vector<BankTransaction> bookings;
        // Zero stands for no booking at all, not for a booking of 0 €, so the tile with assigned
        // bookings is absent.
        if (c.paid > 0)
            bookings.push_back(booking(c.paid, kMarch10));
        // A fetch stamped with the fake clock's current time keeps the bank data fresh, so stale
        // data cannot affect the tiles under test.
        world.model.bankSyncRow =
            Row{{"last_fetched_at", DateTime::now(world.model.clock).toUtc().toIso8601String().toStdString()}};
        world.show(detailInvoice(5000, c.status), bookings, connectedOffice(c.connected));
        EXPECT_EQ(world.screen->tileTitles(), c.tiles);
        EXPECT_EQ(world.screen->actionLabels(), c.actions);
    }
}

TEST(InvoiceDetailScreen, OverpaymentShowsTheRefundRow)
{
    DetailScreenWorld world;
    // 62.50 € booked against 50.00 € leaves the 12.50 € expected in the refund row.
    world.show(detailInvoice(5000), {booking(62.5, kMarch10)});
    const QStringList texts = world.texts();
    EXPECT_TRUE(texts.contains(u"Rücküberweisung nötig"_s));
    EXPECT_TRUE(texts.contains(u"Überzahlung"_s));
    EXPECT_TRUE(texts.contains(u"+12,50 €"_s));
    auto* refund = world.screen->findChild<ButtonPrimary*>(u"confirmRefundButton"_s);
    ASSERT_NE(refund, nullptr);
    EXPECT_TRUE(refund->button()->isEnabled());
    EXPECT_EQ(world.screen->pageTitle(), u"Rechnung - Überzahlt"_s);
    auto* linked = world.screen->findChild<InvoiceBookingTable*>(u"bankTransactionTable"_s);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->header()->columns().size(), 5) << "the remove column of an open invoice";
}

TEST(InvoiceDetailScreen, AssignOnlyLeavesTheRemainderOpen)
{
    DetailScreenWorld world;
    world.show(detailInvoice(5000), {booking(30, kMarch10, std::nullopt, u"unmatched"_s)});
    // This is a copy because later stream events change the view model's list, while the booking
    // is still needed below to build its assigned form.
    const BankTransaction free = world.vm->state().availableBankTransactions.at(0);
    QCoro::waitFor(world.screen->assignBankTransaction(free));
    ASSERT_EQ(world.asked.size(), 1u);
    EXPECT_EQ(world.asked[0],
              u"Der Kontoeingang (30,00 €) deckt die Rechnung nicht vollständig. Es fehlen noch 20,00 €. Die Rechnung bleibt offen — du kannst weitere Kontoeingänge zuordnen, bis der Betrag stimmt."_s);
    ASSERT_EQ(world.model.assigned.size(), 1u);
    EXPECT_TRUE(world.model.invoked.empty()) << "no notice for assign only";

    // The booking comes back assigned through the stream.
    BankTransaction assigned = free;
    // 42 is the id of the shown invoice. Once the booking carries it, 30 € count as paid and the
    // page shows the remaining 20 € as a negative difference.
    assigned.matchedInvoiceId = 42;
    world.model.bank.add({assigned});
    world.model.settle();
    world.window.settle();
    EXPECT_TRUE(world.screen->tileTitles().contains(u"Betragsabweichung"_s));
    const QStringList texts = world.texts();
    EXPECT_TRUE(texts.contains(u"Noch offen"_s));
    // The sign is the typographic minus U+2212, not the ASCII hyphen, so a comparison with a typed
    // hyphen would fail.
    EXPECT_TRUE(texts.contains(u"\u221220,00 €"_s)) << texts.join(u" | "_s).toStdString();

    // Assign and notify tells the patient about the 20 € still missing; cancel assigns nothing.
    world.choice = InvoiceDetailScreen::PartialChoice::assignAndNotify;
    // 30 € are already assigned and this booking adds 10 €, so the notice must report 5000 - 3000
    // - 1000 = 1000 cents.
    QCoro::waitFor(world.screen->assignBankTransaction(booking(10, kMarch10, std::nullopt, u"unmatched"_s)));
    ASSERT_EQ(world.model.invoked.size(), 1u);
    EXPECT_EQ(world.model.invoked[0].second["missing_cents"], 1000);
    world.choice = InvoiceDetailScreen::PartialChoice::cancel;
    QCoro::waitFor(world.screen->assignBankTransaction(booking(10, kMarch10, std::nullopt, u"unmatched"_s)));
    // The two entries come from assign only and from assign and notify; the cancelled question
    // adds none.
    EXPECT_EQ(world.model.assigned.size(), 2u);
}

TEST(InvoiceDetailScreen, ManualPaymentClosesThePageOnSuccess)
{
    DetailScreenWorld world;
    world.show(detailInvoice(5000));
    // An answer with ok set is not enough: with no updated row the payment was not recorded, and
    // the page must stay open.
    world.model.answer = Row{{"ok", true}, {"updated", 0}};
    QCoro::waitFor(world.screen->markAsPaidManually());
    EXPECT_EQ(world.closed, 0);
    world.model.answer = Row{{"ok", true}, {"updated", 1}};
    QCoro::waitFor(world.screen->markAsPaidManually());
    EXPECT_EQ(world.closed, 1);
    EXPECT_EQ(world.model.invoked.back().second["payment_reason"], "Bar bezahlt");
    // A failing backend ends the flow without a further message and leaves the page open.
    world.model.throwOnInvoke = true;
    // The view model passes this error on to its caller and waitFor would rethrow it, so reaching
    // the next line also shows that the screen has caught it.
    QCoro::waitFor(world.screen->markAsPaidManually());
    EXPECT_EQ(world.closed, 1);
}

TEST(InvoiceDetailScreen, MessagingNarrowWindowAndTitle)
{
    DetailScreenWorld world;
    // A dunning sent 30 days ago has used up the default term of 30 days, which turns the pill to
    // overdue.
    world.model.emails.add({mail(u"invoice_dunning"_s, DateTime::now(world.model.clock).addCalendarDays(-30), u"p@x.de"_s)});
    world.show(detailInvoice(5000));
    EXPECT_EQ(world.screen->pageTitle(), u"Rechnung - Warten auf Geldeingang"_s);
    auto* pill = world.screen->findChild<StatusPill*>(u"invoiceStatusPill"_s);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->label(), u"Überfällig"_s);
    EXPECT_EQ(pill->color(), ThemeHelpers::error());
    EXPECT_NE(world.screen->findChild<ButtonPrimary*>(u"lawyerExportButton"_s), nullptr);
    EXPECT_TRUE(world.bar().d.onPressed);

    // Messaging is switched off while the page is showing, so the page must listen to the notifier
    // and not just read it once when it is built.
    world.messaging.setValue(false);
    world.window.settle();
    EXPECT_FALSE(world.bar().d.onPressed);
    EXPECT_EQ(world.bar().d.disabledHint,
              u"Der Nachrichtenversand ist deaktiviert — es würde nichts zugestellt. Wieder einschalten unter Nachrichten → Einstellungen."_s);

    // On a narrow window the manual payment action takes a shorter label.
    world.window.window.resize(624, 900);
    world.window.settle();
    EXPECT_EQ(world.bar().a.label, u"Manuell bezahlt"_s);
}

TEST(InvoiceDetailScreen, TilesFillOneTwoOrThreeColumns)
{
    // 699 and 700 lie on either side of the step from one to two columns, and 1100 already gives
    // three.
    for (const auto& [width, columns] : {std::pair{699, 1}, std::pair{700, 2}, std::pair{1100, 3}}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(MasonryGrid::columnCount(width), columns);
        QList<QWidget*> tiles;
        for (int height : {300, 100, 100, 100}) {
            auto* tile = new QWidget;
            tile->setFixedHeight(height);
            tiles << tile;
        }
        MasonryGrid grid(tiles);
        // A tile goes to the shortest column, the leftmost on a tie. With two columns the 300 high
        // tile fills the first, and the second stands at 0, 100 and 200 before each of the small
        // ones, so it takes all three. With three columns the second and third both stand at 100
        // when the last tile comes, and it goes to the second.
        const QList<int> placed = grid.placement(width);
        const QList<int> expected = columns == 1 ? QList<int>{0, 0, 0, 0}
                                    : columns == 2 ? QList<int>{0, 1, 1, 1}
                                                   : QList<int>{0, 1, 2, 1};
        EXPECT_EQ(placed, expected);
    }
}

TEST(InvoiceDetailScreen, AssignDialogRebuildsWithTheViewModelAndCloses)
{
    InvoiceDetailWorld model;
    KitWindow window(1000, 800);
    auto* anchor = window.add(new QWidget);
    window.show();
    int built = 0;
    bool finished = false;
    // The coroutine reads its captures through the lambda object, so the lambda has to be a named
    // variable that outlives the dialog. Called as a temporary, it would leave dangling captures
    // after the first suspension.
    const auto run = [&]() -> QCoro::Task<void> {
        co_await showAssignDialog(anchor, model.vm.get(), model.vm->searchController(),
                                  [&built]() -> QWidget* {
                                      // Counts how often the dialog asks for its content, which
                                      // shows whether it was rebuilt.
                                      ++built;
                                      return new QLabel(u"Inhalt"_s);
                                  },
                                  u"Transaktion zuweisen"_s);
        finished = true;
    };
    // The task is detached because it ends only when the dialog closes, and this test closes it
    // itself further down; waiting here would never return.
    detach(run());
    window.settle();
    auto* dialog = window.window.findChild<AssignDialogContent*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(built, 1);
    // The dialog is 32 wider than its content, so a window of 1000 gives 760 + 32 = 792.
    EXPECT_EQ(dialog->width(), AssignDialogContent::contentWidth(1000) + 32);
    EXPECT_EQ(AssignDialogContent::contentWidth(1000), 760);
    EXPECT_EQ(AssignDialogContent::contentWidth(600), 540);
    // A new search text notifies the view model's listeners, and the open dialog must build its
    // content again.
    model.vm->searchController()->setText(u"max"_s);
    window.settle();
    EXPECT_EQ(built, 2);
    for (KitButton* button : dialog->findChildren<KitButton*>()) {
        if (button->text() == u"OK"_s) {
            // The loop ends right after the click, since closing the dialog may destroy the
            // buttons that are still in the list.
            button->click();
            break;
        }
    }
    window.settle();
    EXPECT_TRUE(finished);
}
