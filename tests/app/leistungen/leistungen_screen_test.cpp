// The service catalogue on screen (offscreen): tabs by the therapists' roles with the badge of an empty
// category, the settings' treatment table sorted by price both ways, the portrait list with its subtitles
// and prices, the empty tab's import action, and rows and create buttons opening the editors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/leistungen/leistungen_screen.h"
#include "app/ui/office/screens/office/service_blocks_section.h"
#include "app/ui/office/screens/office/treatments_section.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/search_add_bars.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/leistungen/leistungen_test_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;
using lumrik::test::KitWindow;

namespace {

using leistungen_test::therapistWithRoles;

// Leaves the therapy type at the helper's default, which puts the entry on the treatments tab;
// sport therapies are built with leistungen_test::treatment and an explicit type.
Treatment catalogueTreatment(qint64 id, const QString& name, const QString& shortName, qint64 price)
{
    return leistungen_test::treatment(id, name, shortName, price);
}

// Writes a badge in brackets behind its label, so a sport tab with badge 1 reads
// "Sporttherapie(1)" and a tab without a badge just its label. Before a tab bar exists the list is
// empty.
QStringList labelsOf(const TabBarBlurredLayout* tabs)
{
    QStringList labels;
    if (!tabs->tabBar())
        return labels;
    for (const DetailTabItem& item : tabs->tabBar()->tabs())
        labels << item.label + (item.badgeCount ? u"(%1)"_s.arg(*item.badgeCount) : QString());
    return labels;
}

// Reads the cells in the order the model shows its rows, so the result also reveals the sorting. A
// column the row does not have yields an empty text, because value() falls back to a default cell.
QStringList cellTexts(const CatalogueTable* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->body()->cellsAt(table->model()->index(row)).value(column).text;
    return texts;
}

// Column 2 is the price in the wide table only; the portrait list has it in column 1.
QStringList sortedPrices(const TreatmentsSection* section)
{
    return cellTexts(section->table(), 2);
}

// Moves onto the row's delete button and clicks it, as a user would (the button shows only under the pointer).
void clickDeleteOf(TableBody* body, int row)
{
    const QModelIndex index = body->model()->index(row, 0);
    // Asks the row delegate for the same layout it would use for this row and screen width, so the
    // click follows the button if column widths change. The delete button sits in the last cell.
    const QList<TableBodyRow::CellBox> boxes =
        body->rowDelegate()->layoutRow(body->rowRect(index), body->cellsAt(index), body->screenWidth());
    // A failed assertion leaves only this helper, and the calling test goes on; there the missing
    // dialog then shows up as a null alert.
    ASSERT_FALSE(boxes.isEmpty());
    const QPoint button = TableBodyRow::iconButtonRect(boxes.last().rect).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(button), body->viewport()->mapToGlobal(QPointF(button)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // The move goes straight to the viewport, and its events are drained before the click, because
    // the row has to know that the pointer is over it when the button is pressed.
    QApplication::sendEvent(body->viewport(), &move);
    drainEvents();
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, button);
    drainEvents();
}

// The open delete question: its texts in order and its buttons.
struct ShownQuestion {
    QStringList texts;
    // Null when no dialog is open or the open card is of another kind. The dialog owns it, so it
    // must not be used once the question has been answered.
    DialogAlert* alert = nullptr;
};

ShownQuestion openQuestion(QWidget& window)
{
    ShownQuestion shown;
    // Looks at the last open host, so with several dialogs it is the newest in the list that gets
    // read.
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window);
    if (hosts.isEmpty())
        return shown;
    shown.alert = qobject_cast<DialogAlert*>(hosts.last()->card());
    if (!shown.alert)
        return shown;
    for (BaseText* text : shown.alert->findChildren<BaseText*>())
        shown.texts << text->text();
    return shown;
}

