// The anamnesis form editor: its editing rules without widgets (collected fields, sections, ids, moves,
// the save checks, the import texts) and its save on the embedded backend (new and edited forms, the
// default type taken from another form, failed writes).

#include <gtest/gtest.h>

#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_model.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_view_model.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/office_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using Type = AnamnesisFieldType;

namespace {

// The id is built from the untrimmed label, so " Alter " gives "id_ Alter ". That makes it visible
// in a stored form that trimming changes the label but leaves the id alone. Drafts with the same
// label also share an id.
AnamnesisFieldDraft draft(const QString& label, Type type = Type::text, const QString& group = {},
                          bool required = false, const QString& options = {})
{
    return {.id = u"id_"_s + label, .label = label, .type = type, .required = required, .options = options, .group = group};
}

// Puts the draft alone into a model and encodes what collectFields returns, so each case compares
// the exact text a form would store. A draft that collectFields drops leaves an empty list, which
// encodes as "[]".
QString fieldsJson(const AnamnesisFieldDraft& d)
{
    AnamnesisFormEditorModel model;
    model.drafts = {d};
    return AnamnesisFormField::encode(model.collectFields());
}

} // namespace

TEST(AnamnesisFormEditorModel, CollectsTheFieldsAsStored)
{
    struct Case {
        const char* name;
        AnamnesisFieldDraft draft;
        QString stored; // "" when left out
    };
    // The comparison is on text, so the key order counts: id, label, type, required, then options
    // and group only when they have content. Option text is split by line, each line trimmed and
    // blank lines dropped: "  A\n\nB " becomes ["A","B"].
    const Case cases[] = {
        {"options only for select", draft(u"Sport"_s, Type::select, {}, false, u"  A\n\nB "_s),
         uR"([{"id":"id_Sport","label":"Sport","type":"select","required":false,"options":["A","B"]}])"_s},
        {"and multiselect", draft(u"Wo"_s, Type::multiselect, {}, true, u"Knie\nHüfte"_s),
         uR"([{"id":"id_Wo","label":"Wo","type":"multiselect","required":true,"options":["Knie","Hüfte"]}])"_s},
        {"options text kept in the draft, not stored for text", draft(u"Beruf"_s, Type::text, {}, false, u"A\nB"_s),
         uR"([{"id":"id_Beruf","label":"Beruf","type":"text","required":false}])"_s},
        {"info never required", draft(u"Hinweis"_s, Type::info, {}, true),
         uR"([{"id":"id_Hinweis","label":"Hinweis","type":"info","required":false}])"_s},
        {"label and group trimmed", draft(u" Alter "_s, Type::number, u" Allgemein "_s, true),
         uR"([{"id":"id_ Alter ","label":"Alter","type":"number","required":true,"group":"Allgemein"}])"_s},
        {"blank group left out", draft(u"Datum"_s, Type::date, u"   "_s),
         uR"([{"id":"id_Datum","label":"Datum","type":"date","required":false}])"_s},
        {"blank label left out", draft(u"  "_s, Type::yesno), u"[]"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fieldsJson(c.draft), c.stored);
    }

    // Switching select → text → select shows the typed options again.
    AnamnesisFormEditorModel model;
    // The draft keeps the options as raw text, one per line, and previewFieldFor turns them into a
    // list only for a type that has options. A change of type must therefore leave draft.options
    // untouched, or the last check would find an empty list.
    model.drafts = {draft(u"Sport"_s, Type::select, {}, false, u"A\nB"_s)};
    model.drafts[0].type = Type::text;
    EXPECT_TRUE(AnamnesisFormEditorModel::previewFieldFor(model.drafts[0]).options.isEmpty());
    model.drafts[0].type = Type::select;
    EXPECT_EQ(AnamnesisFormEditorModel::previewFieldFor(model.drafts[0]).options, QStringList({u"A"_s, u"B"_s}));
}

