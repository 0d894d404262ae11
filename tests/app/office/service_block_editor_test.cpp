// The service block editor on the embedded backend: the stored positions and the catalogue it loads, the
// positions it adds and edits, the block and item rows it stores (order, prices, the new block's id) and
// its refusals and failures, including the retry after a failed positions write; the page with its rows,
// its catalogue action while loading and its save; and the catalogue dialog's code order and zero price.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_loader.h"
#include "app/ui/office/screens/office/serviceblock/service_block_editor_screen.h"
#include "app/ui/office/screens/office/serviceblock/service_block_editor_view_model.h"
#include "app/ui/office/screens/shared/service_block_catalog_dialog.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/errors/errors.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Exercises the editor's view model, its screen and the catalogue dialog against a simulated
// backend whose answers a test can fail or delay. Most tests build a BlockWorld, obtain a view
// model from make, act on it or on the screen above it, and then compare the view model's state,
// the rows read back from the backend and the recorded toasts. The world owns the stores that the
// view model works on, so it is declared first and outlives it. Toasts pile up over a test, so a
// test that saves more than once clears them between steps. Positions are identified by type and
// code together, joined as "GebüH|1".
HeilpraktikerCatalogEntry entry(const QString& type, const QString& code, qint64 minCents, qint64 maxCents)
{
    return {.type = type, .code = code, .name = u"Position "_s + code, .priceMinCents = minCents, .priceMaxCents = maxCents};
}

// The tests pick these by index. Entries 0 and 2 share the code "1" under different types, so a
// key made of the code alone would merge them. Entry 1 has a minimum other than zero and different
// from its maximum, which shows which of the two prices a new position takes.
const QList<HeilpraktikerCatalogEntry> kCatalog{entry(u"GebüH"_s, u"1"_s, 0, 2500), entry(u"GebüH"_s, u"39.13"_s, 550, 1550),
                                                entry(u"GOÄ"_s, u"1"_s, 466, 1072)};

QCoro::Task<QList<HeilpraktikerCatalogEntry>> fixedCatalog()
{
    co_return kCatalog;
}

QCoro::Task<QList<HeilpraktikerCatalogEntry>> brokenCatalog()
{
    throw FormatError(u"kaputt"_s);
    // Never reached, but it makes the function a coroutine: the exception is then kept in the task
    // and rethrown where the task is awaited, not thrown at the call itself.
    co_return {};
}

struct BlockWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();

    // Runs the office service's first load before a test can build a view model on it.
    BlockWorld() { run(office->initialLoadFromRemote()); }

    // A block of practice A with its positions, as the backend stores them, mirrored locally.
    HeilpraktikerServiceBlock seedBlock(const QString& name, std::vector<Row> items)
    {
        // The block goes in first because the backend assigns its id, and the items below need
        // that id as their block_id.
        const Row block = seed(u"heilpraktiker_service_block"_s, Row{{"name", name.toStdString()}, {"office_id", officeA}}).front();
        // The list was taken by value, so filling in the two ids changes only this copy of the
        // rows.
        for (Row& item : items) {
            item["block_id"] = block["id"];
            item["office_id"] = officeA;
            seed(u"heilpraktiker_service_block_item"_s, item);
        }
        // The rows were written straight to the backend, so both local stores have to load
        // afterwards; loading before the seeding would miss them.
        run(entities.initialLoadFromRemote<HeilpraktikerServiceBlock>());
        run(children.initialLoadFromRemote<HeilpraktikerServiceBlockItem>());
        // Built from the row the backend returned, so the block carries its assigned id, which
        // tests read as *stored.id.
        return HeilpraktikerServiceBlock::fromJson(block);
    }

    // Builds a view model for an existing block, or for a new one when given nullopt. With settle
    // left on, the loads it starts are given their events before it returns; tests that look at
    // the loading phase, or wait for it themselves, pass false.
    std::shared_ptr<ServiceBlockEditorViewModel> make(
        std::optional<HeilpraktikerServiceBlock> block,
        std::function<QCoro::Task<QList<HeilpraktikerCatalogEntry>>()> catalog = fixedCatalog, bool settle = true)
    {
        auto vm = std::make_shared<ServiceBlockEditorViewModel>(
            ServiceBlockEditorViewModel::Dependencies{.office = office,
                                                      .entities = sync_test::unowned(entities),
                                                      .children = sync_test::unowned(children),
                                                      .loadCatalog = std::move(catalog),
                                                      .toasts = toasts},
            std::move(block));
        // Enough while the backend answers without delay. With an answer delay set, the test must
        // also advance the scheduler.
        if (settle)
            lumrik::test::drainEvents();
        return vm;
    }

    std::vector<Row> blocks() { return rowsOf(u"heilpraktiker_service_block"_s); }
    // The stored positions of a block by their order.
    std::vector<Row> itemsOf(qint64 blockId)
    {
        // Reads from the backend and not from the local stores, so a save that only changed local
        // data would show up as missing rows.
        std::vector<Row> rows = run(service.from(u"heilpraktiker_service_block_item"_s).select().eq(u"block_id"_s, blockId).list());
        // Rows marked as deleted are dropped, so the counts in the tests cover the positions still
        // in use.
        std::erase_if(rows, [](const Row& row) { return row["deleted"] == true; });
        // The query asks for no order, so the rows are sorted here; tests can then use index 0 for
        // the first position.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a["sort_order"] < b["sort_order"]; });
        return rows;
    }
    // Each entry holds the level and the text, as in "error: …", so one comparison covers the
    // kind, the wording, the number and the order of the toasts.
    QStringList shown() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
};