// The streams are the base class and so exist before the screen that listens to them. The screen
// starts without any data; seedCatalogue() supplies it.
struct ScreenWorld : leistungen_test::CatalogueStreams {
    KitWindow window;
    LeistungenScreen* screen;
    QList<PageRouteInfo> navigated;

    explicit ScreenWorld(int width, int height = 900) : window(width, height)
    {
        screen = window.add(new LeistungenScreen(viewModel()));
        // Navigation is only recorded, so a test can check the route and its arguments without an
        // editor opening.
        screen->setNavigate([this](PageRouteInfo route) { navigated << route; });
        window.show();
    }

    // Offers three treatments with ids 1 to 3, priced 41,90 €, 28,50 € and 19,90 €, and one
    // therapist with the given comma-separated roles. Extra treatments are appended, so the first
    // three keep their positions 0 to 2, which the tests rely on when they index the state.
    void seedCatalogue(const QString& roles, std::vector<Treatment> extra = {})
    {
        Treatment kg = catalogueTreatment(1, u"Krankengymnastik"_s, u"KG"_s, 4190);
        // Only this treatment needs no therapist and is an initial consultation; these two flags
        // produce "Nur Raum" and "Erstgespräch" in the expectations.
        kg.withoutTherapist = true;
        kg.initialConsultation = true;
        std::vector<Treatment> all = {kg, catalogueTreatment(2, u"Manuelle Therapie"_s, u"MT"_s, 2850),
                                      catalogueTreatment(3, u"Massage"_s, u""_s, 1990)};
        all.insert(all.end(), extra.begin(), extra.end());
        treatments.add(all);
        therapists.add({therapistWithRoles(roles)});
        Office practice;
        // The subtitle and the table column speak of rooms, so the practice is set up with room
        // management switched on.
        practice.roomManagementEnabled = true;
        office.add(practice);
        drainEvents();
    }
};

} // namespace

