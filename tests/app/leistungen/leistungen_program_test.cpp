// The service catalogue in the running program: an administrator of a practice with a seeded catalogue
// opens it through its route, finds the treatments and service blocks on their tabs, and the page is
// saved as a picture (tests/screenshots/ of the build). The scaffold's invoice badge counts the bank
// bookings that need attention.

#include <chrono>

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/main/main_scaffold_body.h"
#include "app/ui/office/main/overlay_stack.h"
#include "app/ui/office/main/page_animation_switcher.h"
#include "app/ui/office/main/practice_app.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/leistungen/leistungen_screen.h"
#include "app/ui/office/screens/office/service_blocks_section.h"
#include "app/ui/office/screens/office/treatments_section.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/shell/program_world.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

namespace {

// The 1400 pixel width gives the wide layout; the test narrows the window later for the portrait
// one. Seeding has to come before startProgram(), so that the program finds the data and the
// signed-in user.
struct CatalogueProgram : lumrik::test::ProgramWorld {
    CatalogueProgram() : ProgramWorld(QSize(1400, 860)) {}

    // Stays 0 until the practice row is created; insert() writes it into the rows it adds.
    qint64 office = 0;

    // The order matters: the profile needs both the user and the practice id, the service block
    // items need their block's id, and the sign-in comes after all rows are in place.
    void signInAdministratorOfASeededPractice()
    {
        privacyAcceptedOnThisDevice();
        const AuthUser user = backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
        // Goes directly through the service client instead of insert(), because insert() needs the
        // very id that this call returns.
        office = await(service->from(u"office"_s)
                           .insert(Row{{"name", "Praxis A"},
                                       {"room_management_enabled", true},
                                       {"onboarding_completed_at", "2026-01-05T09:00:00Z"}})
                           .single())["id"]
                     .get<qint64>();
        await(service->from(u"user_profile"_s).insert(backend_test::BackendWorld::profile(user, office)).single());
        // The two roles decide the tabs: physiotherapy brings the treatments and heilpraktiker the
        // service blocks, which is why the test expects "leistungen-tabs-2".
        insert(u"therapist"_s, Row{{"first_name", "Tina"}, {"last_name", "Kraft"}, {"color", 1},
                                   {"roles", "physiotherapist,heilpraktiker"}});
        insert(u"treatment"_s, Row{{"name", "Krankengymnastik"}, {"short_name", "KG"}, {"duration", 20},
                                   {"price_cents", 4190}, {"without_therapist", true}, {"initial_consultation", true}});
        insert(u"treatment"_s, Row{{"name", "Manuelle Therapie"}, {"short_name", "MT"}, {"duration", 30},
                                   {"price_cents", 2850}, {"without_therapist", false}});
        insert(u"treatment"_s, Row{{"name", "Klassische Massage"}, {"short_name", "KMT"}, {"duration", 20},
                                   {"price_cents", 1990}, {"without_therapist", false}});
        // The two items below belong to this one block, so the table shows a single row with their
        // names joined and their prices added: 2500 + 1800 = 4300 cents, or 43,00 €.
        const qint64 block = insert(u"heilpraktiker_service_block"_s, Row{{"name", "Akupunktur"}});
        insert(u"heilpraktiker_service_block_item"_s, Row{{"block_id", block}, {"type", "GebüH"}, {"code", "1"},
                                                          {"name", "Erstanamnese"}, {"price_cents", 2500}});
        insert(u"heilpraktiker_service_block_item"_s, Row{{"block_id", block}, {"type", "GebüH"}, {"code", "24"},
                                                          {"name", "Nadelung"}, {"price_cents", 1800}});
        // Two bookings that need attention (an unassigned payment and an unsettled chargeback), one that
        // does not.
        insert(u"bank_transaction"_s, Row{{"external_id", "b1"}, {"amount", 41.9}, {"purpose", "Danke"}});
        insert(u"bank_transaction"_s, Row{{"external_id", "b2"}, {"amount", -41.9}, {"purpose", "RUECKLASTSCHRIFT"}});
        // This booking already carries a matching status, so the invoice badge counts 2 although
        // three bookings exist.
        insert(u"bank_transaction"_s,
               Row{{"external_id", "b3"}, {"amount", 10.0}, {"matching_status", "other_output"}});
        await(backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
        drainEvents();
    }

    // Takes the row by value and sets office_id on that copy, replacing any value it had. It may
    // be called only after the practice exists, otherwise the row would carry office 0. Returns
    // the new row's id, for rows that refer to it.
    qint64 insert(const QString& table, Row row)
    {
        row["office_id"] = office;
        return await(service->from(table).insert(std::move(row)).single())["id"].get<qint64>();
    }
};

} // namespace

TEST(LeistungenProgram, TheCatalogueOpensThroughItsRouteAndIsPictured)
{
    CatalogueProgram world;
    world.signInAdministratorOfASeededPractice();
    world.startProgram();
    PracticeApp* app = world.practiceApp();
    ASSERT_NE(app, nullptr);
    auto* scaffold = qobject_cast<MainScaffoldPage*>(app->router().topPage());
    ASSERT_NE(scaffold, nullptr);
    const auto& badges = scaffold->viewModel().state().navBadges;
    // Without this check a missing badge would make at() below throw instead of failing with a
    // clear message.
    ASSERT_TRUE(badges.contains(MainNavItemType::invoice));
    EXPECT_EQ(badges.at(MainNavItemType::invoice).count, 2);

    // A restored session is locked until the profile tells there is no PIN; the unlock fade and the page
    // slide run on the window system's clock.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return app->layers().topmostCover() == nullptr; }));
    app->router().navigate(LeistungenRoute());
    world.settle();
    // Waits for the page slide to end, so that the picture does not catch two pages in motion.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return !scaffold->body()->switcher()->isAnimating(); }));
    EXPECT_EQ(app->router().activeTab(), u"LeistungenRoute"_s);
    LeistungenScreen* screen = nullptr;
    // The scaffold may hold more than one catalogue page, so the visible one is taken; if none is
    // visible, the pointer stays null and the assertion below reports it.
    for (LeistungenScreen* candidate : scaffold->findChildren<LeistungenScreen*>()) {
        if (candidate->isVisible())
            screen = candidate;
    }
    ASSERT_NE(screen, nullptr) << "the catalogue, not a placeholder, is the route's page";
    EXPECT_EQ(screen->tabsKey(), u"leistungen-tabs-2"_s) << "physiotherapy and service blocks";
    LeistungenTabPage* treatments = screen->page(LeistungenCategory::treatments);
    ASSERT_NE(treatments, nullptr);
    // Matches the three seeded treatments; the service block has a tab of its own.
    EXPECT_EQ(treatments->treatments()->shownTreatments().size(), 3u);
    LeistungenTabPage* blocks = screen->page(LeistungenCategory::serviceBlocks);
    ASSERT_NE(blocks, nullptr);
    const CatalogueTable* blockTable = blocks->blocks()->table();
    ASSERT_EQ(blockTable->model()->rowCount(), 1);
    const QList<TableBodyColumn> cells = blockTable->body()->cellsAt(blockTable->model()->index(0));
    // Column 1 lists the block's items in the order they were inserted, and column 2 holds their
    // sum.
    EXPECT_EQ(cells.value(1).text, u"Erstanamnese, Nadelung"_s);
    EXPECT_EQ(cells.value(2).text, u"43,00 €"_s);

    const QImage picture = world.root.window()->grab().toImage();
    EXPECT_TRUE(lumrik::test::saveAudited(picture, world.root.window(), lumrik::test::programScreenshotPath(u"leistungen.png"_s)));

    // Narrowing the running window must switch the layout of the page already open: the screen
    // pointer found above is used again and no new navigation takes place.
    world.root.resize(600, 900);
    world.settle();
    EXPECT_TRUE(lumrik::test::runUntil([&] { return !scaffold->body()->switcher()->isAnimating(); }));
    EXPECT_TRUE(screen->page(LeistungenCategory::treatments)->showsPortrait());
    const QImage portrait = world.root.window()->grab().toImage();
    EXPECT_TRUE(lumrik::test::saveAudited(portrait, world.root.window(), lumrik::test::programScreenshotPath(u"leistungen_portrait.png"_s)));
}