QStringList keysOf(const std::vector<ServiceBlockItemDraft>& items)
{
    QStringList keys;
    for (const ServiceBlockItemDraft& item : items)
        keys << item.key();
    return keys;
}

// Leaves out block_id and office_id, which seedBlock fills in once the block exists. The order is
// given explicitly because loading is expected to follow it.
Row itemRow(const char* type, const char* code, qint64 price, qint64 sortOrder, bool analog = false)
{
    return Row{{"type", type}, {"code", code}, {"name", std::string("Position ") + code}, {"price_cents", price},
               {"is_analog", analog}, {"sort_order", sortOrder}};
}

} // namespace

TEST(ServiceBlockEditorViewModel, LoadsTheStoredPositionsAndTheCatalogue)
{
    BlockWorld world;
    const HeilpraktikerServiceBlock block =
        world.seedBlock(u"Akupunktur"_s, {itemRow("GebüH", "1", 2000, 0), itemRow("GOÄ", "1", 900, 1, true)});

    // The real catalogue over the backend.
    auto vm = world.make(block, [&world] { return HeilpraktikerCatalogLoader::load(*world.client); }, false);
    // Checked before any waiting: the name comes from the block that was passed in and does not
    // depend on the two loads.
    EXPECT_EQ(vm->nameController->text(), u"Akupunktur"_s);
    // The catalogue and the positions are separate loads and may finish in either order, so the
    // wait needs both conditions.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return !vm->state().isLoadingCatalog && vm->state().items.size() == 2; }));
    EXPECT_EQ(vm->state().catalog, HeilpraktikerCatalogLoader::builtIn());
    ASSERT_EQ(vm->state().items.size(), 2u);
    // Both positions have the code "1"; only the type in the key keeps them apart.
    EXPECT_EQ(keysOf(vm->state().items), (QStringList{u"GebüH|1"_s, u"GOÄ|1"_s}));
    // A loaded draft keeps the id of its stored row, while one added from the catalogue has none
    // until it is saved.
    EXPECT_TRUE(vm->state().items[0].id.has_value());
    EXPECT_EQ(vm->state().items[0].priceCents, 2000);
    EXPECT_TRUE(vm->state().items[1].isAnalog);
    vm->dispose();

    // A new block reads no positions; a failing catalogue leaves it empty and the action usable.
    world.log.clear();
    auto fresh = world.make(std::nullopt, brokenCatalog);
    EXPECT_TRUE(fresh->state().items.empty());
    EXPECT_TRUE(fresh->state().catalog.isEmpty());
    EXPECT_FALSE(fresh->state().isLoadingCatalog);
    // The log was cleared just before, so this line can only come from the new view model, and the
    // failure is logged once.
    EXPECT_EQ(world.linesStartingWith(u"❌ loadCatalog failed: "_s).size(), 1);
    fresh->dispose();
}

