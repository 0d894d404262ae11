// The service block editor in the running program with the demo practice and a non-medical practitioner
// on the team: "Praxis" → "Leistungen" → the service blocks tab → "Leistungsblock erstellen", two positions
// picked in the catalogue dialog, saved, listed and opened again from its row. Pictured in tests/screenshots/ of the build.

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/leistungen/leistungen_screen.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/office/service_blocks_section.h"
#include "app/ui/office/screens/office/serviceblock/service_block_editor_screen.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/office/screens/shared/service_block_catalog_dialog.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "tests/app/office/office_program_support.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;

namespace {

// Plays the whole path of a user through the running program with simulated clicks and keys, from
// the practice page to a saved block and back into it. The fixture adds the team member that makes
// service blocks available and offers two helpers, one for buttons by label and one for tabs by
// index. The test follows a fixed order, as each page exists only after the click before it, and
// it settles the program between steps so that routes, loads and layout can catch up. What was
// saved is checked in the backend, in the list and in the reopened editor.
struct BlockProgram : lumrik::test::DemoPracticeProgram {
    BlockProgram() : DemoPracticeProgram(QSize(1400, 900))
    {
        // Service blocks are offered once someone on the team works as a non-medical practitioner.
        const qint64 office = await(service->from(u"office"_s).select().single())["id"].get<qint64>();
        await(service->from(u"therapist"_s)
                  .insert(Row{{"first_name", "Hanna"}, {"last_name", "Heil"}, {"color", 2}, {"office_id", office},
                              {"roles", "heilpraktiker"}})
                  .single());
        // The team member was written directly through the service, so the program gets time to
        // take in the change before a page depending on it is opened.
        settle(30);
    }

    // Clicks the first visible and enabled button with this exact text anywhere in the window and
    // reports whether there was one. It settles before the search, so that buttons of a page just
    // opened are found, and again after the click, so that callers can look at the outcome
    // directly.
    bool pressButton(const QString& label)
    {
        settle(2);
        for (KitButton* button : root.window()->findChildren<KitButton*>()) {
            if (button->text() == label && button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                settle(20);
                return true;
            }
        }
        return false;
    }

    static bool clickTab(DetailTabBar* bar, int index)
    {
        // A lookup with indexOf gives -1 for a missing tab, so that case ends here as false and
        // fails the caller's assertion.
        if (!bar || index < 0)
            return false;
        QTabBar* tabs = bar->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        // Says only that the click was sent; callers still settle and check the page they expect.
        return true;
    }
};

} // namespace

TEST(ServiceBlockProgram, ABlockIsComposedFromTheCatalogueAndListed)
{
    BlockProgram program;
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    // The tab is looked up by its key, so the test does not depend on its position in the bar.
    ASSERT_TRUE(BlockProgram::clickTab(office->tabs()->tabBar(), office->tabKeys().indexOf(u"leistungen"_s)));
    program.settle(20);
    LeistungenScreen* services = program.shown<LeistungenScreen>();
    ASSERT_NE(services, nullptr);
    LeistungenTabPage* blocks = services->page(LeistungenCategory::serviceBlocks);
    ASSERT_NE(blocks, nullptr) << "the service blocks tab";
    // The place of the page in pages() serves as the tab index, which requires both to be in the
    // same order.
    ASSERT_TRUE(BlockProgram::clickTab(services->tabs()->tabBar(), int(services->pages().indexOf(blocks))));
    program.settle(20);

    ASSERT_TRUE(program.pressButton(u"Leistungsblock erstellen"_s));
    ServiceBlockEditorScreen* editor = program.top<ServiceBlockEditorScreen>();
    ASSERT_NE(editor, nullptr) << "the editor, not a placeholder, is the route's page";
    EXPECT_FALSE(editor->viewModel().state().isLoadingCatalog);
    // The field gets the focus before the typing, as it would from a user's click.
    editor->nameField()->lineEdit()->setFocus();
    QTest::keyClicks(editor->nameField()->lineEdit(), u"Erstbehandlung Akupunktur"_s);

    ASSERT_TRUE(program.pressButton(u"Positionen hinzufügen"_s));
    auto* dialog = program.root.window()->findChild<ServiceBlockCatalogDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_GE(dialog->shown().size(), 2);
    // The keys are copied while the dialog is open, because they are compared with the stored rows
    // long after it has closed.
    const QString firstKey = dialog->shown()[0].key();
    const QString secondKey = dialog->shown()[1].key();
    // Rows are ticked by their index in the shown list, the same list the two keys were read from.
    dialog->toggleRow(0);
    dialog->toggleRow(1);
    program.settle(5);
    program.save(u"service_block_catalog_dialog.png"_s);
    ASSERT_TRUE(program.pressButton(u"Übernehmen"_s));
    ASSERT_EQ(editor->viewModel().state().items.size(), 2u);
    EXPECT_EQ(editor->rows().size(), 2);
    program.save(u"service_block_editor.png"_s);

    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    program.settle(30);
    // The top page is no longer an editor, so the lookup gives null; the old editor pointer must
    // not be used from here on.
    EXPECT_EQ(program.top<ServiceBlockEditorScreen>(), nullptr) << "closed once saved";
    const std::vector<Row> stored = program.await(
        program.service->from(u"heilpraktiker_service_block"_s).select().eq(u"name"_s, "Erstbehandlung Akupunktur").list());
    ASSERT_EQ(stored.size(), 1u);
    const std::vector<Row> items = program.await(program.service->from(u"heilpraktiker_service_block_item"_s)
                                                     .select()
                                                     .eq(u"block_id"_s, stored[0]["id"].get<qint64>())
                                                     .list());
    ASSERT_EQ(items.size(), 2u);
    QStringList keys;
    for (const Row& item : items)
        keys << QString::fromStdString(item["type"].get<std::string>() + "|" + item["code"].get<std::string>());
    // The query asked for no order, so both lists are sorted and only the set of positions is
    // compared.
    keys.sort();
    QStringList expected{firstKey, secondKey};
    expected.sort();
    EXPECT_EQ(keys, expected);

    // Fetched again after the editor has closed, not taken from the earlier pointer.
    services = program.shown<LeistungenScreen>();
    ASSERT_NE(services, nullptr);
    const CatalogueTable* table = services->page(LeistungenCategory::serviceBlocks)->blocks()->table();
    // Exactly one row, so the practice had no service blocks before this test.
    ASSERT_EQ(table->model()->rowCount(), 1);
    program.save(u"service_block_listed.png"_s);

    // Its row opens it again with the stored positions.
    TableBody* body = table->body();
    // The row rectangle is in viewport coordinates, and Qt item views receive their mouse events
    // on the viewport, so the click goes there and not to the table itself.
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->rowRect(body->model()->index(0, 0)).center());
    program.settle(30);
    editor = program.top<ServiceBlockEditorScreen>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->frame()->title(), u"Leistungsblock bearbeiten"_s);
    // This is a newly opened editor, so its two rows come from the stored positions and not from
    // the earlier picks.
    EXPECT_EQ(editor->rows().size(), 2);
    program.save(u"service_block_editor_edit.png"_s);
}
