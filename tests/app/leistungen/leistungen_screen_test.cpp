// The service catalogue on screen (offscreen): tabs by the therapists' roles with the badge of an empty
// category, the settings' treatment table sorted by price both ways, the portrait list with its subtitles
// and prices, the empty tab's import action, and rows and create buttons opening the editors.
#include <gtest/gtest.h>

#include <QStackedWidget>
#include <QTest>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/leistungen/leistungen_screen.h"
#include "app/ui/office/screens/office/catalogue_table.h"
#include "app/ui/office/screens/office/service_blocks_section.h"
#include "app/ui/office/screens/office/treatments_section.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/search_add_bars.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "tests/app/leistungen/leistungen_test_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;
using lumrik::test::KitWindow;

namespace {

using leistungen_test::therapistWithRoles;

Treatment catalogueTreatment(qint64 id, const QString& name, const QString& shortName, qint64 price)
{
    return leistungen_test::treatment(id, name, shortName, price);
}

QStringList labelsOf(const TabBarBlurredLayout* tabs)
{
    QStringList labels;
    if (!tabs->tabBar())
        return labels;
    for (const DetailTabItem& item : tabs->tabBar()->tabs())
        labels << item.label + (item.badgeCount ? u"(%1)"_s.arg(*item.badgeCount) : QString());
    return labels;
}

QStringList cellTexts(const CatalogueTable* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << TableBody::cellsOf(table->model()->index(row)).value(column).text;
    return texts;
}

struct ScreenWorld : leistungen_test::CatalogueStreams {
    KitWindow window;
    LeistungenScreen* screen;
    QList<PageRouteInfo> navigated;

    explicit ScreenWorld(int width, int height = 900) : window(width, height)
    {
        screen = window.add(new LeistungenScreen(viewModel()));
        screen->setNavigate([this](PageRouteInfo route) { navigated << route; });
        window.show();
    }

    void seedCatalogue(const QString& roles)
    {
        Treatment kg = catalogueTreatment(1, u"Krankengymnastik"_s, u"KG"_s, 4190);
        kg.withoutTherapist = true;
        kg.initialConsultation = true;
        treatments.add({kg, catalogueTreatment(2, u"Manuelle Therapie"_s, u"MT"_s, 2850),
                        catalogueTreatment(3, u"Massage"_s, u""_s, 1990)});
        therapists.add({therapistWithRoles(roles)});
        Office practice;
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
    EXPECT_EQ(labelsOf(world.screen->tabs()), (QStringList{u"Behandlungen"_s, u"Sporttherapie(1)"_s}));

    LeistungenTabPage* page = world.screen->page(LeistungenCategory::treatments);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->showsPortrait());
    TreatmentsSection* section = page->treatments();
    QStringList titles;
    for (const TableHeaderColumn& column : section->header()->columns())
        titles << column.title;
    EXPECT_EQ(titles, (QStringList{u"Behandlung"_s, u"Kürzel"_s, u"Preis"_s, u"Benötigt"_s, QString()}));
    EXPECT_EQ(cellTexts(section->table(), 1), (QStringList{u"KG"_s, u"MT"_s, u"-"_s}));
    EXPECT_EQ(cellTexts(section->table(), 3), (QStringList{u"Nur Raum"_s, u"Therapeut"_s, u"Therapeut"_s}));

    section->header()->tapColumn(2);
    EXPECT_EQ(cellTexts(section->table(), 2), (QStringList{u"41,90 €"_s, u"28,50 €"_s, u"19,90 €"_s})) << "descending first";
    section->header()->tapColumn(2);
    EXPECT_EQ(cellTexts(section->table(), 2), (QStringList{u"19,90 €"_s, u"28,50 €"_s, u"41,90 €"_s}));

    // The sport tab is empty: its text and the import action; a new therapist role brings the third tab.
    LeistungenTabPage* sport = world.screen->page(LeistungenCategory::sportTherapies);
    ASSERT_NE(sport, nullptr);
    EXPECT_EQ(sport->treatments()->table()->emptyText(), u"Noch keine Sporttherapie-Behandlungen"_s);
    world.therapists.add({therapistWithRoles(u"physiotherapist"_s), therapistWithRoles(u"heilpraktiker"_s)});
    drainEvents();
    EXPECT_EQ(world.screen->tabsKey(), u"leistungen-tabs-2"_s);
    EXPECT_EQ(labelsOf(world.screen->tabs()), (QStringList{u"Behandlungen"_s, u"Heilpraktiker(1)"_s}));

    // Rows and the create button open the editors.
    world.screen->viewModel().searchController()->setText(u"massage"_s);
    drainEvents();
    page = world.screen->page(LeistungenCategory::treatments);
    EXPECT_EQ(cellTexts(page->treatments()->table(), 0), QStringList{u"Massage"_s});
    TableBody* body = page->treatments()->body();
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->rowRect(body->model()->index(0, 0)).center());
    ASSERT_EQ(world.navigated.size(), 1);
    EXPECT_EQ(world.navigated[0].name, AddOrUpdateTreatmentRoute::kName);
    const auto* args = world.navigated[0].argsAs<AddOrUpdateTreatmentRouteArgs>();
    ASSERT_NE(args, nullptr);
    ASSERT_TRUE(args->treatment);
    EXPECT_EQ(args->treatment->id, 3);
    EXPECT_EQ(args->therapyType, u"physiotherapie"_s);
    world.screen->openBlock(std::nullopt);
    ASSERT_EQ(world.navigated.size(), 2);
    EXPECT_EQ(world.navigated[1].name, ServiceBlockEditorRoute::kName);
}

TEST(LeistungenScreen, PortraitListsEntriesWithSubtitleAndPriceAndAnEmptyTabOffersTheImport)
{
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
    EXPECT_EQ(LeistungenScreen::treatmentSubtitle(world.screen->viewModel().state().treatments[0], true),
              u"KG · Nur Raum · Erstgespräch"_s);
    EXPECT_EQ(LeistungenScreen::treatmentSubtitle(world.screen->viewModel().state().treatments[0], false),
              u"KG · Erstgespräch"_s);
    EXPECT_EQ(LeistungenScreen::treatmentSubtitle(world.screen->viewModel().state().treatments[2], true), QString());

    // No treatment at all: the empty text with the import button, which runs the import.
    world.treatments.add({});
    drainEvents();
    // The badge of the now empty tab builds the tabs anew.
    list = world.screen->page(LeistungenCategory::treatments)->portraitList();
    EXPECT_EQ(list->emptyText(), u"Noch keine Behandlungen"_s);
    ASSERT_NE(list->emptyAction(), nullptr);
    ASSERT_TRUE(list->emptyAction()->isVisibleTo(world.screen));
    QTest::mouseClick(list->emptyAction()->button(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(world.imports, 1);
    EXPECT_EQ(world.toasts->shown, (std::vector<QString>{u"info: Alle Standardbehandlungen sind bereits vorhanden."_s}));

    world.screen->viewModel().searchController()->setText(u"xyz"_s);
    drainEvents();
    EXPECT_EQ(list->emptyText(), u"Keine passenden Behandlungen"_s);
}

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