TEST(ServiceBlockEditorViewModel, AddsEachCatalogueKeyOnceAndEditsRowsByIndex)
{
    BlockWorld world;
    auto vm = world.make(std::nullopt);
    // The same entry twice within one call must give one position, so the duplicate check has to
    // see what the call itself has already added.
    vm->addCatalogEntries({kCatalog[1], kCatalog[1]});
    // Entry 1 is already present and keeps its place; entries 0 and 2 are appended behind it. The
    // result is 39.13, then GebüH 1, then GOÄ 1, not the order of the catalogue.
    vm->addCatalogEntries({kCatalog[0], kCatalog[1], kCatalog[2]});
    ASSERT_EQ(keysOf(vm->state().items), (QStringList{u"GebüH|39.13"_s, u"GebüH|1"_s, u"GOÄ|1"_s}));
    const ServiceBlockItemDraft& added = vm->state().items[0];
    EXPECT_FALSE(added.id.has_value());
    EXPECT_EQ(added.name, u"Position 39.13"_s);
    // Entry 1 ranges from 550 to 1550 cents, so 1550 can only be its upper limit.
    EXPECT_EQ(added.priceCents, 1550) << "the maximum price";
    EXPECT_FALSE(added.isAnalog);

    // A copy, not a reference, so that it still holds the old list when it is compared after the
    // calls below.
    const std::vector<ServiceBlockItemDraft> before = vm->state().items;
    // With three positions the valid indexes are 0 to 2, so these are the nearest values on either
    // side.
    for (const int outside : {-1, 3}) {
        vm->removeItem(outside);
        vm->updateItemAnalog(outside, true);
        vm->updateItemPrice(outside, 1);
    }
    EXPECT_EQ(vm->state().items, before) << "indexes outside the list change nothing";

    vm->updateItemAnalog(2, true);
    vm->updateItemPrice(2, 777);
    EXPECT_TRUE(vm->state().items[2].isAnalog);
    EXPECT_EQ(vm->state().items[2].priceCents, 777);
    // The two edits replace only the switch and the price; the position keeps its identity.
    EXPECT_EQ(vm->state().items[2].code, u"1"_s);
    // Removing index 1 moves GOÄ 1 from index 2 to index 1.
    vm->removeItem(1);
    EXPECT_EQ(keysOf(vm->state().items), (QStringList{u"GebüH|39.13"_s, u"GOÄ|1"_s}));
    vm->dispose();
}