TEST(LeistungenScreen, ShowsTabsByRoleWithTheBadgeOfAnEmptyCategoryAndSortsByPrice)
{
    ScreenWorld world(1400);
    world.seedCatalogue(u"physiotherapist,sport_therapist"_s);
    ASSERT_NE(world.screen->tabs(), nullptr);
    EXPECT_EQ(world.screen->tabsKey(), u"leistungen-tabs-2"_s);
    EXPECT_EQ(world.screen->tabs()->objectName(), u"leistungen-tabs-2"_s);
    // The sport tab has a badge because it has no entry, while the three seeded treatments keep
    // the first tab free of one.
    EXPECT_EQ(labelsOf(world.screen->tabs()), (QStringList{u"Behandlungen"_s, u"Sporttherapie(1)"_s}));

    LeistungenTabPage* page = world.screen->page(LeistungenCategory::treatments);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->showsPortrait());
    TreatmentsSection* section = page->treatments();
    QStringList titles;
    for (const TableHeaderColumn& column : section->header()->columns())
        titles << column.title;
    // The last column has no title; it is the one with the delete button.
    EXPECT_EQ(titles, (QStringList{u"Behandlung"_s, u"Kürzel"_s, u"Preis"_s, u"Benötigt"_s, QString()}));
    EXPECT_EQ(cellTexts(section->table(), 1), (QStringList{u"KG"_s, u"MT"_s, u"-"_s}));
    EXPECT_EQ(cellTexts(section->table(), 3), (QStringList{u"Nur Raum"_s, u"Therapeut"_s, u"Therapeut"_s}));

    // Column 2 is the price. The seeded list already runs from dear to cheap, so it is the second
    // tap that visibly turns the rows round.
    section->header()->tapColumn(2);
    EXPECT_EQ(cellTexts(section->table(), 2), (QStringList{u"41,90 €"_s, u"28,50 €"_s, u"19,90 €"_s})) << "descending first";
    section->header()->tapColumn(2);
    EXPECT_EQ(cellTexts(section->table(), 2), (QStringList{u"19,90 €"_s, u"28,50 €"_s, u"41,90 €"_s}));

    // The sport tab is empty: its text and the import action; a new therapist role brings the third tab.
    LeistungenTabPage* sport = world.screen->page(LeistungenCategory::sportTherapies);
    ASSERT_NE(sport, nullptr);
    EXPECT_EQ(sport->treatments()->table()->emptyText(), u"Noch keine Sporttherapie-Behandlungen"_s);
    // The new list replaces the old one, so the sport therapist is gone while a heilpraktiker
    // arrives. The key holds the number of tabs and stays at 2; only the labels tell that the
    // second tab is a different one.
    world.therapists.add({therapistWithRoles(u"physiotherapist"_s), therapistWithRoles(u"heilpraktiker"_s)});
    drainEvents();
    EXPECT_EQ(world.screen->tabsKey(), u"leistungen-tabs-2"_s);
    EXPECT_EQ(labelsOf(world.screen->tabs()), (QStringList{u"Behandlungen"_s, u"Heilpraktiker(1)"_s}));

    // Rows and the create button open the editors.
    world.screen->viewModel().searchController()->setText(u"massage"_s);
    drainEvents();
    // The page is fetched again after the tabs have changed, and the lower-case search text must
    // still find "Massage".
    page = world.screen->page(LeistungenCategory::treatments);
    EXPECT_EQ(cellTexts(page->treatments()->table(), 0), QStringList{u"Massage"_s});
    TableBody* body = page->treatments()->body();
    // Only one row is left after the search, so row 0 is the treatment with id 3.
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->rowRect(body->model()->index(0, 0)).center());
    ASSERT_EQ(world.navigated.size(), 1);
    EXPECT_EQ(world.navigated[0].name, AddOrUpdateTreatmentRoute::kName);
    const auto* args = world.navigated[0].argsAs<AddOrUpdateTreatmentRouteArgs>();
    ASSERT_NE(args, nullptr);
    ASSERT_TRUE(args->treatment);
    EXPECT_EQ(args->treatment->id, 3);
    // The editor also learns the therapy type, here that of the treatments tab.
    EXPECT_EQ(args->therapyType, u"physiotherapie"_s);
    // No block is passed, which asks for the editor of a new one; it becomes the second recorded
    // navigation.
    world.screen->openBlock(std::nullopt);
    ASSERT_EQ(world.navigated.size(), 2);
    EXPECT_EQ(world.navigated[1].name, ServiceBlockEditorRoute::kName);
}

TEST(LeistungenScreen, PortraitListsEntriesWithSubtitleAndPriceAndAnEmptyTabOffersTheImport)
{
    // At 500 pixels the page uses its portrait list with the floating toolbar in place of the wide
    // table.
    ScreenWorld world(500, 900);
    world.seedCatalogue(u"physiotherapist"_s);
    EXPECT_EQ(world.screen->tabsKey(), u"leistungen-tabs-1"_s);
    LeistungenTabPage* page = world.screen->page(LeistungenCategory::treatments);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->showsPortrait());
    EXPECT_TRUE(page->floatingToolbar()->isVisible());
    CatalogueTable* list = page->portraitList();
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(cellTexts(list, 1), (QStringList{u"41,90 €"_s, u"28,50 €"_s, u"19,90 €"_s}));
    // The subtitle joins short name, room note and consultation note with " · " and leaves out
    // whatever does not apply. The second argument decides whether "Nur Raum" may appear, so the
    // same treatment reads "KG · Erstgespräch" without it.
    EXPECT_EQ(LeistungenScreen::treatmentSubtitle(world.screen->viewModel().state().treatments[0], true),
              u"KG · Nur Raum · Erstgespräch"_s);
    EXPECT_EQ(LeistungenScreen::treatmentSubtitle(world.screen->viewModel().state().treatments[0], false),
              u"KG · Erstgespräch"_s);
    // Massage has no short name and neither flag, so nothing is left to join, even with room notes
    // allowed.
    EXPECT_EQ(LeistungenScreen::treatmentSubtitle(world.screen->viewModel().state().treatments[2], true), QString());

    // No treatment at all: the empty text with the import button, which runs the import.
    world.treatments.add({});
    drainEvents();
    list = world.screen->page(LeistungenCategory::treatments)->portraitList();
    EXPECT_EQ(list->emptyText(), u"Noch keine Behandlungen"_s);
    ASSERT_NE(list->emptyAction(), nullptr);
    ASSERT_TRUE(list->emptyAction()->isVisibleTo(world.screen));
    QTest::mouseClick(list->emptyAction()->button(), Qt::LeftButton);
    drainEvents();
    // One click must start exactly one import, and its outcome is reported as an info toast.
    EXPECT_EQ(world.imports, 1);
    EXPECT_EQ(world.toasts->shown, (std::vector<QString>{u"info: Alle Standardbehandlungen sind bereits vorhanden."_s}));

    world.screen->viewModel().searchController()->setText(u"xyz"_s);
    drainEvents();
    // With a search text the list says that nothing matches, instead of claiming that the
    // catalogue has no treatments yet.
    EXPECT_EQ(list->emptyText(), u"Keine passenden Behandlungen"_s);
}

