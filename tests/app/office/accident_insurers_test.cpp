// The accident insurers page's view model and dialog rules against the embedded backend: the live list in
// name order, the search, saving and deleting with their toasts, and the catalogue, both as the backend's
// own function adds it and with scripted answers of that function.

#include <gtest/gtest.h>

#include "app/ui/office/screens/accident_insurers/accident_insurer_dialog.h"
#include "app/ui/office/screens/accident_insurers/accident_insurers_screen.h"
#include "app/ui/office/screens/accident_insurers/accident_insurers_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// The arguments are taken by value and so live in the coroutine frame across the await. A
// coroutine lambda would keep its captures in the lambda object instead, which may be gone on
// resuming; that is why the lambdas in InsurersWorld merely forward to these free functions. The
// client is a plain pointer and must outlive the task.
QCoro::Task<Row> insurerRpc(BackendClient* client, QString name, Row params)
{
    co_return co_await client->rpc(std::move(name), std::move(params));
}

QCoro::Task<std::optional<AccidentInsurer>> insurerAdd(UniversalEntityService* entities, AccidentInsurer insurer)
{
    co_return co_await entities->add(std::move(insurer));
}

QCoro::Task<bool> insurerUpdate(UniversalEntityService* entities, AccidentInsurer insurer)
{
    co_return co_await entities->update(std::move(insurer));
}

// The entity type has to be spelled out, since a bare id gives the compiler nothing to deduce it
// from.
QCoro::Task<bool> insurerRemove(UniversalEntityService* entities, qint64 id)
{
    co_return co_await entities->remove<AccidentInsurer>(id);
}

// The practice id answers after a moment, as the practice service's read of the mirror does.
QCoro::Task<qint64> insurerOffice(FakeScheduler* scheduler, qint64 office)
{
    // The wait is on the fake clock, so whoever awaits the id stays suspended until the test lets
    // time run.
    co_await scheduler->delay(std::chrono::milliseconds(100));
    co_return office;
}

// The view model over practice A's live insurers, its writes and its database functions on the embedded
// backend, with the realtime channel open as in the program.
struct InsurersWorld {
    // Declared first, so it is built before and destroyed after the view model, whose dependencies
    // hold plain pointers into it.
    sync_test::SyncWorld world;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<AccidentInsurersViewModel> vm;

    // Connects the view model to the live list, the three writes, the practice id and the database
    // functions. The lambdas copy the pointers they need and don't capture this.
    InsurersWorld()
    {
        UniversalEntityService* entities = &world.entities;
        BackendClient* client = world.client.get();
        const qint64 office = world.officeA;
        // Observing gives the view model a live list, so rows reach it through the mirror and not
        // as the result of its own writes.
        AccidentInsurersViewModel::Dependencies d{.insurers = entities->observe<AccidentInsurer>()};
        d.add = [entities](AccidentInsurer insurer) { return insurerAdd(entities, std::move(insurer)); };
        d.update = [entities](AccidentInsurer insurer) { return insurerUpdate(entities, std::move(insurer)); };
        d.remove = [entities](qint64 id) { return insurerRemove(entities, id); };
        FakeScheduler* scheduler = &world.scheduler;
        d.getOfficeId = [scheduler, office] { return insurerOffice(scheduler, office); };
        d.rpc = [client](QString name, Row params) { return insurerRpc(client, std::move(name), std::move(params)); };
        d.toasts = toasts;
        vm = std::make_shared<AccidentInsurersViewModel>(std::move(d));
        // The subscription starts once the view model is listening, and the settle after it lets
        // the channel open before a test writes.
        world.entities.startSubscription<AccidentInsurer>();
        settle();
    }
    ~InsurersWorld()
    {
        // The order matters: the view model is disposed, then released, and the events still
        // queued are drained while the world they may refer to exists.
        vm->dispose();
        vm.reset();
        lumrik::test::drainEvents();
    }

    // Lets the realtime changes and the mirror's coalesced writes through (a second of fake time).
    void settle()
    {
        // The realtime changes go first because they cause the mirror writes that the following
        // second of fake time lets through.
        world.backend.settleRealtime();
        world.run(pause(&world.scheduler));
    }
    static QCoro::Task<void> pause(FakeScheduler* scheduler)
    {
        co_await scheduler->delay(std::chrono::seconds(1));
    }
    // Runs the task to its end and then settles, so checks after it can look at the backend's rows
    // and at the live list alike.
    void run(QCoro::Task<void> task)
    {
        world.run(std::move(task));
        settle();
    }