TEST(ServiceBlockEditorViewModel, StoresTheBlockThenItsPositionsInOrder)
{
    // A new block with one position: the block first, then one item with the new id and order 0.
    BlockWorld world;
    auto vm = world.make(std::nullopt);
    // The surrounding spaces must be gone from both the toast and the stored name.
    vm->nameController->setText(u"  Erstbehandlung  "_s);
    vm->addCatalogEntries({kCatalog[0]});
    // The position was added with its maximum of 2500, so a stored 0 shows that an explicit zero
    // is kept and not replaced by the catalogue price.
    vm->updateItemPrice(0, 0);
    ASSERT_TRUE(world.run(vm->saveBlock()));
    EXPECT_EQ(world.shown(), QStringList{u"info: Leistungsblock „Erstbehandlung“ gespeichert."_s});
    ASSERT_EQ(world.blocks().size(), 1u);
    const Row block = world.blocks().front();
    EXPECT_EQ(block["name"], "Erstbehandlung");
    EXPECT_EQ(block["office_id"], world.officeA);
    // The view model takes over the stored block after the save. A later save relies on its id to
    // update that block instead of inserting another.
    ASSERT_TRUE(vm->state().block.has_value());
    EXPECT_EQ(vm->state().block->id, block["id"].get<qint64>());
    EXPECT_FALSE(vm->state().isSaving);
    const std::vector<Row> items = world.itemsOf(block["id"].get<qint64>());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["sort_order"], 0);
    EXPECT_EQ(items[0]["type"], "GebüH");
    EXPECT_EQ(items[0]["code"], "1");
    EXPECT_EQ(items[0]["price_cents"], 0) << "an emptied price is 0";
    EXPECT_EQ(items[0]["office_id"], world.officeA);
    vm->dispose();

    // An edited block: renamed, the middle of three removed, the rest stored as 0 and 1.
    const HeilpraktikerServiceBlock stored = world.seedBlock(
        u"Akupunktur"_s, {itemRow("GebüH", "1", 2000, 0), itemRow("GebüH", "39.13", 1200, 1), itemRow("GOÄ", "1", 900, 2)});
    auto edit = world.make(stored);
    ASSERT_EQ(edit->state().items.size(), 3u);
    edit->nameController->setText(u"Akupunktur lang"_s);
    edit->removeItem(1);
    // After the removal index 1 is the GOÄ position, formerly index 2, and it is this one that
    // must come back with is_analog set.
    edit->updateItemAnalog(1, true);
    world.toasts->shown.clear();
    ASSERT_TRUE(world.run(edit->saveBlock()));
    // The world already holds the block saved in the first half, so two is the expected total; an
    // insert in place of the update would give three.
    EXPECT_EQ(world.blocks().size(), 2u) << "updated, not added";
    const std::vector<Row> kept = world.itemsOf(*stored.id);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["code"], "1");
    EXPECT_EQ(kept[0]["type"], "GebüH");
    EXPECT_EQ(kept[0]["sort_order"], 0);
    EXPECT_EQ(kept[1]["type"], "GOÄ");
    // It was seeded with order 2 and is stored as 1: the save numbers the positions by their place
    // in the list and leaves no gap after a removal.
    EXPECT_EQ(kept[1]["sort_order"], 1);
    EXPECT_EQ(kept[1]["is_analog"], true);
    EXPECT_EQ(world.run(world.service.from(u"heilpraktiker_service_block"_s).select().eq(u"id"_s, *stored.id).single())["name"],
              "Akupunktur lang");
    edit->dispose();
}