// Checks the wording through the static helpers, without a window. The therapy type picks the
// noun, and only treatments carry the sentence about existing appointments; service blocks do
// without it.
TEST(LeistungenScreen, DeleteQuestionsReadAsWritten)
{
    EXPECT_EQ(TreatmentsSection::deleteTitle(u"sporttherapie"_s), u"Sporttherapie löschen"_s);
    EXPECT_EQ(TreatmentsSection::deleteTitle(u"physiotherapie"_s), u"Behandlung löschen"_s);
    EXPECT_EQ(TreatmentsSection::deleteMessage(u"physiotherapie"_s, u"KG"_s),
              u"Möchtest du die Behandlung KG wirklich löschen?\nEin Verweis auf diese Behandlung bleibt in bestehenden "
              "Terminen erhalten."_s);
    EXPECT_EQ(TreatmentsSection::deleteMessage(u"sporttherapie"_s, u"KGG"_s),
              u"Möchtest du die Sporttherapie KGG wirklich löschen?\nEin Verweis auf diese Behandlung bleibt in "
              "bestehenden Terminen erhalten."_s);
    EXPECT_EQ(ServiceBlocksSection::deleteMessage(u"Akupunktur"_s), u"Möchtest du den Leistungsblock Akupunktur wirklich löschen?"_s);
}

