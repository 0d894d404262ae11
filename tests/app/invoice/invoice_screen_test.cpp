// The invoice tab on screen (offscreen) over scripted streams: which tabs show for the window and the
// practice, the columns that hide in narrow windows, the empty texts, the reason dialog and the small
// texts around the bank list.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "app/ui/office/screens/invoice/invoice_screen.h"
#include "app/ui/office/screens/invoice/views/invoice_views.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/table/column_title.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "tests/app/invoice/invoice_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Each test builds a fresh world that joins a model fixture, the view model taken from it and a
// window holding the screen. Data goes in through the fixture's streams; settling the model and
// then the window lets it reach the lists, and the tests read the result back through the screen's
// accessors. Time moves when a test advances the fixture's fake scheduler, so delayed answers
// arrive at a chosen moment. The model is declared first because the view model comes out of it,
// and as members die in reverse order it also outlives the window.
struct InvoiceScreenWorld {
    invoice_test::InvoiceWorld model;
    std::shared_ptr<InvoiceViewModel> vm;
    KitWindow window;
    InvoiceScreen* screen = nullptr;

    // Releasing the fixture's pointer hands the view model to the shared pointer that the screen
    // also gets. From then on tests must reach it through this struct's vm, because the fixture's
    // own pointer is empty.
    InvoiceScreenWorld(int width, int height)
        : vm(std::shared_ptr<InvoiceViewModel>(model.vm.release())), window(width, height)
    {
        // The screen is kept as a plain pointer and this struct never deletes it; a test that
        // deletes it early has to null the pointer itself.
        screen = window.add(new InvoiceScreen(vm));
        window.show();
    }
    void resize(int width, int height)
    {
        window.window.resize(width, height);
        window.settle();
    }
};

// Stands in for a user who takes a second to answer. Both parameters are taken by value, so the
// coroutine keeps its own copies while suspended; the scheduler behind the pointer must outlive
// the wait.
QCoro::Task<std::optional<QString>> reasonLater(FakeScheduler* scheduler, std::optional<QString> reason)
{
    co_await scheduler->delay(std::chrono::seconds(1));
    co_return reason;
}

} // namespace