TEST(ServiceBlockEditorViewModel, RefusesAndReportsFailures)
{
    struct Case {
        const char* name;
        QString typed;
        bool withPosition;
        QString toast;
    };
    // Each case breaks one rule and meets the other, so the toast shows which check refused the
    // save.
    const std::vector<Case> refusals = {
        {"blank name", u"   "_s, true, u"error: Bitte einen Namen für den Block eingeben."_s},
        {"no position", u"Block"_s, false, u"error: Bitte mindestens eine Position ergänzen."_s},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        // A world of its own for each case, so the toasts and blocks start out empty.
        BlockWorld world;
        auto vm = world.make(std::nullopt);
        vm->nameController->setText(c.typed);
        if (c.withPosition)
            vm->addCatalogEntries({kCatalog[0]});
        EXPECT_FALSE(world.run(vm->saveBlock()));
        EXPECT_EQ(world.shown(), QStringList{c.toast});
        EXPECT_TRUE(world.blocks().empty());
        EXPECT_FALSE(vm->state().isSaving);
        vm->dispose();
    }

    // From here one view model goes through three saves, each starting from what the previous one
    // left behind.
    BlockWorld world;
    auto vm = world.make(std::nullopt);
    vm->nameController->setText(u"Schröpfen"_s);
    vm->addCatalogEntries({kCatalog[0], kCatalog[2]});

    // The block insert fails: nothing stored, the block stays new.
    world.controls.failNext(1, BackendError(u"offline"_s),
                            RequestMatch{RequestKind::Table, u"heilpraktiker_service_block"_s, u"insert"_s});
    // The planned failure matches only an insert into the block table and applies once, so the
    // next save gets through.
    EXPECT_FALSE(world.run(vm->saveBlock()));
    EXPECT_EQ(world.shown(), QStringList{u"error: Leistungsblock konnte nicht gespeichert werden."_s});
    EXPECT_FALSE(vm->state().block.has_value());
    EXPECT_FALSE(vm->state().isSaving);
    EXPECT_TRUE(world.blocks().empty());

    // The positions write fails: the stored block is kept, and the retry updates it.
    world.toasts->shown.clear();
    // The positions are written by a database function, not by a table request. Failing that
    // function lets the block insert before it succeed, which leaves a block without positions.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::DatabaseFunction, u"replace_child_rows"_s});
    EXPECT_FALSE(world.run(vm->saveBlock()));
    EXPECT_EQ(world.shown(), QStringList{u"error: Positionen konnten nicht gespeichert werden."_s});
    // Must be set although the save reported failure: without the stored block in the state, the
    // retry would insert a second one.
    ASSERT_TRUE(vm->state().block.has_value());
    ASSERT_EQ(world.blocks().size(), 1u);
    const qint64 id = world.blocks().front()["id"].get<qint64>();
    EXPECT_EQ(vm->state().block->id, id);
    EXPECT_TRUE(world.itemsOf(id).empty());

    world.toasts->shown.clear();
    // Keeps the first save waiting for its answer, so the second call really overlaps with it.
    world.controls.setAnswerDelay(std::chrono::milliseconds(100));
    // A QCoro task starts running when it is called, so isSaving is already set on the next line,
    // before anything is awaited.
    QCoro::Task<bool> retry = vm->saveBlock();
    EXPECT_TRUE(vm->state().isSaving);
    EXPECT_FALSE(world.run(vm->saveBlock())) << "a second save while one runs does nothing";
    EXPECT_TRUE(world.run(std::move(retry)));
    world.controls.setAnswerDelay({});
    // Two calls but one toast: the refused second call reports nothing.
    EXPECT_EQ(world.shown(), QStringList{u"info: Leistungsblock „Schröpfen“ gespeichert."_s});
    EXPECT_EQ(world.blocks().size(), 1u) << "no second block";
    // Both positions survived the failed attempt in the view model and are written now.
    EXPECT_EQ(world.itemsOf(id).size(), 2u);
    vm->dispose();
}

TEST(ServiceBlockEditorScreen, TagsTitlesAndFeeFrames)
{
    HeilpraktikerServiceBlock stored;
    stored.id = 12;
    stored.name = u"Akupunktur"_s;
    HeilpraktikerServiceBlock unsaved;
    struct Case {
        const char* name;
        std::optional<HeilpraktikerServiceBlock> block;
        QString tag;
        QString title;
    };
    // The title depends on whether a block was given, the tag on whether that block has an id. The
    // third case separates the two: it has a block but no id, so it reads as an edit with the tag
    // of a new block.
    const std::vector<Case> cases = {
        {"new", std::nullopt, u"service_block_null"_s, u"Leistungsblock erstellen"_s},
        {"stored", stored, u"service_block_12"_s, u"Leistungsblock bearbeiten"_s},
        {"given without id", unsaved, u"service_block_null"_s, u"Leistungsblock bearbeiten"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ServiceBlockEditorScreen::heroTagFor(c.block), c.tag);
        EXPECT_EQ(ServiceBlockEditorScreen::titleFor(c.block), c.title);
    }
    // 550 and 1550 cents become euros with a decimal comma, 5,50 and 15,50.
    EXPECT_EQ(ServiceBlockEditorScreen::feeFrame(kCatalog[1]), u"5,50 € – 15,50 €"_s);
    EXPECT_EQ(ServiceBlockEditorScreen::feeFrame(std::nullopt), u"–"_s);
}