TEST(LeistungenScreen, KeepsTheChosenSortWhenABadgeOrATabComesOrGoes)
{
    ScreenWorld world(1400);
    world.seedCatalogue(u"physiotherapist,sport_therapist"_s);
    LeistungenTabPage* page = world.screen->page(LeistungenCategory::treatments);
    ASSERT_NE(page, nullptr);
    // Two taps give the ascending order, the reverse of the seeded one, so a sort that got lost on
    // a tab change would show in the prices.
    page->treatments()->header()->tapColumn(2);
    page->treatments()->header()->tapColumn(2);
    ASSERT_EQ(sortedPrices(page->treatments()), (QStringList{u"19,90 €"_s, u"28,50 €"_s, u"41,90 €"_s}));

    // These are copies, because the state they come from is replaced by the changes below.
    const Treatment kg = world.screen->viewModel().state().treatments[0];
    const Treatment mt = world.screen->viewModel().state().treatments[1];
    const Treatment massage = world.screen->viewModel().state().treatments[2];
    // Belongs to the sport tab, so its 35,00 € must not turn up among the prices of the treatments
    // tab.
    const Treatment kgg =
        leistungen_test::treatment(4, u"KG am Gerät"_s, u"KGG"_s, 3500, u"sporttherapie"_s);
    Treatment cheap = leistungen_test::treatment(5, u"Wärme"_s, u"W"_s, 900);
    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList tabs;
        QStringList prices;
    };
    // The cases build on one another in a single world and must run in this order: each starts
    // from the tabs and treatments that the one before left behind, and each push replaces a whole
    // list.
    const Case cases[] = {
        {"a sport therapy ends the sport tab's badge", [&] { world.treatments.add({kg, mt, massage, kgg}); },
         {u"Behandlungen"_s, u"Sporttherapie"_s}, {u"19,90 €"_s, u"28,50 €"_s, u"41,90 €"_s}},
        {"a new treatment goes into the chosen order", [&] { world.treatments.add({kg, mt, massage, kgg, cheap}); },
         {u"Behandlungen"_s, u"Sporttherapie"_s}, {u"9,00 €"_s, u"19,90 €"_s, u"28,50 €"_s, u"41,90 €"_s}},
        {"the last sport therapy goes and the badge is back", [&] { world.treatments.add({kg, mt, massage}); },
         {u"Behandlungen"_s, u"Sporttherapie(1)"_s}, {u"19,90 €"_s, u"28,50 €"_s, u"41,90 €"_s}},
        {"a new role brings a third tab",
         [&] {
             // A single therapist now has all three roles. The treatments are still those of the
             // previous case, so both the sport and the heilpraktiker tab are empty and carry a
             // badge.
             world.therapists.add({therapistWithRoles(u"physiotherapist,sport_therapist,heilpraktiker"_s)});
         },
         {u"Behandlungen"_s, u"Sporttherapie(1)"_s, u"Heilpraktiker(1)"_s}, {u"19,90 €"_s, u"28,50 €"_s, u"41,90 €"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        drainEvents();
        EXPECT_EQ(labelsOf(world.screen->tabs()), c.tabs);
        // Comparing the pointers shows that the page outlived the change; a rebuilt page could
        // show the same prices and still have lost its other state.
        EXPECT_EQ(world.screen->page(LeistungenCategory::treatments), page) << "the same page, not a new one";
        TreatmentsSection* section = world.screen->page(LeistungenCategory::treatments)->treatments();
        // The section's sort and the arrow in the header are checked apart, since the rows could
        // be in order while the header shows nothing.
        EXPECT_EQ(section->sortKey(), std::optional<QString>(u"price"_s));
        EXPECT_TRUE(section->sortAscending());
        EXPECT_EQ(section->header()->sortedColumn(), std::optional<int>(2)) << "the header shows the order";
        EXPECT_EQ(sortedPrices(section), c.prices);
    }
    // A further tap turns the kept order round.
    page->treatments()->header()->tapColumn(2);
    EXPECT_EQ(sortedPrices(page->treatments()), (QStringList{u"41,90 €"_s, u"28,50 €"_s, u"19,90 €"_s}));
}

TEST(LeistungenScreen, DeletingAsksWordForWordAndOnlyLoeschenDeletes)
{
    // Starts with the line break, so it can be appended to the question for treatments; service
    // block questions are compared without it.
    const QString keepsAppointments = u"\nEin Verweis auf diese Behandlung bleibt in bestehenden Terminen erhalten."_s;
    // The width chooses the wide or portrait layout, and deletedId is the entry expected in row 0
    // of the category's list.
    struct Case {
        const char* name;
        int width;
        LeistungenCategory category;
        QString title;
        QString message;
        qint64 deletedId;
    };
    // Covers the three categories in both layouts, since each combination has a table body of its
    // own to click in.
    const Case cases[] = {
        {"wide treatments table", 1400, LeistungenCategory::treatments, u"Behandlung löschen"_s,
         u"Möchtest du die Behandlung Krankengymnastik wirklich löschen?"_s + keepsAppointments, 1},
        {"wide sport therapy table", 1400, LeistungenCategory::sportTherapies, u"Sporttherapie löschen"_s,
         u"Möchtest du die Sporttherapie KG am Gerät wirklich löschen?"_s + keepsAppointments, 4},
        {"wide service block table", 1400, LeistungenCategory::serviceBlocks, u"Leistungsblock löschen"_s,
         u"Möchtest du den Leistungsblock Akupunktur wirklich löschen?"_s, 7},
        {"portrait treatment list", 500, LeistungenCategory::treatments, u"Behandlung löschen"_s,
         u"Möchtest du die Behandlung Krankengymnastik wirklich löschen?"_s + keepsAppointments, 1},
        {"portrait sport therapy list", 500, LeistungenCategory::sportTherapies, u"Sporttherapie löschen"_s,
         u"Möchtest du die Sporttherapie KG am Gerät wirklich löschen?"_s + keepsAppointments, 4},
        {"portrait service block list", 500, LeistungenCategory::serviceBlocks, u"Leistungsblock löschen"_s,
         u"Möchtest du den Leistungsblock Akupunktur wirklich löschen?"_s, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, so that its record of deletions starts empty.
        ScreenWorld world(c.width);
        // The three roles bring up all three tabs, and the extra treatment with id 4 gives the
        // sport tab its only row.
        world.seedCatalogue(u"physiotherapist,sport_therapist,heilpraktiker"_s,
                            {leistungen_test::treatment(4, u"KG am Gerät"_s, u"KGG"_s, 3500, u"sporttherapie"_s)});
        HeilpraktikerServiceBlock block;
        block.id = 7;
        block.name = u"Akupunktur"_s;
        world.blocks.add({block});
        // The block has no items; its question needs just the name.
        world.items.add({});
        drainEvents();
        LeistungenTabPage* page = world.screen->page(c.category);
        ASSERT_NE(page, nullptr);
        // The tab has to be in front before the clicks, because the mouse events are aimed at the
        // page's visible rows. Its position is looked up among the pages rather than assumed.
        world.screen->tabs()->controller()->animateTo(int(world.screen->pages().indexOf(page)));
        drainEvents();
        // Guards the choice of the body below: 1400 must give the wide table and 500 the portrait
        // list.
        ASSERT_EQ(page->showsPortrait(), c.width < 900);
        TableBody* body = page->showsPortrait() ? page->portraitList()->body()
            : c.category == LeistungenCategory::serviceBlocks ? page->blocks()->table()->body()
                                                               : page->treatments()->body();

        // "Abbrechen" leaves the entry; "Löschen" deletes it, each after the same question.
        for (const bool confirm : {false, true}) {
            // Row 0 serves both rounds: cancelling comes first and must leave the entry there for
            // the second question.
            clickDeleteOf(body, 0);
            const ShownQuestion question = openQuestion(world.window.window);
            ASSERT_NE(question.alert, nullptr);
            // The title has to be the first text of the dialog, while the message may stand
            // anywhere after it; on failure all texts are printed.
            EXPECT_EQ(question.texts.value(0), c.title);
            EXPECT_TRUE(question.texts.contains(c.message)) << question.texts.join(u" | "_s).toStdString();
            ASSERT_NE(question.alert->primaryButton(), nullptr);
            ASSERT_NE(question.alert->cancelButton(), nullptr);
            EXPECT_EQ(question.alert->primaryButton()->button()->text(), u"Löschen"_s);
            EXPECT_EQ(question.alert->cancelButton()->button()->text(), u"Abbrechen"_s);
            QTest::mouseClick(confirm ? question.alert->primaryButton()->button() : question.alert->cancelButton()->button(),
                              Qt::LeftButton);
            drainEvents();
            // Either answer must close the dialog, otherwise the next round would read the old
            // question.
            EXPECT_TRUE(DialogHost::openHosts(&world.window.window).isEmpty());
            // After "Abbrechen" nothing may be recorded; after "Löschen" exactly one id, for
            // example 7 for the service block.
            EXPECT_EQ(world.deleted, confirm ? std::vector<qint64>{c.deletedId} : std::vector<qint64>{});
        }
    }
}
