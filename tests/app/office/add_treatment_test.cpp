// The treatment editor on the embedded backend: what its controllers and state start from, the room
// setting, the name check of new treatments, the stored row (prices, kept columns, the backend's id) and
// the failures; the page with its fields, its form check and its tags and titles.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "app/ui/office/screens/office/addtreatment/add_or_update_treatment_screen.h"
#include "app/ui/office/screens/office/addtreatment/add_treatment_view_model.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Fixture of the view model and screen tests. It adds to SyncWorld an office service and a toast
// recorder, and hands both to each view model built by make(). Tests put rows in through
// seedTreatment(), drive the view model with run(), then read the stored rows, the recorded
// requests or the toasts. The world has to outlive the view models, since they work on its
// entities member.
struct AddTreatmentWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();

    explicit AddTreatmentWorld(bool roomManagement = false)
    {
        // The setting is written before the initial load below, because the office service reads
        // the practice in that load. With the order reversed it would start from the old value.
        if (roomManagement)
            run(service.from(u"office"_s).update(Row{{"room_management_enabled", true}}).eq(u"id"_s, officeA).execute());
        run(office->initialLoadFromRemote());
    }

    // A treatment of practice A as the backend stores it, mirrored locally.
    Treatment seedTreatment(Row row)
    {
        // The practice is set whatever the caller passed, while without_therapist is only filled
        // in when absent, so a test can seed it as true.
        row["office_id"] = officeA;
        if (!row.contains("without_therapist"))
            row["without_therapist"] = false;
        // The row is moved into seed(), so the result below is built from what the backend
        // returned. That copy also carries the id which tests read through *mt.id or *kg.id.
        const std::vector<Row> stored = seed(u"treatment"_s, std::move(row));
        // Without this load the new row would exist on the backend only, and a check against local
        // treatments could not find it.
        run(entities.initialLoadFromRemote<Treatment>());
        return Treatment::fromJson(stored.front());
    }

    // Builds the view model as a route would: an optional treatment to edit and an optional
    // therapy type. The view model's constructor takes these two the other way round, type first.
    std::shared_ptr<AddTreatmentViewModel> make(std::optional<Treatment> treatment, std::optional<QString> therapyType)
    {
        auto vm = std::make_shared<AddTreatmentViewModel>(
            AddTreatmentViewModel::Dependencies{.office = office, .entities = sync_test::unowned(entities), .toasts = toasts},
            std::move(therapyType), std::move(treatment));
        // Lets work queued during construction run, so tests start from a settled state.
        lumrik::test::drainEvents();
        return vm;
    }

    std::vector<Row> treatmentRows() { return rowsOf(u"treatment"_s); }
    // Returns a copy of the first row with exactly this name, or nullopt. Case and blanks count
    // here, so a lookup of the trimmed name also shows that the name was trimmed before it was
    // stored.
    std::optional<Row> treatmentNamed(const QString& name)
    {
        for (const Row& row : treatmentRows()) {
            if (row["name"] == name.toStdString())
                return row;
        }
        return std::nullopt;
    }
    // Counts the recorded requests on the treatment table that used one method. A count of 0 shows
    // that nothing was sent, which is stronger than finding no changed row.
    int writes(TableMethod method)
    {
        int count = 0;
        for (const TableRequest& request : requestsTo(u"treatment"_s))
            count += request.method == method ? 1 : 0;
        return count;
    }
    // Copies the recorded toasts into a QStringList so they compare directly with an expected
    // list. Each entry starts with its kind, as in "info: …" or "error: …", and comparing the
    // whole list also catches an extra toast.
    QStringList shown() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
};

// Fills the two fields that saving needs. With both set, a refused save must have another reason.
void typeNameAndDuration(AddTreatmentViewModel& vm, const QString& name, const QString& duration)
{
    vm.nameController->setText(name);
    vm.durationController->setText(duration);
}

} // namespace