namespace {

// Finds a button of the bottom bar by its exact text and skips hidden ones. It returns null when
// none matches, so callers assert the result before clicking.
KitButton* barButton(ServiceBlockEditorScreen* screen, const QString& label)
{
    for (KitButton* button : screen->frame()->bottomBar()->findChildren<KitButton*>()) {
        if (button->text() == label && button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

TEST(ServiceBlockEditorScreen, PicksPositionsEditsTheRowsAndSaves)
{
    BlockWorld world;
    // The code 99.9 is not in the catalogue, so this row has no fee frame to show and cannot clash
    // with the entries picked later.
    const HeilpraktikerServiceBlock block = world.seedBlock(u"Akupunktur"_s, {itemRow("GebüH", "99.9", 1800, 0)});
    KitWindow window(1400, 900);
    // Set before the view model is built, so that its catalogue request is still open when the
    // page first appears.
    world.controls.setAnswerDelay(std::chrono::milliseconds(50));
    auto vm = world.make(block, [&world] { return HeilpraktikerCatalogLoader::load(*world.client); }, false);
    auto* screen = window.add(new ServiceBlockEditorScreen(vm));
    int closed = 0;
    screen->setClose([&closed] { ++closed; });
    QSet<QString> offeredKeys;
    // Stands in for the dialog: it records the keys of the positions already in the block and at
    // once returns the first and last catalogue entries.
    screen->setPickEntries([&offeredKeys](QWidget*, QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existing)
                               -> QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>> {
        offeredKeys = existing;
        co_return QList<HeilpraktikerCatalogEntry>{catalog.front(), catalog.back()};
    });
    window.show();
    EXPECT_EQ(screen->frame()->title(), u"Leistungsblock bearbeiten"_s);
    EXPECT_EQ(screen->frame()->options().subtitle, u"Akupunktur"_s);
    EXPECT_EQ(screen->nameField()->options().label, u"Name (z. B. Erstbehandlung Akupunktur)"_s);

    // While the catalogue loads, the action says so and cannot be used.
    KitButton* loading = barButton(screen, u"Lade Katalog…"_s);
    ASSERT_NE(loading, nullptr);
    loading->click();
    EXPECT_TRUE(offeredKeys.isEmpty());
    // The delayed answers come on virtual time.
    for (int step = 0; step < 50 && vm->state().isLoadingCatalog; ++step) {
        lumrik::test::drainEvents();
        world.scheduler.advance(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(vm->state().isLoadingCatalog);
    // With the delay off, the remaining events are worked through and the layout settles, so the
    // rows exist before they are read.
    world.controls.setAnswerDelay({});
    lumrik::test::drainEvents();
    KitWindow::settle();
    ASSERT_EQ(screen->rows().size(), 1);
    EXPECT_EQ(screen->codeLabel(0)->text(), u"GebüH 99.9"_s);
    EXPECT_EQ(screen->feeFrameLabel(0)->text(), u"–"_s) << "a code the catalogue lacks";
    EXPECT_EQ(screen->priceField(0)->field()->lineEdit()->text(), u"18,00"_s);

    KitButton* add = barButton(screen, u"Positionen hinzufügen"_s);
    ASSERT_NE(add, nullptr);
    add->click();
    KitWindow::settle();
    EXPECT_EQ(offeredKeys, QSet<QString>{u"GebüH|99.9"_s});
    ASSERT_EQ(screen->rows().size(), 3);
    const HeilpraktikerCatalogEntry first = HeilpraktikerCatalogLoader::builtIn().front();
    // Picked entries go behind the existing row, so the first one is row 1.
    EXPECT_EQ(screen->codeLabel(1)->text(), first.type + u" "_s + first.code);
    EXPECT_EQ(screen->feeFrameLabel(1)->text(), ServiceBlockEditorScreen::feeFrame(first));
    EXPECT_EQ(screen->priceField(1)->objectName(), u"price_"_s + first.key());
    EXPECT_EQ(screen->tableHeader()->shownTitles().size(), 6);
    EXPECT_FALSE(screen->emptyText()->isVisible());

    // Typed prices reach the position (letters never), an emptied field is 0; the switch and the
    // remove action edit their row.
    QLineEdit* price = screen->priceField(1)->field()->lineEdit();
    price->selectAll();
    QTest::keyClicks(price, u"3x2,5"_s);
    // The letter is dropped and "32,5" remains, which is 32,50 euros or 3250 cents.
    EXPECT_EQ(vm->state().items[1].priceCents, 3250);
    QLineEdit* emptied = screen->priceField(0)->field()->lineEdit();
    emptied->selectAll();
    QTest::keyClick(emptied, Qt::Key_Backspace);
    EXPECT_EQ(vm->state().items[0].priceCents, 0);
    QTest::mouseClick(screen->analogSwitch(2), Qt::LeftButton);
    EXPECT_TRUE(vm->state().items[2].isAnalog);
    // Removes the seeded 99.9 row. The two picked rows move up, so the price typed into row 1 is
    // expected in row 0 below.
    auto* remove = static_cast<ButtonIcon*>(screen->removeButton(0));
    remove->button()->click();
    KitWindow::settle();
    ASSERT_EQ(screen->rows().size(), 2);
    EXPECT_EQ(screen->priceField(0)->field()->lineEdit()->text(), u"32,50"_s);

    // Called directly and not through the button, because the returned task can be run to its end
    // before the checks.
    world.run(screen->handleSave());
    EXPECT_EQ(closed, 1);
    const std::vector<Row> items = world.itemsOf(*block.id);
    ASSERT_EQ(items.size(), 2u);
    // The order and both edits reach the backend: the typed price on the first row, the switch on
    // the second.
    EXPECT_EQ(items[0]["price_cents"], 3250);
    EXPECT_EQ(items[1]["is_analog"], true);
}

TEST(ServiceBlockEditorScreen, ANewBlockStartsEmpty)
{
    BlockWorld world;
    KitWindow window(1400, 900);
    auto vm = world.make(std::nullopt);
    auto* screen = window.add(new ServiceBlockEditorScreen(vm));
    window.show();
    EXPECT_EQ(screen->frame()->title(), u"Leistungsblock erstellen"_s);
    EXPECT_TRUE(screen->emptyText()->isVisible());
    // Without positions the hint takes the place of the table, so the header is hidden too.
    EXPECT_FALSE(screen->tableHeader()->isVisible());
    EXPECT_TRUE(screen->rows().isEmpty());
    int closed = 0;
    screen->setClose([&closed] { ++closed; });
    world.run(screen->handleSave());
    EXPECT_EQ(closed, 0) << "refused: no name";
    EXPECT_EQ(world.shown(), QStringList{u"error: Bitte einen Namen für den Block eingeben."_s});
}

TEST(ServiceBlockCatalogDialog, OrdersCodesNumericallyAndShowsAZeroMaximum)
{
    struct Case {
        QString lower;
        QString higher;
    };
    // Codes compare part by part as numbers: 9 comes before 10, though as text it would come
    // after, and 1 comes before 1.2. A code that is not a number comes before the numbers.
    const Case cases[] = {{u"1"_s, u"1.2"_s}, {u"1.2"_s, u"2"_s}, {u"9"_s, u"10"_s}, {u"39.12"_s, u"39.13"_s}, {u"x"_s, u"1"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower.toStdString() + " < " + c.higher.toStdString());
        EXPECT_LT(ServiceBlockCatalogDialog::compareCode(c.lower, c.higher), 0);
        // The swapped call must give the opposite sign, otherwise a sort using this comparison
        // would have no consistent order.
        EXPECT_GT(ServiceBlockCatalogDialog::compareCode(c.higher, c.lower), 0);
    }

    // The code is a JSON number and both prices are absent. Reading it must give the text "5" and
    // a maximum of 0, which the dialog shows as 0,00 € and does not leave out.
    const HeilpraktikerCatalogEntry free = HeilpraktikerCatalogEntry::fromJson(Row{{"type", "GOÄ"}, {"code", 5}, {"name", "Untersuchung"}});
    ServiceBlockCatalogDialog dialog({free}, {});
    ASSERT_EQ(dialog.model()->rows().size(), 1);
    EXPECT_EQ(dialog.model()->rows()[0].title, u"GOÄ 5 – Untersuchung"_s);
    EXPECT_EQ(dialog.model()->rows()[0].subtitle, u"Höchstsatz 0,00 €"_s);
    dialog.setQuery(u"zzz"_s);
    EXPECT_TRUE(dialog.shown().isEmpty());
    // Nothing was ticked, so the result is empty as well.
    EXPECT_TRUE(dialog.result().isEmpty());
}