// The screen asks for a reason asynchronously, so three things can happen before the answer: a
// reason, a cancel (nullopt), or the end of the screen itself. The number of recorded backend
// calls tells them apart.
TEST(InvoiceScreen, MarkPaidWritesOnlyAReasonGivenWhileTheScreenLives)
{
    struct Case {
        const char* name;
        std::optional<QString> reason;
        // True deletes the screen between the question and the answer, so the answer finds nobody
        // to act on it and must not lead to a write.
        bool closeScreenWhileAsking;
        std::size_t wantWrites;
    };
    const Case cases[] = {
        {"reason given", u"Bar bezahlt"_s, false, 1},
        {"dialog cancelled", std::nullopt, false, 0},
        {"screen closed while asking", u"Bar bezahlt"_s, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceScreenWorld world(1400, 900);
        FakeScheduler* scheduler = &world.model.scheduler;
        // A local copy, so that the lambda below owns its reason and doesn't refer to the loop's
        // case.
        const std::optional<QString> reason = c.reason;
        // Replaces the question to the user, so no dialog has to be operated here. It must be set
        // before markPaid, which asks through it.
        world.screen->setAskReason([scheduler, reason](QWidget*) { return reasonLater(scheduler, reason); });
        world.screen->markPaid(invoice_test::invoice(7, u"issued"_s, DateTime::now(world.model.clock)));
        if (c.closeScreenWhileAsking) {
            // At this point reasonLater is still suspended, as the fake clock has not moved since
            // markPaid.
            delete world.screen;
            world.screen = nullptr;
        }
        // Exactly the second reasonLater waits for. Without this step no answer would come and the
        // two cases wanting zero writes would pass without testing anything.
        world.model.advance(std::chrono::seconds(1));
        // An assertion and not an expectation, because the next check reads element 0.
        ASSERT_EQ(world.model.invoked.size(), c.wantWrites);
        if (c.wantWrites) {
            EXPECT_EQ(world.model.invoked[0]["payment_reason"], Row("Bar bezahlt"));
        }
    }
}

TEST(InvoiceScreen, SmallTexts)
{
    struct Case {
        QString in;
        QString want;
    };
    // A long number keeps its first four characters, the next four become asterisks and the rest
    // stays: of 22 characters, 4 + 4 masked + 14 remain. The 7 characters of the first case and
    // the lone dash come back unchanged.
    const Case ibans[] = {{u"DE12345"_s, u"DE12345"_s},
                          {u"-"_s, u"-"_s},
                          {u"DE89370400440532013000"_s, u"DE89****00440532013000"_s}};
    for (const Case& c : ibans) {
        EXPECT_EQ(maskIban(c.in), c.want);
        // Masking replaces characters one for one, so the length stays the same.
        EXPECT_EQ(maskIban(c.in).size(), c.in.size());
    }
    // The flag asks for the short form: an ellipsis and the last three characters, here 042. A
    // number of just three characters, as in the next line, has nothing to cut and gets no
    // ellipsis.
    EXPECT_EQ(shownInvoiceNumber(u"R2503-00042"_s, true), u"…042"_s);
    EXPECT_EQ(shownInvoiceNumber(u"R42"_s, true), u"R42"_s);
    EXPECT_EQ(shownInvoiceNumber(u"R2503-00042"_s, false), u"R2503-00042"_s);
    // No fetch yet is an absent time, which has its own text instead of an empty date.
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
    // Each row after the first changes one flag of it, so a failure points to that flag. Upright
    // drops two tabs at once, even though practice and role would allow both; the other two flags
    // drop one tab each.
    const Case cases[] = {
        {"landscape, all", false, true, true, {K::abrechenbar, K::gkv, K::warten, K::abgeschlossen, K::kontoeingaenge, K::einstellungen}},
        {"portrait", true, true, true, {K::abrechenbar, K::warten, K::abgeschlossen, K::kontoeingaenge}},
        {"no statutory billing", false, false, true, {K::abrechenbar, K::warten, K::abgeschlossen, K::kontoeingaenge, K::einstellungen}},
        {"no settings right", false, true, false, {K::abrechenbar, K::gkv, K::warten, K::abgeschlossen, K::kontoeingaenge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The choice of tabs is a static function of the three flags, so no window or view model
        // is needed here.
        EXPECT_EQ(InvoiceScreen::visibleKinds(c.portrait, c.gkv, c.settings), c.want);
    }
}

TEST(InvoiceScreen, NarrowAndPortraitWindowsShowTheirTabsAndClampTheIndex)
{
    // Higher than wide, so there are four tabs, and narrow enough for the short titles:
    // "Ausstehend" here is "Warten auf Geldeingang" in a wider window.
    InvoiceScreenWorld world(500, 900);
    EXPECT_EQ(world.screen->tabLabels(), (QStringList{u"Abrechenbar"_s, u"Ausstehend"_s, u"Fertig"_s, u"Eingänge"_s}));

    // Index 5 is the last of the six tabs a wide window can show. Here the four tabs end at index
    // 3, so 3 is shown, while the view model's own value stays untouched.
    world.vm->setSelectedTabIndex(5);
    world.window.settle();
    EXPECT_EQ(world.screen->shownTabIndex(), 3) << "a stored index beyond the tabs is clamped";
    EXPECT_EQ(world.vm->state().selectedTabIndex, 5) << "and kept";
}

namespace {

// The titles the header of a list shows; a row of the list must show as many cells.
QStringList shownColumnTitles(CatalogueTable* table)
{
    QStringList titles;
    for (ColumnTitle* title : table->header()->shownTitles())
        titles << title->title()->label()->text();
    return titles;
}

// A prescription marked billable by hand, with one appointment two days ago.
PrescriptionWithDetails billablePrescription(qint64 id, const DateTime& now)
{
    PrescriptionWithDetails billable;
    billable.prescription.id = id;
    billable.prescription.manuallyBillable = true;
    billable.prescription.date = now;
    Appointment done;
    done.start = now.addCalendarDays(-2);
    done.end = now.addCalendarDays(-2);
    billable.appointments.push_back(done);
    return billable;
}

// Counts the cells the row delegate lays out for the first row, which is independent of the header
// and so can be compared with it. The list must have at least one row, or the index is invalid.
int shownRowCells(CatalogueTable* table)
{
    TableBody* body = table->body();
    const QModelIndex first = body->model()->index(0, 0);
    return int(body->rowDelegate()->layoutRow(QRect(0, 0, body->viewport()->width(), 52), body->cellsAt(first),
                                              body->screenWidth())
                   .size());
}

} // namespace

// Header and rows work out their visible columns separately. If they disagreed, values would stand
// below the wrong titles, so both are checked against the same expected list.
TEST(InvoiceScreen, ColumnsHideBelowTheirWindowWidthInHeaderAndRows)
{
    struct Case {
        int width;
        QStringList billable;
        QStringList open;
    };
    // 1150 and 1149 are the two sides of one limit: a pixel less takes "Termine" and "Nächste
    // Aktion" away. At 899 the date of the last appointment and three columns of the open invoices
    // are gone too. At 499 the untitled last column goes and "Rechnung" shortens to "R.-Nr.",
    // leaving 3 and 4 columns.
    const Case cases[] = {
        {1150,
         {u"Rezept vom"_s, u"Patient"_s, u"Termine"_s, u"Letzter Termin"_s, u"Grund"_s, QString()},
         {u"Rechnung"_s, u"Patient"_s, u"Betrag"_s, u"Rechnungsdatum"_s, u"Erinnerung"_s, u"Mahnung"_s,
          u"Nächste Aktion"_s, u"Status"_s, QString()}},
        {1149,
         {u"Rezept vom"_s, u"Patient"_s, u"Letzter Termin"_s, u"Grund"_s, QString()},
         {u"Rechnung"_s, u"Patient"_s, u"Betrag"_s, u"Rechnungsdatum"_s, u"Erinnerung"_s, u"Mahnung"_s, u"Status"_s,
          QString()}},
        {899,
         {u"Rezept vom"_s, u"Patient"_s, u"Grund"_s, QString()},
         {u"Rechnung"_s, u"Patient"_s, u"Betrag"_s, u"Status"_s, QString()}},
        {499, {u"Rezept vom"_s, u"Patient"_s, u"Grund"_s}, {u"R.-Nr."_s, u"Patient"_s, u"Betrag"_s, u"Status"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The height exceeds every width in the cases, so the window stays upright and only its
        // width changes between them.
        InvoiceScreenWorld world(c.width, 1400);
        const DateTime now = DateTime::now(world.model.clock);
        world.model.prescriptions.add({billablePrescription(3, now)});
        world.model.invoices.add({invoice_test::invoice(1, u"issued"_s, now)});
        world.model.settle();
        world.window.settle();
        struct List {
            InvoiceTabKind kind;
            const QStringList& want;
        };
        for (const List& list : {List{InvoiceTabKind::abrechenbar, c.billable}, List{InvoiceTabKind::warten, c.open}}) {
            SCOPED_TRACE(toString(list.kind).toStdString());
            // A tab's index depends on which tabs are visible, so it is looked up by kind.
            // Upright, "warten" is at 1; with the statutory billing shown it would be at 2.
            world.vm->setSelectedTabIndex(int(world.screen->tabKinds().indexOf(list.kind)));
            world.window.settle();
            CatalogueTable* table = world.screen->tableOf(list.kind);
            ASSERT_EQ(table->model()->rowCount(), 1);
            EXPECT_EQ(shownColumnTitles(table), list.want);
            // The untitled column counts too: its empty string is an entry of the expected list
            // just as its cell is a box in the row.
            EXPECT_EQ(shownRowCells(table), list.want.size());
        }
    }
}

// A status pill wider than its column (a small window) is drawn smaller, never cut off at the column's end.
TEST(InvoiceScreen, StatusPillsStayInsideTheirColumn)
{
    for (const int width : {700, 900, 1400}) {
        SCOPED_TRACE(width);
        InvoiceScreenWorld world(width, 1000);
        BankTransaction unassigned;
        unassigned.id = 1;
        unassigned.amount = 80.0;
        unassigned.counterpartyName = u"Erika Muster"_s;
        unassigned.purpose = u"Rechnung"_s;
        world.model.bank.add({unassigned});
        world.model.settle();
        world.vm->setSelectedTabIndex(int(world.screen->tabKinds().indexOf(InvoiceTabKind::kontoeingaenge)));
        world.window.settle();
        TableBody* body = world.screen->tableOf(InvoiceTabKind::kontoeingaenge)->body();
        ASSERT_EQ(body->model()->rowCount(), 1);
        const QList<TableBodyColumn> cells = body->cellsAt(body->model()->index(0, 0));
        const auto boxes = body->rowDelegate()->layoutRow(QRect(0, 0, body->viewport()->width(), 52), cells,
                                                          body->screenWidth());
        ASSERT_FALSE(boxes.isEmpty());
        // Each box names the cell it belongs to. Hidden columns get no box, so a box's position in
        // the layout can't be used as an index into the cells.
        const TableBodyColumn& status = cells[boxes.back().cell];
        ASSERT_TRUE(status.custom);
        const int columnWidth = boxes.back().rect.width();

        // Painted as the row paints it: into the column, at most as wide as the pill.
        QImage image(columnWidth + 80, 52, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            // The width offered is the smaller of the two: a pill of 120 in a column of 90 gets 90
            // and has to shrink, while in a column of 200 it keeps its 120.
            status.custom->paintIn(painter, QRectF(0, 0, std::min<qreal>(columnWidth, status.custom->paintedWidth()), 52),
                                   false);
        }
        int paintedColumns = 0;
        int beyond = 0;
        // A pixel column counts as painted once one of its pixels isn't fully transparent.
        // Counting starts at 0, so x equal to columnWidth is already the first one outside.
        for (int x = 0; x < image.width(); ++x) {
            bool painted = false;
            for (int y = 0; y < image.height() && !painted; ++y)
                painted = qAlpha(image.pixel(x, y)) > 0;
            paintedColumns += painted ? 1 : 0;
            beyond += painted && x >= columnWidth ? 1 : 0;
        }
        // Without this check, a pill that draws nothing at all would pass the one below.
        EXPECT_GT(paintedColumns, 0) << "the pill is drawn";
        EXPECT_EQ(beyond, 0) << "column " << columnWidth << " px";
    }
}

TEST(InvoiceScreen, RowsCarryTheHeroTagsOfThePagesTheyOpen)
{
    InvoiceScreenWorld world(1400, 900);
    const DateTime now = DateTime::now(world.model.clock);
    world.model.prescriptions.add({billablePrescription(3, now)});
    world.model.invoices.add({invoice_test::invoice(1, u"issued"_s, now), invoice_test::invoice(2, u"paid"_s, now)});
    BankTransaction booked;
    booked.id = 5;
    booked.amount = 10;
    booked.bookingDate = now;
    // A copy that differs from the saved booking just in having no id, the value a tag is built
    // from.
    BankTransaction unsaved = booked;
    unsaved.id.reset();
    world.model.bank.add({booked, unsaved});
    world.model.settle();
    world.window.settle();
    struct Case {
        InvoiceTabKind kind;
        int row;
        QString want;
    };
    // The prefix names the page and the number is the row's id. The last two cases expect an empty
    // tag for different reasons: the second booking has no id, and the list of open invoices has
    // no second row.
    const Case cases[] = {
        {InvoiceTabKind::abrechenbar, 0, u"invoice_editor_3"_s}, {InvoiceTabKind::warten, 0, u"invoice_1"_s},
        {InvoiceTabKind::abgeschlossen, 0, u"invoice_2"_s},     {InvoiceTabKind::kontoeingaenge, 0, u"bank_transaction_5"_s},
        {InvoiceTabKind::kontoeingaenge, 1, QString()},          {InvoiceTabKind::warten, 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.kind).toStdString() + " row " + std::to_string(c.row));
        EXPECT_EQ(world.screen->heroTagOf(c.kind, c.row), c.want);
    }
}

TEST(InvoiceScreen, ClosedTabCountsExportedInvoicesTheFilterAndTheSearchHide)
{
    InvoiceScreenWorld world(1400, 900);
    const DateTime now = DateTime::now(world.model.clock);
    std::vector<Invoice> paid;
    for (qint64 id = 1; id <= 4; ++id) {
        Invoice invoice = invoice_test::invoice(id, u"paid"_s, now);
        // Ids 1 to 3 become R-551, R-552 and R-553, and id 4 becomes R-777, so one search below
        // matches a single hidden invoice and another matches three.
        invoice.publicInvoiceNumber = id == 4 ? u"R-777"_s : u"R-55%1"_s.arg(id);
        invoice.datevExportedAt = now;
        paid.push_back(invoice);
    }
    world.model.invoices.add(paid);
    world.model.settle();
    // All four are exported and hidden: the list says so, its filter is one click away, and the badge counts
    // what the list shows.
    EXPECT_EQ(world.screen->emptyTextOf(InvoiceTabKind::abgeschlossen),
              u"Keine abgeschlossenen Rechnungen außer 4 bereits exportierten — über „Exportierte anzeigen“ einblenden."_s);
    // With every invoice hidden there is no badge at all, not a badge with the count 0.
    EXPECT_EQ(world.vm->badgeForTab(InvoiceTabKind::abgeschlossen), std::nullopt);
    world.vm->toggleShowExportedInvoices(true);
    world.window.settle();
    ASSERT_TRUE(world.vm->badgeForTab(InvoiceTabKind::abgeschlossen));
    EXPECT_EQ(world.vm->badgeForTab(InvoiceTabKind::abgeschlossen)->count, 4);
    // Hides the exported invoices again, since the search texts below count what the filter keeps
    // out.
    world.vm->toggleShowExportedInvoices(false);
    world.window.settle();
    struct Case {
        QString query;
        QString want;
    };
    // One hidden match, several, and none: the sentence has a singular form, a plural form with
    // the number, and is left out when the filter hides nothing that fits.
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
    // The limit covers the list's fixed parts such as header and scroll bars. Even one widget per
    // row would bring the count to 20000 or more.
    EXPECT_LT(table->findChildren<QWidget*>().size(), 60);
}

TEST(InvoiceScreen, ReasonDialogConfirmsOnlyAReason)
{
    // The outer optional tells whether the dialog closed at all, the inner one what it returned,
    // so a dialog still open differs from one closed without a reason.
    std::optional<std::optional<QString>> closed;
    ManualPaymentReasonDialogContent dialog([&](std::optional<QString> reason) { closed = reason; });
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    dialog.field()->setText(u"   "_s);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled()) << "blanks are no reason";
    // Calls confirm directly, past the disabled button, so the dialog must refuse blanks by itself
    // as well.
    dialog.confirm();
    EXPECT_FALSE(closed);

    dialog.suggest(u"Bar bezahlt"_s);
    EXPECT_EQ(dialog.field()->text(), u"Bar bezahlt"_s);
    // "Bar bezahlt" has 11 characters, so the cursor stands behind the last one and the user can
    // go on typing.
    EXPECT_EQ(dialog.field()->cursorPosition(), 11);
    EXPECT_FALSE(closed) << "a suggestion does not confirm";
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());

    dialog.field()->setText(u" Bar bezahlt "_s);
    dialog.confirm();
    ASSERT_TRUE(closed);
    // The blanks around the text are trimmed before the reason is handed over.
    EXPECT_EQ(*closed, std::optional<QString>(u"Bar bezahlt"_s));
}