TEST(AddTreatmentViewModel, StartsFromTheTreatmentOrTheRoute)
{
    AddTreatmentWorld world;
    // This treatment has both flags set and a price of 0 next to a BG price of 3150 cents. The
    // first must show as an empty field, the second as "31,50".
    const Treatment kg = world.seedTreatment(Row{{"name", "Krankengymnastik"}, {"short_name", "KG"}, {"duration", 20},
                                                 {"duration_private", 25}, {"price_cents", 0}, {"bg_price_cents", 3150},
                                                 {"without_therapist", true}, {"initial_consultation", true},
                                                 {"therapy_type", "physiotherapie"}});
    const Treatment training = world.seedTreatment(Row{{"name", "Gerätetraining"}, {"duration", 60}, {"price_cents", 4190},
                                                       {"self_pay_price_cents", 3950}, {"therapy_type", "sporttherapie"}});
    struct Case {
        const char* name;
        std::optional<Treatment> treatment;
        std::optional<QString> route;
        QString type;
        // One value stands for both withoutTherapist and initialConsultation. That works because
        // the first treatment sets both and the second sets neither.
        bool flags;
        QStringList texts; // name, short name, duration, private duration, price, BG price, self-payer price
    };
    // A type on the treatment wins over the route: the third case passes "sporttherapie" but
    // expects "physiotherapie" from the stored row. With neither given, the type is
    // "physiotherapie".
    const std::vector<Case> cases = {
        {"new, no type", std::nullopt, std::nullopt, u"physiotherapie"_s, false, {"", "", "", "", "", "", ""}},
        {"new sport therapy", std::nullopt, u"sporttherapie"_s, u"sporttherapie"_s, false, {"", "", "", "", "", "", ""}},
        {"price 0 starts empty", kg, u"sporttherapie"_s, u"physiotherapie"_s, true,
         {"Krankengymnastik", "KG", "20", "25", "", "31,50", ""}},
        {"type from the treatment", training, std::nullopt, u"sporttherapie"_s, false,
         {"Gerätetraining", "", "60", "", "41,90", "", "39,50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = world.make(c.treatment, c.route);
        EXPECT_EQ(vm->state().therapyType, c.type);
        EXPECT_EQ(vm->state().withoutTherapist, c.flags);
        EXPECT_EQ(vm->state().initialConsultation, c.flags);
        // Holds for loaded treatments too, although their name and duration are already filled.
        EXPECT_FALSE(vm->state().isValid);
        const QStringList texts{vm->nameController->text(), vm->shortNameController->text(),
                                vm->durationController->text(), vm->durationPrivateController->text(),
                                vm->priceController->text(), vm->bgPriceController->text(),
                                vm->selfPayPriceController->text()};
        // Compared as one list in the order given at the texts member, so a value that lands in
        // the wrong controller fails as well.
        EXPECT_EQ(texts, c.texts);
        vm->dispose();
    }
}

TEST(AddTreatmentViewModel, ReadsTheRoomSettingOfThePractice)
{
    for (const bool rooms : {false, true}) {
        SCOPED_TRACE(rooms);
        AddTreatmentWorld world(rooms);
        auto vm = world.make(std::nullopt, std::nullopt);
        // The setting may arrive after construction, so the test waits for it instead of reading
        // it once.
        EXPECT_TRUE(lumrik::test::runUntil([&] { return vm->state().roomManagementEnabled == rooms; }));
        // When false is expected, the wait above can succeed at once on the starting value.
        // Draining the events and checking again catches a value that changes late.
        lumrik::test::drainEvents();
        EXPECT_EQ(vm->state().roomManagementEnabled, rooms);
    }
}

TEST(AddTreatmentViewModel, NewNamesMustBeFreeWithinTheirTherapyType)
{
    struct Case {
        const char* name;
        // True edits the seeded "MT" instead of creating a treatment. The name check applies to
        // new treatments only, so this case may take a name already in use.
        bool editMt;
        QString typed;
        std::optional<QString> type;
        bool saved;
        QString toast;
    };
    // In the first case "  KG " equals the stored "kg" once blanks and case are ignored, so it is
    // refused. In the second the missing type means "physiotherapie", so the sport therapy of the
    // same name does not clash.
    const std::vector<Case> cases = {
        {"same name, other case and blanks", false, u"  KG "_s, u"physiotherapie"_s, false,
         u"error: Eine Behandlung mit diesem Namen existiert bereits."_s},
        {"same name as a sport therapy", false, u"Gerätetraining"_s, std::nullopt, true,
         u"info: Behandlung Gerätetraining erfolgreich erstellt"_s},
        {"the name of a deleted treatment", false, u"Fango"_s, u"physiotherapie"_s, true,
         u"info: Behandlung Fango erfolgreich erstellt"_s},
        {"renaming to another one's name", true, u"kg"_s, std::nullopt, true,
         u"info: Behandlung kg erfolgreich aktualisiert"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddTreatmentWorld world;
        world.seedTreatment(Row{{"name", "kg"}, {"duration", 20}, {"therapy_type", "physiotherapie"}});
        world.seedTreatment(Row{{"name", "Gerätetraining"}, {"duration", 60}, {"therapy_type", "sporttherapie"}});
        // Marked as deleted, so its name must be free again for a new treatment.
        world.seedTreatment(Row{{"name", "Fango"}, {"duration", 20}, {"deleted", true}});
        const Treatment mt = world.seedTreatment(Row{{"name", "MT"}, {"duration", 30}});
        // Counted after seeding, so any difference later comes from the save alone.
        const std::size_t before = world.treatmentRows().size();
        auto vm = world.make(c.editMt ? std::optional<Treatment>(mt) : std::nullopt, c.type);
        typeNameAndDuration(*vm, c.typed, u"20"_s);
        EXPECT_EQ(world.run(vm->saveTreatment()), c.saved);
        EXPECT_EQ(world.shown(), QStringList{c.toast});
        EXPECT_FALSE(vm->isSaving());
        // Only a saved new treatment adds a row. A refused one and an edited one leave the count
        // as it was.
        EXPECT_EQ(world.treatmentRows().size(), before + (c.saved && !c.editMt ? 1 : 0));
        if (c.editMt) {
            // Read by id, because after the renaming two rows are called "kg" and treatmentNamed()
            // would return whichever comes first.
            EXPECT_EQ(world.run(world.service.from(u"treatment"_s).select().eq(u"id"_s, *mt.id).single())["name"], "kg");
        }
        vm->dispose();
    }
}

TEST(AddTreatmentViewModel, NewTreatmentGetsTheBackendsIdAndItsPrices)
{
    AddTreatmentWorld world;
    // Blanks and capitals in the route's type are deliberate: the row must hold "sporttherapie".
    auto vm = world.make(std::nullopt, u" SportTherapie "_s);
    typeNameAndDuration(*vm, u" Lymphdrainage "_s, u"45"_s);
    vm->shortNameController->setText(u" MLD "_s);
    // One decimal is enough: "30,5" means 30.50 and is stored as 3050 cents, not 305.
    vm->selfPayPriceController->setText(u"30,5"_s);
    // Only blanks count as no price, so the column becomes null. The private price is never typed
    // here and becomes 0 instead, so the two empty prices are stored differently.
    vm->bgPriceController->setText(u"  "_s);
    vm->updateInitialConsultation(true);
    vm->updateWithoutTherapist(true);
    // An assertion that stops the test, since the checks below read the stored row.
    ASSERT_TRUE(world.run(vm->saveTreatment()));
    EXPECT_EQ(world.shown(), QStringList{u"info: Behandlung Lymphdrainage erfolgreich erstellt"_s});

    const std::optional<Row> row = world.treatmentNamed(u"Lymphdrainage"_s);
    ASSERT_TRUE(row.has_value());
    EXPECT_GT((*row)["id"].get<qint64>(), 0) << "the backend's id, not 0";
    // Looks through the whole table, so a second row written under id 0 beside the real one would
    // be noticed.
    for (const Row& other : world.treatmentRows())
        EXPECT_NE(other["id"], 0);
    // The key must be absent from the insert's body altogether; a null or 0 under "id" would fail
    // too.
    for (const TableRequest& request : world.requestsTo(u"treatment"_s)) {
        if (request.method == TableMethod::Insert) {
            EXPECT_FALSE(request.body.contains("id")) << "a new row is sent without an id";
        }
    }
    EXPECT_EQ((*row)["short_name"], "MLD");
    EXPECT_EQ((*row)["duration"], 45);
    EXPECT_TRUE((*row)["duration_private"].is_null());
    EXPECT_EQ((*row)["price_cents"], 0) << "an empty private price is 0";
    EXPECT_TRUE((*row)["bg_price_cents"].is_null()) << "an empty BG price is none";
    EXPECT_EQ((*row)["self_pay_price_cents"], 3050);
    EXPECT_EQ((*row)["therapy_type"], "sporttherapie");
    EXPECT_EQ((*row)["initial_consultation"], true);
    EXPECT_EQ((*row)["without_therapist"], true);
    EXPECT_EQ((*row)["office_id"], world.officeA);
    EXPECT_EQ((*row)["deleted"], false);
    vm->dispose();
}

TEST(AddTreatmentViewModel, EditingKeepsWhatThePageDoesNotShow)
{
    // No room management: "Nur Raum" is hidden, its stored value is written back as loaded.
    AddTreatmentWorld world;
    // Holds values this test never types, such as duration_private and position_number. A save
    // that rebuilt the row from the typed fields alone would lose them.
    const Treatment kg = world.seedTreatment(Row{{"name", "KG"}, {"duration", 20}, {"duration_private", 25},
                                                 {"price_cents", 2500}, {"bg_price_cents", 3150},
                                                 {"position_number", "X0501"}, {"without_therapist", true}});
    auto vm = world.make(kg, u"physiotherapie"_s);
    // The precondition of the test: only with the setting off does the without_therapist value
    // have to survive without being shown.
    EXPECT_FALSE(vm->state().roomManagementEnabled);
    vm->priceController->setText(u"41,90"_s);
    // Emptying a filled field is a change, not a missing value: the stored 3150 must become null.
    vm->bgPriceController->setText(QString());
    ASSERT_TRUE(world.run(vm->saveTreatment()));
    EXPECT_EQ(world.shown(), QStringList{u"info: Behandlung KG erfolgreich aktualisiert"_s});
    const Row row = world.run(world.service.from(u"treatment"_s).select().eq(u"id"_s, *kg.id).single());
    EXPECT_EQ(row["price_cents"], 4190);
    EXPECT_TRUE(row["bg_price_cents"].is_null());
    EXPECT_EQ(row["duration_private"], 25);
    EXPECT_EQ(row["position_number"], "X0501");
    EXPECT_EQ(row["without_therapist"], true);
    // The edit must reach the existing row. An insert would leave the old row unchanged and add a
    // second one.
    EXPECT_EQ(world.writes(TableMethod::Insert), 0);
    vm->dispose();
}

TEST(AddTreatmentViewModel, RefusesAndReportsFailures)
{
    AddTreatmentWorld world;
    auto vm = world.make(std::nullopt, std::nullopt);

    // Name or duration missing: only the log line.
    for (const auto& [name, duration] : {std::pair{u""_s, u"20"_s}, std::pair{u"KG"_s, u""_s}}) {
        // Both fields are overwritten in each round, so exactly one of them is empty each time.
        typeNameAndDuration(*vm, name, duration);
        // Cleared per round; otherwise the second round could pass on the line logged by the
        // first.
        world.log.clear();
        EXPECT_FALSE(world.run(vm->saveTreatment()));
        EXPECT_TRUE(world.log.contains(u"Form not valid – name or duration missing"_s));
    }
    EXPECT_TRUE(world.shown().isEmpty());
    EXPECT_EQ(world.writes(TableMethod::Insert), 0);

    // The backend refuses the insert: the failure toast, the fields as typed, and a retry stores it.
    typeNameAndDuration(*vm, u"KG"_s, u"20"_s);
    // Fails one request only, and only an insert into the treatment table. Other requests still
    // work, and so does the next insert.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"treatment"_s, u"insert"_s});
    EXPECT_FALSE(world.run(vm->saveTreatment()));
    EXPECT_EQ(world.shown(), QStringList{u"error: Behandlung KG konnte nicht gespeichert werden."_s});
    EXPECT_FALSE(vm->isSaving());
    EXPECT_EQ(vm->nameController->text(), u"KG"_s);
    EXPECT_FALSE(world.treatmentNamed(u"KG"_s).has_value());

    // A second save while one runs does nothing.
    world.toasts->shown.clear();
    vm->nameController->setText(u"MT"_s);
    // The delay keeps the first save waiting for its answer long enough for the second call to
    // meet it.
    world.controls.setAnswerDelay(std::chrono::milliseconds(100));
    // A QCoro task starts running when it is called and returns at its first suspension. The
    // saving flag is therefore already set on the next line, before anything awaits the task.
    QCoro::Task<bool> first = vm->saveTreatment();
    EXPECT_TRUE(vm->isSaving());
    // Returns false while the first save is still open, and adds no toast: the list below holds a
    // single entry.
    EXPECT_FALSE(world.run(vm->saveTreatment()));
    EXPECT_TRUE(world.run(std::move(first)));
    // Reset only after the first save has finished, so later requests are answered without delay
    // again.
    world.controls.setAnswerDelay({});
    EXPECT_EQ(world.shown(), QStringList{u"info: Behandlung MT erfolgreich erstellt"_s});
    vm->dispose();

    // An edited treatment that is gone on the backend: no row changed.
    Treatment gone = world.seedTreatment(Row{{"name", "KMT"}, {"duration", 30}});
    // Points the edit at an id with no row. An update that matches nothing may not raise an error
    // by itself, yet it must count as a failed save.
    gone.id = *gone.id + 1000;
    auto edit = world.make(gone, std::nullopt);
    world.toasts->shown.clear();
    EXPECT_FALSE(world.run(edit->saveTreatment()));
    EXPECT_EQ(world.shown(), QStringList{u"error: Behandlung KMT konnte nicht gespeichert werden."_s});
    edit->dispose();
}

TEST(AddOrUpdateTreatmentScreen, TagsAndTitles)
{
    Treatment kg;
    kg.id = 17;
    kg.name = u"KG"_s;
    // A treatment object that was never stored, so it has no id. It separates the two rules below:
    // the tag depends on the id, the title on whether a treatment was passed.
    Treatment unsaved;
    struct Case {
        const char* name;
        std::optional<Treatment> treatment;
        std::optional<QString> type;
        QString tag;
        QString title;
    };
    // An id wins over the route's type, so 17 gives "treatment_17" even with "sporttherapie".
    // Without an id the tag ends in "null" and the type picks its prefix.
    const std::vector<Case> cases = {
        {"new sport therapy", std::nullopt, u"sporttherapie"_s, u"sport_treatment_null"_s, u"Sporttherapie erstellen"_s},
        {"new treatment", std::nullopt, u"physiotherapie"_s, u"treatment_null"_s, u"Behandlung erstellen"_s},
        {"no type", std::nullopt, std::nullopt, u"treatment_null"_s, u"Behandlung erstellen"_s},
        {"edited", kg, u"sporttherapie"_s, u"treatment_17"_s, u"Behandlung bearbeiten"_s},
        {"a treatment without id", unsaved, u"sporttherapie"_s, u"sport_treatment_null"_s, u"Behandlung bearbeiten"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddOrUpdateTreatmentScreen::heroTagFor(c.treatment, c.type), c.tag);
        // The title is derived from the initial state, which is computed without a view model, so
        // this test needs no backend.
        EXPECT_EQ(AddOrUpdateTreatmentScreen::titleFor(AddTreatmentViewModel::initialState(c.treatment, c.type)), c.title);
    }
}

TEST(AddOrUpdateTreatmentScreen, ChecksTheFormThenSavesAndCloses)
{
    AddTreatmentWorld world;
    KitWindow window(1400, 900);
    auto vm = world.make(std::nullopt, u"sporttherapie"_s);
    auto* screen = window.add(new AddOrUpdateTreatmentScreen(vm, u"sport_treatment_null"_s));
    // A counter rather than a flag, so that closing twice would fail as well.
    int closed = 0;
    screen->setClose([&closed] { ++closed; });
    window.show();
    EXPECT_EQ(screen->frame()->title(), u"Sporttherapie erstellen"_s);
    // The examples in the labels depend on the therapy type; a physiotherapy treatment gets
    // "Krankengymnastik" here instead.
    EXPECT_EQ(screen->nameField()->options().label, u"Name (z. B. Gerätetraining)"_s);
    EXPECT_EQ(screen->shortNameField()->options().label, u"Kurzname (z. B. KGG)"_s);
    EXPECT_FALSE(screen->withoutTherapistRow()->isVisible()) << "no room management";
    EXPECT_TRUE(screen->initialConsultationSwitch()->isVisible());

    // Incomplete: the messages, nothing written.
    world.run(screen->handleSave());
    EXPECT_EQ(screen->nameField()->message(), u"Name ist ein Pflichtfeld"_s);
    EXPECT_EQ(screen->durationField()->message(), u"Dauer ist ein Pflichtfeld"_s);
    EXPECT_EQ(world.writes(TableMethod::Insert), 0);
    EXPECT_EQ(closed, 0);

    // Typed as a user: letters do not reach the duration and the prices.
    QTest::keyClicks(screen->nameField()->lineEdit(), u"Zirkeltraining"_s);
    QTest::keyClicks(screen->durationField()->lineEdit(), u"6x0"_s);
    // The letter and the blank are dropped and the comma stays: "4a1,9 0" becomes "41,90", which
    // is stored as 4190 cents below.
    QTest::keyClicks(screen->priceField()->lineEdit(), u"4a1,9 0"_s);
    KitWindow::settle();
    EXPECT_EQ(vm->durationController->text(), u"60"_s);
    EXPECT_EQ(vm->priceController->text(), u"41,90"_s);
    EXPECT_FALSE(screen->nameField()->message().has_value()) << "checked again while typing";
    QTest::mouseClick(screen->initialConsultationSwitch(), Qt::LeftButton);
    EXPECT_TRUE(vm->state().initialConsultation);

    world.run(screen->handleSave());
    EXPECT_EQ(closed, 1);
    const std::optional<Row> row = world.treatmentNamed(u"Zirkeltraining"_s);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ((*row)["price_cents"], 4190);
    EXPECT_EQ((*row)["therapy_type"], "sporttherapie");
    EXPECT_EQ((*row)["initial_consultation"], true);
}

TEST(AddOrUpdateTreatmentScreen, RoomManagementShowsNurRaum)
{
    // The room setting has to be on before the page exists, hence the constructor argument.
    AddTreatmentWorld world(true);
    const Treatment kg = world.seedTreatment(Row{{"name", "Krankengymnastik"}, {"duration", 20}, {"without_therapist", true}});
    KitWindow window(1400, 900);
    auto vm = world.make(kg, u"physiotherapie"_s);
    auto* screen = window.add(new AddOrUpdateTreatmentScreen(vm, AddOrUpdateTreatmentScreen::heroTagFor(kg, u"physiotherapie"_s)));
    window.show();
    // The row appears once the view model has read the setting, which can be after the page is
    // first shown.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return screen->withoutTherapistRow()->isVisible(); }));
    EXPECT_EQ(screen->frame()->title(), u"Behandlung bearbeiten"_s);
    EXPECT_EQ(screen->frame()->options().subtitle, u"Krankengymnastik"_s);
    EXPECT_EQ(screen->nameField()->options().label, u"Name (z. B. Krankengymnastik)"_s);
    // Starts from the stored true, so a single click must turn it off in the state.
    EXPECT_TRUE(screen->withoutTherapistSwitch()->value());
    QTest::mouseClick(screen->withoutTherapistSwitch(), Qt::LeftButton);
    EXPECT_FALSE(vm->state().withoutTherapist);
}