TEST(AnamnesisFormEditorModel, SectionsFollowAdjacentGroups)
{
    // indexes holds one run of draft positions per section, and titles holds the section titles in
    // the same order.
    struct Case {
        const char* name;
        QStringList groups;
        QStringList titles;
        QList<QList<int>> indexes;
    };
    // A section ends as soon as the trimmed group differs from the one before, and a later equal
    // name opens a new one. X, X, "", X gives the runs {0,1}, {2}, {3}, while " Y" and "Y " stay
    // together because they trim to the same name. The empty group is titled "Fragen".
    const Case cases[] = {
        {"none", {}, {}, {}},
        {"equal names apart are two sections", {u"X"_s, u"X"_s, u""_s, u"X"_s}, {u"X"_s, u"Fragen"_s, u"X"_s},
         {{0, 1}, {2}, {3}}},
        {"blanks count as the same empty group", {u" "_s, u""_s, u" Y"_s, u"Y "_s}, {u"Fragen"_s, u"Y"_s}, {{0, 1}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnamnesisFormEditorModel model;
        // All drafts get the same label and id, so only the group and the position can separate
        // them into sections.
        for (const QString& group : c.groups)
            model.drafts.append(draft(u"F"_s, Type::text, group));
        const QList<QList<int>> indexes = model.groupDraftIndexes();
        EXPECT_EQ(indexes, c.indexes);
        // The first draft of a run can speak for the whole run because its members have equal
        // trimmed groups. front() relies on groupDraftIndexes not returning an empty run.
        QStringList titles;
        for (const QList<int>& run : indexes)
            titles << AnamnesisFormEditorModel::groupTitle(model.drafts[run.front()]);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(AnamnesisFormEditorModel, StartAddMoveRemoveAndImport)
{
    // The ids expected below contain exactly this microsecond value. The test does not advance the
    // clock, so ids differ only by their count suffix.
    FakeClock clock(1'700'000'000'123'456);

    // A new form: complaints on, no fields; an existing one: its values and one draft per field.
    const AnamnesisFormEditorModel fresh = AnamnesisFormEditorModel::start(std::nullopt);
    EXPECT_TRUE(fresh.showComplaints);
    EXPECT_TRUE(fresh.drafts.isEmpty());
    // Without a name the head shows the general title "Anamnesebogen"; a form with a name shows
    // that name, as checked for "Rücken" below.
    EXPECT_EQ(fresh.headTitle(), u"Anamnesebogen"_s);
    AnamnesisForm form;
    form.id = 4;
    form.name = u"Rücken"_s;
    form.showComplaints = false;
    form.defaultForType = u"sporttherapie"_s;
    form.fields = uR"([{"id":"a","label":"Sport","type":"select","required":true,"options":["Ja","Nein"],"group":"G"}])"_s;
    AnamnesisFormEditorModel model = AnamnesisFormEditorModel::start(form);
    EXPECT_EQ(model.headTitle(), u"Rücken"_s);
    EXPECT_FALSE(model.showComplaints);
    EXPECT_EQ(model.defaultType, std::optional<QString>(u"sporttherapie"_s));
    ASSERT_EQ(model.drafts.size(), 1);
    // The stored option list is joined with line breaks for editing, the reverse of what
    // collectFields does: ["Ja","Nein"] becomes "Ja\nNein".
    EXPECT_EQ(model.drafts[0], (AnamnesisFieldDraft{u"a"_s, u"Sport"_s, Type::select, true, u"Ja\nNein"_s, u"G"_s}));
    // A fields text that is not JSON must not stop the editor from starting; the form opens with
    // no drafts.
    form.fields = u"kein JSON"_s;
    EXPECT_TRUE(AnamnesisFormEditorModel::start(form).drafts.isEmpty());

    // A new field: "f" + microseconds + "_" + count, type text, the last field's group.
    model.addField(clock);
    ASSERT_EQ(model.drafts.size(), 2);
    // One draft existed when the field was added, so the suffix is 1. The label starts empty,
    // which would block a save until it is filled in, and "G" is copied from the draft before it.
    EXPECT_EQ(model.drafts[1], (AnamnesisFieldDraft{u"f1700000000123456_1"_s, {}, Type::text, false, {}, u"G"_s}));
    model.drafts[1].label = u"Zweite"_s;

    // Moves outside the list do nothing.
    model.move(0, -1);
    model.move(1, +1);
    EXPECT_EQ(model.drafts[0].label, u"Sport"_s);
    // The second argument is an offset and not a target position: -1 takes the field at index 1
    // one place up, in front of "Sport".
    model.move(1, -1);
    EXPECT_EQ(model.drafts[0].label, u"Zweite"_s);
    // With one draft left, the count used for new ids drops back to 1, which the id checks below
    // build on.
    model.removeField(0);
    ASSERT_EQ(model.drafts.size(), 1);
    EXPECT_EQ(model.drafts[0].label, u"Sport"_s);

    // Imported ids follow the count; the skipped texts become the notes.
    EXPECT_EQ(model.newFieldId(clock, 0), u"f1700000000123456_1"_s);
    EXPECT_EQ(model.newFieldId(clock, 2), u"f1700000000123456_3"_s);
    AnamnesisFormField imported;
    imported.id = model.newFieldId(clock, 0);
    imported.label = u"Allergien"_s;
    imported.type = Type::textarea;
    model.appendImported({imported}, {u"Name"_s, u"Geburtsdatum"_s});
    EXPECT_EQ(model.drafts.back().id, u"f1700000000123456_1"_s);
    // appendImported keeps the imported field's own empty group, whereas addField would have
    // copied "G" from the last draft.
    EXPECT_EQ(model.drafts.back().group, QString());
    EXPECT_EQ(model.importNotes, QStringList({u"Name"_s, u"Geburtsdatum"_s}));

    // Zero and one have sentences of their own, and the singular spells out "Ein"; 7 checks the
    // wording that inserts the number.
    const std::pair<int, QString> texts[] = {{0, u"Keine neuen Felder übernommen."_s},
                                             {1, u"Ein Feld übernommen."_s},
                                             {7, u"7 Felder übernommen."_s}};
    for (const auto& [count, text] : texts)
        EXPECT_EQ(AnamnesisFormEditorModel::importedText(count), text);
}

TEST(AnamnesisFormEditorModel, SaveChecksInOrder)
{
    using Problem = AnamnesisFormEditorModel::SaveProblem;
    struct Case {
        const char* name;
        QString formName;
        QList<AnamnesisFieldDraft> drafts;
        Problem want;
    };
    // The first case breaks the name rule and the label rule at once, and the name wins. The
    // second has a proper question next to the blank label, so only the label can be refused. Info
    // texts do not count as questions, which is why a form made up of them is treated like one
    // without fields.
    const Case cases[] = {
        {"blank name first", u"  "_s, {draft(u""_s)}, Problem::noName},
        {"a blank label", u"Bogen"_s, {draft(u"Frage"_s), draft(u" "_s)}, Problem::blankLabel},
        {"only info texts", u"Bogen"_s, {draft(u"Hinweis"_s, Type::info)}, Problem::noQuestion},
        {"no fields", u"Bogen"_s, {}, Problem::noQuestion},
        {"one question", u"Bogen"_s, {draft(u"Hinweis"_s, Type::info), draft(u"Frage"_s, Type::yesno)}, Problem::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnamnesisFormEditorModel model;
        model.name = c.formName;
        model.drafts = c.drafts;
        EXPECT_EQ(model.saveProblem(), c.want);
    }
    EXPECT_EQ(AnamnesisFormEditorModel::saveProblemText(Problem::noQuestion), u"Bitte mindestens eine Frage erstellen."_s);
}

namespace {

// Joins the embedded backend with the services the editor's view model needs. asked collects the
// texts of the replace question and answer is the reply given to it, so a test can play the user
// without a dialog.
struct EditorWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    QStringList asked;
    bool answer = false;

    EditorWorld() { run(office->initialLoadFromRemote()); }

    // Writes the row on the backend and then loads the forms, so that entities knows it without a
    // save through the editor. The returned form is read from the stored row and not from the
    // arguments, so it has the stored values.
    AnamnesisForm seedForm(const QString& name, std::optional<QString> defaultType)
    {
        Row row{{"office_id", officeA}, {"name", name.toStdString()}, {"fields", "[]"}, {"show_complaints", true}};
        // Both branches are made a Row so that a missing default is written as an explicit JSON
        // null.
        row["default_for_type"] = defaultType ? Row(defaultType->toStdString()) : Row(nullptr);
        const std::vector<Row> stored = seed(u"anamnesis_form"_s, std::move(row));
        run(entities.initialLoadFromRemote<AnamnesisForm>());
        return AnamnesisForm::fromJson(stored.front());
    }

    std::shared_ptr<AnamnesisFormEditorViewModel> make(std::optional<AnamnesisForm> form)
    {
        // The clock pointer, the unowned entities and the captured this all point into this world,
        // so the view model must not be used after the world is gone. askReplace reads answer only
        // when it is called, so a test may change the reply between two saves of the same view
        // model.
        AnamnesisFormEditorViewModel::Dependencies d{
            .office = office,
            .entities = sync_test::unowned(entities),
            .toasts = toasts,
            .clock = &clock,
            .askReplace = [this](QWidget*, QString message) -> QCoro::Task<bool> {
                asked << message;
                co_return answer;
            }};
        return std::make_shared<AnamnesisFormEditorViewModel>(std::move(d), std::move(form));
    }

    // Reads the backend's rows and not the view model's state, so it proves what was really
    // written. The name must match exactly, so a form saved with blanks around its name would not
    // be found. The first match is returned, and none when no row has the name.
    std::optional<AnamnesisForm> storedNamed(const QString& name)
    {
        for (const Row& row : rowsOf(u"anamnesis_form"_s)) {
            if (row["name"] == name.toStdString())
                return AnamnesisForm::fromJson(row);
        }
        return std::nullopt;
    }
    // Keeps only inserts and updates, in the order of the requests, so loading does not show up.
    // An empty list means the form table got neither.
    QStringList methods()
    {
        QStringList found;
        for (const TableRequest& request : requestsTo(u"anamnesis_form"_s)) {
            if (request.method == TableMethod::Insert)
                found << u"insert"_s;
            else if (request.method == TableMethod::Update)
                found << u"update"_s;
        }
        return found;
    }
    QStringList shown() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
};

// Expects a form without fields: addField then creates index 0, which setLabel names. The new
// field has type text and so counts as a question, which lets the save checks pass.
void fill(AnamnesisFormEditorViewModel& vm, const QString& name)
{
    vm.setName(name);
    vm.addField();
    vm.setLabel(0, u"Beschwerden seit"_s);
}

} // namespace

TEST(AnamnesisFormEditorViewModel, SavesNewAndEditedForms)
{
    EditorWorld world;
    auto vm = world.make(std::nullopt);

    // The checks refuse with their own kind of toast and write nothing.
    EXPECT_FALSE(world.run(vm->save()));
    // Each step cures only the problem just reported, so the next save fails at the next check.
    // The field added here has no label yet; once labelled it becomes an info text, which is no
    // question.
    vm->addField();
    vm->setName(u"Rücken"_s);
    EXPECT_FALSE(world.run(vm->save()));
    vm->setLabel(0, u"Hinweis"_s);
    vm->setType(0, Type::info);
    EXPECT_FALSE(world.run(vm->save()));
    // The missing name is reported as "blocked", the two field problems as "error".
    EXPECT_EQ(world.shown(), QStringList({u"blocked: Bitte einen Namen eingeben."_s,
                                          u"error: Bitte jedem Feld eine Bezeichnung geben."_s,
                                          u"error: Bitte mindestens eine Frage erstellen."_s}));
    EXPECT_TRUE(world.methods().isEmpty());

    // A question and a trimmed name: stored with the practice and the clock's time.
    world.toasts->shown.clear();
    // The info text stays at index 0, so the question gets index 1, and the stored form must have
    // two fields.
    vm->addField();
    vm->setLabel(1, u"Sport"_s);
    vm->setType(1, Type::select);
    vm->setOptions(1, u"Ja\nNein"_s);
    vm->setName(u" Rücken "_s);
    vm->setShowComplaints(false);
    EXPECT_TRUE(world.run(vm->save()));
    EXPECT_EQ(world.shown(), QStringList{u"info: Anamnesebogen gespeichert."_s});
    std::optional<AnamnesisForm> stored = world.storedNamed(u"Rücken"_s);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->officeId, world.officeA);
    EXPECT_FALSE(stored->showComplaints);
    EXPECT_FALSE(stored->defaultForType.has_value());
    EXPECT_EQ(stored->fieldList().size(), 2);
    EXPECT_EQ(stored->fieldList()[1].options, QStringList({u"Ja"_s, u"Nein"_s}));
    vm->dispose();

    // Saving an unchanged form still writes the update time.
    world.clock.advanceMicros(5'000'000);
    auto edit = world.make(stored);
    world.toasts->shown.clear();
    EXPECT_TRUE(world.run(edit->save()));
    const std::optional<AnamnesisForm> again = world.storedNamed(u"Rücken"_s);
    ASSERT_TRUE(again.has_value());
    // The same id shows that saving an opened form updates its row, and the equal fields show that
    // decoding into drafts and encoding again changes nothing.
    EXPECT_EQ(again->id, stored->id);
    EXPECT_GT(again->updatedAt.microsecondsSinceEpoch(), stored->updatedAt.microsecondsSinceEpoch());
    EXPECT_EQ(again->fields, stored->fields);

    // A failed write: the failure toast, the page's values kept.
    world.toasts->shown.clear();
    edit->setName(u"Knie"_s);
    // The failure is limited to one table request on anamnesis_form, so it meets the write of this
    // save and no request to another target.
    world.controls.failNext(1, BackendError(u"offline"_s), {.kind = RequestKind::Table, .target = u"anamnesis_form"_s});
    EXPECT_FALSE(world.run(edit->save()));
    EXPECT_EQ(world.shown(), QStringList{u"error: Bogen konnte nicht gespeichert werden."_s});
    EXPECT_EQ(edit->state().name, u"Knie"_s);
    // The busy state has to end after a failed write as well as after a good one.
    EXPECT_FALSE(edit->isBusy());
    edit->dispose();
}

TEST(AnamnesisFormEditorViewModel, DefaultTypeOfAnotherFormIsReplacedOnlyWhenConfirmed)
{
    EditorWorld world;
    const AnamnesisForm other = world.seedForm(u"Standard"_s, u"physiotherapie"_s);
    // This form holds the default of a different type. It must keep it when "physiotherapie"
    // moves, which is checked after the confirmed save.
    world.seedForm(u"Sport"_s, u"sporttherapie"_s);
    // Drops what seeding and loading have logged, so that methods() shows only what the saves
    // below send.
    world.controls.clearRequests();
    auto vm = world.make(std::nullopt);
    fill(*vm, u"Neu"_s);
    vm->setDefaultType(u"physiotherapie"_s);

    // Cancelled: asked once, nothing written, no toast.
    world.answer = false;
    EXPECT_FALSE(world.run(vm->save()));
    EXPECT_EQ(world.asked, QStringList{u"\"Physiotherapie\" ist bereits Standard für den Bogen \"Standard\". "
                                       "Beim Speichern wird der Standard dort entfernt."_s});
    EXPECT_TRUE(world.methods().isEmpty());
    EXPECT_TRUE(world.shown().isEmpty());
    EXPECT_FALSE(vm->isBusy());

    // Confirmed: the other form loses its default first, then this one is stored with it.
    world.answer = true;
    EXPECT_TRUE(world.run(vm->save()));
    // The order matters: with the insert first, two forms would hold the same default for a
    // moment, and for good if the update then failed.
    EXPECT_EQ(world.methods(), QStringList({u"update"_s, u"insert"_s}));
    EXPECT_FALSE(world.storedNamed(u"Standard"_s)->defaultForType.has_value());
    EXPECT_EQ(world.storedNamed(u"Neu"_s)->defaultForType, std::optional<QString>(u"physiotherapie"_s));
    EXPECT_EQ(world.storedNamed(u"Sport"_s)->defaultForType, std::optional<QString>(u"sporttherapie"_s));
    vm->dispose();

    // The form that already holds the default does not conflict with itself; an unknown type is named raw.
    world.asked.clear();
    auto own = world.make(world.storedNamed(u"Neu"_s));
    EXPECT_TRUE(world.run(own->save()));
    EXPECT_TRUE(world.asked.isEmpty());
    own->dispose();
    // "ergo" has no display name, so the key itself is put in the quotes, where "physiotherapie"
    // appeared above as "Physiotherapie".
    EXPECT_EQ(AnamnesisFormEditorViewModel::replaceMessage(u"ergo"_s, other.name),
              u"\"ergo\" ist bereits Standard für den Bogen \"Standard\". Beim Speichern wird der Standard dort entfernt."_s);
}