    // Takes a JSON array of rows and puts practice A's id on each, overwriting one given by the
    // caller. The returned rows are as stored, including the id that deleting needs.
    std::vector<Row> seedInsurers(Row rows)
    {
        for (Row& row : rows)
            row["office_id"] = world.officeA;
        std::vector<Row> stored = world.seed(u"accident_insurer"_s, std::move(rows));
        // The seeded rows reach the mirror as a load would bring them.
        world.run(world.entities.initialLoadFromRemote<AccidentInsurer>());
        settle();
        return stored;
    }

    // Names in the order the page would list them, after the search and the sorting.
    QStringList shownNames() const
    {
        QStringList names;
        for (const AccidentInsurer& insurer : vm->filtered())
            names << insurer.name;
        return names;
    }

    // Reads the backend's table and not the view model, so a test can tell a write that was stored
    // from one that merely shows in the list.
    std::vector<Row> liveRows()
    {
        std::vector<Row> live;
        // A row whose deleted field is null or false counts as live; just true takes it out.
        for (const Row& row : world.rowsOf(u"accident_insurer"_s)) {
            if (row["office_id"] == world.officeA && row["deleted"] != true)
                live.push_back(row);
        }
        return live;
    }
};

// Leaves the id at its default, so saving the result creates a row; a test that wants the update
// path sets an id itself.
AccidentInsurer insurerNamed(const QString& name)
{
    AccidentInsurer insurer;
    insurer.name = name;
    return insurer;
}

} // namespace

TEST(AccidentInsurers, ListsByLowerCasedNameAndSearchesNameCityAndIk)
{
    InsurersWorld w;
    // The spellings tell the sort orders apart: comparing the raw names would give ABB, Abd, abc
    // because capitals come before small letters, while the lower-cased names give ABB, abc, Abd.
    w.seedInsurers(Row::array({
        Row{{"name", "abc"}, {"city", "Mainz"}, {"ik", "120391234"}},
        Row{{"name", "Abd"}, {"city", "HEIDELBERG"}},
        Row{{"name", "ABB"}, {"ik", "ABX77"}},
    }));
    EXPECT_EQ(w.shownNames(), (QStringList{u"ABB"_s, u"abc"_s, u"Abd"_s})) << "code-unit order of the lower-cased names";

    struct Case {
        const char* name;
        QString query;
        QStringList want;
    };
    // Name and city are compared without regard to case, the IK as stored. "0391" is found inside
    // 120391234, but "abx" misses ABX77 because the query is lower-cased and the IK is not.
    const Case cases[] = {
        {"blank query", u""_s, {u"ABB"_s, u"abc"_s, u"Abd"_s}},
        {"only blanks", u"   "_s, {u"ABB"_s, u"abc"_s, u"Abd"_s}},
        {"lower case finds a name in capitals", u"abb"_s, {u"ABB"_s}},
        {"lower case finds a city in capitals", u"heidel"_s, {u"Abd"_s}},
        {"query in capitals", u"MAINZ"_s, {u"abc"_s}},
        {"part of an IK", u"0391"_s, {u"abc"_s}},
        {"an IK is compared as stored, not lower-cased", u"abx"_s, {}},
        {"surrounding blanks", u"  mai "_s, {u"abc"_s}},
        {"no match", u"köln"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set through the field's controller, the way typed text arrives. The state keeps the
        // query with its blanks, for example "  mai ", and the search alone ignores them.
        w.vm->searchController()->setText(c.query);
        EXPECT_EQ(w.vm->state().query, c.query) << "the search field sets the query";
        EXPECT_EQ(w.shownNames(), c.want);
    }
}

TEST(AccidentInsurers, SavesNewAndChangedInsurersAndIgnoresABlankName)
{
    InsurersWorld w;
    // Blanks as name: no write, no toast.
    w.run(w.vm->save(insurerNamed(u"   "_s)));
    EXPECT_TRUE(w.toasts->shown.empty());
    EXPECT_TRUE(w.liveRows().empty());

    // Without an existing insurer the dialog's texts make a new one. Blanks around a text are cut,
    // so " 120000001 " becomes 120000001, and a text of nothing but blanks becomes absent.
    AccidentInsurer fresh = AccidentInsurerDialog::edited(
        std::nullopt, {.name = u"  BG Test  "_s, .ik = u" 120000001 "_s, .zip = u"55124"_s, .city = u"Mainz"_s, .email = u" "_s});
    w.run(w.vm->save(fresh));
    ASSERT_EQ(w.liveRows().size(), 1u);
    const Row stored = w.liveRows().front();
    EXPECT_EQ(stored["name"], "BG Test");
    EXPECT_EQ(stored["ik"], "120000001");
    EXPECT_EQ(stored["city"], "Mainz");
    EXPECT_TRUE(stored["email"].is_null()) << "a field of blanks is stored as absent";
    EXPECT_EQ(w.toasts->shown, (std::vector<QString>{u"info: Berufsgenossenschaft wurde erstellt."_s}));
    ASSERT_EQ(w.vm->state().insurers.size(), 1u) << "the live list brings the new row";

    // Clearing "Ort" of the stored insurer stores an absent city.
    const AccidentInsurer shown = w.vm->state().insurers.front();
    // The texts go from the stored insurer to the dialog and back. The zip is not touched on the
    // way and must come out as 55124 again.
    AccidentInsurerDialog::Texts texts = AccidentInsurerDialog::textsOf(shown);
    EXPECT_EQ(texts.city, u"Mainz"_s);
    texts.city = u"  "_s;
    texts.name = u"BG Test Nord"_s;
    w.run(w.vm->save(AccidentInsurerDialog::edited(shown, texts)));
    const Row changed = w.liveRows().front();
    EXPECT_EQ(changed["name"], "BG Test Nord");
    EXPECT_TRUE(changed["city"].is_null());
    EXPECT_EQ(changed["zip"], "55124");
    EXPECT_EQ(w.toasts->shown.back(), u"info: Berufsgenossenschaft wurde aktualisiert."_s);
    EXPECT_FALSE(w.vm->state().insurers.front().city.has_value());
    EXPECT_FALSE(w.vm->isSaving());
}

TEST(AccidentInsurers, DropsASecondSaveWhileOneRunsAndReportsFailedWrites)
{
    InsurersWorld w;
    // The task starts running at the call and goes on to its first wait, so the saving flag is
    // already set before the test runs it to the end.
    QCoro::Task<void> first = w.vm->save(insurerNamed(u"Erste"_s));
    EXPECT_TRUE(w.vm->isSaving());
    // Begun while the first save is suspended; it finds the flag set and returns without writing,
    // which is why a single row named Erste remains.
    QCoro::Task<void> second = w.vm->save(insurerNamed(u"Zweite"_s));
    w.run(std::move(first));
    w.run(std::move(second));
    ASSERT_EQ(w.liveRows().size(), 1u);
    EXPECT_EQ(w.liveRows().front()["name"], "Erste");

    // An insurer that is not there (any more): the update changes no row.
    AccidentInsurer gone = insurerNamed(u"Weg"_s);
    // An id makes the save an update, and no stored row has this one.
    gone.id = 987654;
    gone.officeId = w.world.officeA;
    w.run(w.vm->save(gone));
    EXPECT_EQ(w.toasts->shown.back(), u"error: Berufsgenossenschaft konnte nicht gespeichert werden."_s);
    EXPECT_FALSE(w.vm->isSaving()) << "the flag is cleared on every way out";
}

TEST(AccidentInsurers, DeletesSoftlyAndAsksWithTheName)
{
    InsurersWorld w;
    const std::vector<Row> stored = w.seedInsurers(Row::array({Row{{"name", "Unfallkasse Test"}}}));
    ASSERT_EQ(w.vm->state().insurers.size(), 1u);
    EXPECT_EQ(AccidentInsurersScreen::deleteQuestion(w.vm->state().insurers.front()),
              u"Möchtest du \"Unfallkasse Test\" wirklich aus der Liste entfernen? Rezepte behalten ihre Zuordnung nicht."_s);
    // The id comes from the seeded row, since the backend assigns it on storing.
    w.run(w.vm->deleteInsurer(stored.front()["id"].get<qint64>()));
    EXPECT_EQ(w.toasts->shown.back(), u"info: Berufsgenossenschaft wurde gelöscht."_s);
    EXPECT_TRUE(w.liveRows().empty());
    // rowsOf also returns rows marked deleted, unlike liveRows, so the two checks together show
    // that the row left the list but not the table.
    EXPECT_EQ(w.world.rowsOf(u"accident_insurer"_s).front()["deleted"], true) << "kept, marked deleted";
    EXPECT_TRUE(w.vm->state().insurers.empty());
}

TEST(AccidentInsurers, CatalogueAddsTheMissingEntriesOnceAndKeepsAnInsurerOfTheSameName)
{
    InsurersWorld w;
    // A live insurer with a catalogue name in other case and with blanks around it.
    w.seedInsurers(Row::array({Row{{"name", "  unfallkasse berlin "}, {"city", "Berlin-Lichterfelde"}}}));
    w.run(w.vm->importCatalog());
    ASSERT_FALSE(w.toasts->shown.empty());
    const QString toast = w.toasts->shown.back();
    EXPECT_TRUE(toast.startsWith(u"info: "_s) && toast.endsWith(u" Träger aus dem DGUV-Katalog ergänzt."_s)) << toast.toStdString();
    const std::vector<Row> live = w.liveRows();
    // The practice's own entry is the one live row that was there before, so the rest came from
    // the catalogue. With 31 live rows the toast would have to say 30.
    const qint64 added = qint64(live.size()) - 1;
    EXPECT_EQ(toast, u"info: %1 Träger aus dem DGUV-Katalog ergänzt."_s.arg(added));
    // A lower bound, so the catalogue may change in length without breaking the test.
    EXPECT_GT(added, 20);
    int berlin = 0;
    for (const Row& row : live) {
        // Names are compared trimmed and in lower case, which catches the seeded spelling and the
        // catalogue's alike; a duplicate would raise the count to 2.
        if (QString::fromStdString(row["name"].get<std::string>()).trimmed().toLower() == u"unfallkasse berlin"_s)
            ++berlin;
    }
    EXPECT_EQ(berlin, 1) << "the practice's own entry is kept, no second one";
    EXPECT_EQ(w.vm->state().insurers.size(), live.size()) << "the added rows arrive through the live list";

    // The second import finds each name present and adds nothing, so it reports a complete
    // catalogue and the number of live rows stays.
    w.run(w.vm->importCatalog());
    EXPECT_EQ(w.toasts->shown.back(), u"info: Der Katalog ist bereits vollständig."_s);
    EXPECT_EQ(w.liveRows().size(), live.size());
}

TEST(AccidentInsurers, CatalogueAnswersBecomeToasts)
{
    struct Case {
        const char* name;
        Row answer;
        QString want;
    };
    // Zero and null both mean that nothing was added. A number is cut to its whole part, so 2.7
    // reports 2, while a text is refused even if it reads as a number, as "12" does.
    const Case cases[] = {
        {"zero", Row(0), u"info: Der Katalog ist bereits vollständig."_s},
        {"no answer", Row(), u"info: Der Katalog ist bereits vollständig."_s},
        {"twelve", Row(12), u"info: 12 Träger aus dem DGUV-Katalog ergänzt."_s},
        {"a fraction counts whole", Row(2.7), u"info: 2 Träger aus dem DGUV-Katalog ergänzt."_s},
        {"a text", Row("12"), u"error: Katalog konnte nicht geladen werden."_s},
        {"a list", Row::array({1}), u"error: Katalog konnte nicht geladen werden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps the toasts apart, so the whole list can be compared with
        // the single expected one.
        InsurersWorld w;
        Row seen;
        const Row answer = c.answer;
        // Registered under the name the import calls, so the scripted answer is used in place of
        // the backend's own function.
        w.world.backend.registerDatabaseFunction(u"seed_accident_insurers"_s, [&seen, answer](FunctionContext&, const Row& params) {
            seen = params;
            return answer;
        });
        w.run(w.vm->importCatalog());
        // Starts out null and is filled by the scripted function, so this shows that the function
        // ran and got the practice id as its sole parameter.
        EXPECT_EQ(seen, (Row{{"p_office_id", w.world.officeA}}));
        EXPECT_EQ(w.toasts->shown, (std::vector<QString>{c.want}));
    }

    InsurersWorld failing;
    // The return type is written out because the body just throws, and the compiler would
    // otherwise deduce void.
    failing.world.backend.registerDatabaseFunction(u"seed_accident_insurers"_s, [](FunctionContext&, const Row&) -> Row {
        throw BackendError(u"kaputt"_s, u"XX000"_s);
    });
    // An error thrown by the function ends in the same toast as an unusable answer; its own text,
    // "kaputt", is not shown to the user.
    failing.run(failing.vm->importCatalog());
    EXPECT_EQ(failing.toasts->shown, (std::vector<QString>{u"error: Katalog konnte nicht geladen werden."_s}));
}
