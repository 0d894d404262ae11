// The anamnesis form editor page and its previews on screen: the field forms by type, moves at the ends,
// the sections, the question preview, an import's notes and toast, and the form preview with its count of
// answered questions.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QTest>

#include "app/ui/office/screens/office/anamnesis/anamnesis_field_editor.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_field_preview.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_screen.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_preview_screen.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_import_info_box.h"
#include "app/ui/office/screens/patients/complaints/complaints_section.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include <QSlider>
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "app/ui/shared/views/controls/yes_no_segmented.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;
using Type = AnamnesisFieldType;

namespace {

// Builds a model for a new form: the nullopt at the end means there is no form to load. The clock
// is passed as a plain pointer, so the tests declare it before the model and keep it alive longer.
std::shared_ptr<AnamnesisFormEditorViewModel> editorModel(std::shared_ptr<FakeToastService> toasts, const Clock* clock)
{
    return std::make_shared<AnamnesisFormEditorViewModel>(
        AnamnesisFormEditorViewModel::Dependencies{.toasts = std::move(toasts), .clock = clock}, std::nullopt);
}

// Keeps the order and any repeated titles, because the tests check that two separate sections may
// carry the same name.
QStringList titles(const QList<Section*>& sections)
{
    QStringList found;
    for (Section* section : sections)
        found << section->titleLabel()->text();
    return found;
}

// Finds the heading by its object name. A missing box and a missing heading both give an empty
// string, so a test fails on the comparison instead of crashing.
QString headingOf(QWidget* box)
{
    auto* heading = box ? box->findChild<BaseText*>(u"previewHeading"_s) : nullptr;
    return heading ? heading->text() : QString();
}

} // namespace

TEST(AnamnesisFormEditorScreen, FieldFormsFollowTheDrafts)
{
    KitWindow window(1400, 900);
    FakeClock clock;
    auto toasts = std::make_shared<FakeToastService>();
    auto vm = editorModel(toasts, &clock);
    auto* screen = window.add(new AnamnesisFormEditorScreen(vm, {}));
    window.show();
    EXPECT_EQ(screen->frame()->title(), u"Neuer Anamnesebogen"_s);
    EXPECT_EQ(screen->headSection()->titleLabel()->text(), u"Anamnesebogen"_s);
    // Text set on the controller has to travel through the view model and back: the state takes
    // the name, and the head section replaces its default title with it.
    screen->nameInput()->controller().setText(u"Rücken"_s);
    KitWindow::settle();
    EXPECT_EQ(vm->state().name, u"Rücken"_s);
    EXPECT_EQ(screen->headSection()->titleLabel()->text(), u"Rücken"_s);

    // Four fields through the button, groups X, X, "", X.
    for (int i = 0; i < 4; ++i)
        vm->addField();
    // The page creates the field forms from the drafts, so the events must run before
    // fieldEditor(i) is used.
    KitWindow::settle();
    const QStringList groups{u"X"_s, u"X"_s, u""_s, u"X"_s};
    for (int i = 0; i < 4; ++i)
        screen->fieldEditor(i)->groupInput()->controller().setText(groups[i]);
    KitWindow::settle();
    // Only neighbours with the same group share a section. Fields 0 and 1 form the first "X", the
    // field without a group becomes "Fragen", and field 3 opens a second "X" instead of joining
    // the first.
    EXPECT_EQ(titles(screen->groupSections()), QStringList({u"X"_s, u"Fragen"_s, u"X"_s}));

    // Moves are offered only where they lead somewhere.
    struct Ends { bool up, down; };
    // The ends are those of the whole form, not of a section: field 1 is the last one in its "X"
    // and may still move down.
    const Ends ends[] = {{false, true}, {true, true}, {true, true}, {true, false}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(screen->fieldEditor(i)->upButton()->isVisible(), ends[i].up);
        EXPECT_EQ(screen->fieldEditor(i)->downButton()->isVisible(), ends[i].down);
    }

    // The forms by type: options and preview for choices, no "Pflicht" for info texts.
    AnamnesisFieldEditor* editor = screen->fieldEditor(0);
    struct Case {
        Type type;
        bool options, preview, required, infoText;
    };
    const Case cases[] = {{Type::text, false, false, true, false},
                          {Type::select, true, true, true, false},
                          {Type::yesno, false, true, true, false},
                          {Type::info, false, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(label(c.type).toStdString());
        vm->setType(0, c.type);
        KitWindow::settle();
        EXPECT_EQ(editor->optionsInput()->isVisible(), c.options);
        // A type without a preview may have no box at all or a hidden one; both are accepted.
        EXPECT_EQ(editor->previewBox() != nullptr && editor->previewBox()->isVisible(), c.preview);
        EXPECT_EQ(editor->requiredRow()->isVisible(), c.required);
        EXPECT_EQ(editor->infoInput()->isVisible(), c.infoText);
        // An info text has no question, so its own text input takes the place of the label input.
        // Exactly one of the two is visible.
        EXPECT_EQ(editor->labelInput()->isVisible(), !c.infoText);
    }

    // The preview of a choice without label and options, then with both.
    vm->setType(0, Type::select);
    vm->setRequired(0, true);
    KitWindow::settle();
    EXPECT_EQ(headingOf(editor->previewBox()), u"… *"_s);
    EXPECT_NE(editor->previewBox()->findChild<BaseText*>(u"previewNoOptions"_s), nullptr);
    editor->labelInput()->controller().setText(u"Sport"_s);
    // Each line is one option, so this text gives two tiles in the preview. The draft keeps the
    // text as typed, line break included.
    editor->optionsInput()->controller().setText(u"Ja\nNein"_s);
    KitWindow::settle();
    EXPECT_EQ(vm->state().drafts[0].options, u"Ja\nNein"_s);
    EXPECT_EQ(headingOf(editor->previewBox()), u"Sport *"_s);
    EXPECT_EQ(editor->previewBox()->findChildren<ChoiceCheckTile*>().size(), 2);
    EXPECT_EQ(screen->fieldEditor(0), editor) << "the form stays while its draft is edited";
}

TEST(AnamnesisFormEditorScreen, ImportAddsFieldsAndNotes)
{
    KitWindow window(1400, 900);
    // A fixed start time makes the generated ids predictable: they consist of "f", this number and
    // a counter.
    FakeClock clock(1'700'000'000'000'000);
    auto toasts = std::make_shared<FakeToastService>();
    auto vm = editorModel(toasts, &clock);
    // One field exists before the import, and the ids offered below go on from it: idFor(0) ends
    // in _1 and idFor(1) in _2.
    vm->addField();
    QStringList ids;
    bool skipAsked = false;
    // What the replaced import hands back. The lambda reads it when it is called, so each step
    // sets it before importForm(). It starts empty, like an import that was cancelled.
    std::optional<AnamnesisFormImportResult> next;
    AnamnesisFormEditorScreen::Services services;
    // Stands in for the import dialog: it records the ids and the skip flag it was given and
    // returns the prepared result. It captures local variables by reference, so it may only run
    // while this test does.
    services.openImport = [&](QWidget*, AnamnesisFormImportHelper::IdFor idFor, bool skip)
        -> QCoro::Task<std::optional<AnamnesisFormImportResult>> {
        ids = {idFor(0), idFor(1)};
        skipAsked = skip;
        co_return next;
    };
    auto* screen = window.add(new AnamnesisFormEditorScreen(vm, std::move(services)));
    window.show();

    // Nothing came back: nothing changes.
    QCoro::waitFor(screen->importForm());
    EXPECT_TRUE(toasts->shown.empty());
    EXPECT_EQ(ids, QStringList({u"f1700000000000000_1"_s, u"f1700000000000000_2"_s}));
    EXPECT_TRUE(skipAsked) << "complaints are shown, so their questions are skipped";

    // Only skipped questions: the notes box and its toast; hiding it clears the notes.
    next = AnamnesisFormImportResult{{}, {u"Name"_s, u"Geburtsdatum"_s}};
    QCoro::waitFor(screen->importForm());
    KitWindow::settle();
    EXPECT_EQ(toasts->shown, std::vector<QString>{u"info: Keine neuen Felder übernommen."_s});
    // Stops the test if the box is missing, as the lines below use it.
    ASSERT_NE(screen->importInfoBox(), nullptr);
    EXPECT_EQ(screen->importInfoBox()->text(),
              u"Nicht übernommen, weil der Fragebogen das schon abfragt (Patientendaten und Beschwerden): Name, Geburtsdatum."_s);
    QTest::mouseClick(screen->importInfoBox()->dismissButton()->button(), Qt::LeftButton);
    KitWindow::settle();
    EXPECT_EQ(screen->importInfoBox(), nullptr);
    // The notes must be gone from the state as well; a box that was merely hidden could come back
    // with the next update.
    EXPECT_TRUE(vm->state().importNotes.isEmpty());

    // One field: appended with its id.
    AnamnesisFormField field;
    // The id the page offered as idFor(0). The draft must keep it unchanged.
    field.id = u"f1700000000000000_1"_s;
    field.label = u"Allergien"_s;
    next = AnamnesisFormImportResult{{field}, {}};
    QCoro::waitFor(screen->importForm());
    KitWindow::settle();
    // The toast of the previous import is still in the list, so only the last one is compared. A
    // single field has its own wording.
    EXPECT_EQ(toasts->shown.back(), u"info: Ein Feld übernommen."_s);
    // The field added by hand and the imported one, which goes to the end at index 1. The size is
    // asserted first so that the index is valid.
    ASSERT_EQ(vm->state().drafts.size(), 2);
    EXPECT_EQ(vm->state().drafts[1].id, u"f1700000000000000_1"_s);
    EXPECT_NE(screen->fieldEditor(1), nullptr);
}

TEST(AnamnesisFormPreviewScreen, CountsAnsweredQuestionsAndStoresNothing)
{
    KitWindow window(1400, 900);
    QList<AnamnesisFormField> fields;
    // The label equals the id, which keeps the fields easy to tell apart. Options and group are
    // left empty unless a case needs them.
    const auto add = [&](const QString& id, Type type, QStringList options = {}, std::optional<QString> group = {}) {
        AnamnesisFormField field;
        field.id = id;
        field.label = id;
        field.type = type;
        field.options = options;
        field.group = group;
        fields << field;
    };
    // Four fields but only three questions: the info text cannot be answered, so the progress
    // counts up to 3. The last two share the group "Ort".
    add(u"beruf"_s, Type::text);
    add(u"sport"_s, Type::yesno);
    add(u"wo"_s, Type::select, {u"Knie"_s, u"Hüfte"_s}, u"Ort"_s);
    add(u"hinweis"_s, Type::info, {}, u"Ort"_s);
    bool closed = false;
    auto* page = window.add(new AnamnesisFormPreviewScreen(u"Rücken"_s, fields, false, {}, [&] { closed = true; }));
    window.show();
    EXPECT_EQ(page->frame()->title(), u"Vorschau · Rücken"_s);
    // With no name the title also drops the separator.
    EXPECT_EQ(AnamnesisFormPreviewScreen::titleFor(QString()), u"Vorschau"_s);
    EXPECT_EQ(page->progress()->text(), u"0 / 3 beantwortet"_s);

    // Typing counts as typed; a yes/no and a choice through their controls.
    page->controllers().at(u"beruf"_s)->setText(u"Lehrerin"_s);
    // Checked without settling the window first, so the count has to follow the controller
    // directly.
    EXPECT_EQ(page->progress()->text(), u"1 / 3 beantwortet"_s);
    auto* yesNo = page->section()->findChild<YesNoSegmented*>();
    ASSERT_NE(yesNo, nullptr);
    // The answer "Nein" is stored as false. A count that tested the value for truth would miss it.
    QTest::mouseClick(yesNo->noSegment(), Qt::LeftButton);
    KitWindow::settle();
    EXPECT_EQ(page->progress()->text(), u"2 / 3 beantwortet"_s) << "Nein is an answer";
    auto tiles = page->section()->findChildren<ChoiceCheckTile*>();
    ASSERT_EQ(tiles.size(), 2);
    QTest::mouseClick(tiles[0], Qt::LeftButton);
    KitWindow::settle();
    EXPECT_EQ(page->answers()["wo"], "Knie");
    EXPECT_EQ(page->progress()->text(), u"3 / 3 beantwortet"_s);
    // The chosen option again clears it.
    tiles = page->section()->findChildren<ChoiceCheckTile*>();
    QTest::mouseClick(tiles[0], Qt::LeftButton);
    KitWindow::settle();
    // Clearing leaves null under the key rather than an empty text, and the count drops from 3
    // back to 2.
    EXPECT_TRUE(page->answers()["wo"].is_null());
    EXPECT_EQ(page->progress()->text(), u"2 / 3 beantwortet"_s);
    QList<Section*> runs;
    // Each run is found by its object name. The first two fields have no group and take the form's
    // name as their title; the other two are titled by their group.
    for (Section* section : page->section()->findChildren<Section*>(u"anamnesisRun"_s))
        runs << section;
    EXPECT_EQ(titles(runs), QStringList({u"Rücken"_s, u"Ort"_s}));

    KitButton* close = nullptr;
    // The button has no accessor here, so it is found by its label; if several matched, the last
    // one would be used.
    for (KitButton* button : page->findChildren<KitButton*>())
        close = button->text() == u"Schließen"_s ? button : close;
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    KitWindow::settle();
    EXPECT_TRUE(closed);
}

TEST(DynamicAnamnesisSection, AnsweredAndMissingFields)
{
    // Fields are required by default, so an info text passed here is required too, although nobody
    // can answer it.
    const auto field = [](const QString& id, Type type, bool required = true) {
        AnamnesisFormField f;
        f.id = id;
        f.label = id;
        f.type = type;
        f.required = required;
        return f;
    };
    // "i" and "n" must never be reported: the first is an info text, the second is a number that
    // is not required.
    const QList<AnamnesisFormField> fields{field(u"t"_s, Type::text), field(u"y"_s, Type::yesno),
                                           field(u"s"_s, Type::select), field(u"m"_s, Type::multiselect),
                                           field(u"d"_s, Type::date), field(u"i"_s, Type::info),
                                           field(u"n"_s, Type::number, false)};
    struct Case {
        const char* name;
        Row answers;
        QString text;
        QStringList missing;
    };
    // The text field "t" is answered through its controller, the others through the row. A yes/no
    // needs a real boolean: false counts as an answer, the string "false" does not. Blanks, an
    // empty array and an empty date count as missing.
    const std::vector<Case> cases = {
        {"nothing", Row::object(), u""_s, {u"t"_s, u"y"_s, u"s"_s, u"m"_s, u"d"_s}},
        {"all answered", Row{{"y", false}, {"s", "A"}, {"m", {"A"}}, {"d", "2024-05-01"}}, u"x"_s, {}},
        {"blank and empty answers", Row{{"y", "false"}, {"s", " "}, {"m", Row::array()}, {"d", ""}}, u"  "_s,
         {u"t"_s, u"y"_s, u"s"_s, u"m"_s, u"d"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnamnesisControllers controllers{{u"t"_s, std::make_shared<TextController>(c.text)}};
        // The missing ids are compared in the order of the fields.
        EXPECT_EQ(DynamicAnamnesisSection::missingRequiredFieldIds(controllers, fields, c.answers), c.missing);
    }
    // Turns a list of groups into the section titles it leads to: one text field per group, split
    // into runs, each run titled by its group, its index and the form's name.
    const auto grouped = [&](QList<std::optional<QString>> groups, const QString& name) {
        QList<AnamnesisFormField> list;
        for (const auto& group : groups) {
            AnamnesisFormField f = field(u"x"_s, Type::text);
            f.group = group;
            list << f;
        }
        QStringList found;
        const auto runs = DynamicAnamnesisSection::groupIntoSections(list);
        for (int i = 0; i < runs.size(); ++i)
            found << DynamicAnamnesisSection::titleFor(runs[i], i, name);
        return found;
    };
    // Only neighbours are joined, so the last "A" becomes a section of its own.
    EXPECT_EQ(grouped({u"A"_s, u"A"_s, u"B"_s, u"A"_s}, u"Bogen"_s), QStringList({u"A"_s, u"B"_s, u"A"_s}));
    // A run without a group is titled by its position. The first takes the form's name, or
    // "Anamnese" when that is blank as here; a later one is called "Weitere Fragen".
    EXPECT_EQ(grouped({std::nullopt, u"A"_s, std::nullopt}, u" "_s), QStringList({u"Anamnese"_s, u"A"_s, u"Weitere Fragen"_s}));
}

TEST(AnamnesisComplaintsPreview, EntriesChangeOnThePageOnly)
{
    KitWindow window(1400, 1200);
    auto* preview = window.add(new AnamnesisComplaintsPreview);
    window.show();
    ASSERT_EQ(preview->entries().size(), 1u);
    EXPECT_EQ(preview->entries()[0].painLevel, 5);
    // This pointer is used until the second entry is added, so edits to an entry must leave its
    // widget in place.
    ComplaintEntryWidget* entry = preview->section()->entryWidgets().front();
    EXPECT_EQ(entry->title(), u"Beschwerde"_s);
    EXPECT_EQ(entry->deleteButton(), nullptr) << "one entry cannot be deleted";
    EXPECT_FALSE(entry->resetButton()->isVisible());

    // A stroke on the body: points and its end, the place marked, the reset offered.
    BodyWidget* canvas = entry->body();
    // Lies 90 pixels to the left of the canvas's centre line, despite its name.
    const QPoint middle(canvas->width() / 2 - 90, 180);
    // Press, move and release make up one stroke, 20 pixels downwards.
    QTest::mousePress(canvas, Qt::LeftButton, {}, middle);
    QTest::mouseMove(canvas, middle + QPoint(0, 20));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, middle + QPoint(0, 20));
    KitWindow::settle();
    const PainAreaStrokeMapper::Points points = preview->entries()[0].bodyPoints;
    // At least one point and the empty value that marks the end of the stroke. Without that mark,
    // a following stroke could not be told apart from this one.
    ASSERT_GE(points.size(), 2);
    EXPECT_FALSE(points.back().has_value()) << "the stroke ends";
    EXPECT_EQ(entry->placeText(), u"Stelle am Körper markiert"_s);
    EXPECT_TRUE(entry->resetButton()->isVisible());
    QTest::mouseClick(entry->resetButton()->findChild<KitButton*>(), Qt::LeftButton);
    KitWindow::settle();
    // Reset removes the end marks along with the points, leaving the list empty.
    EXPECT_TRUE(preview->entries()[0].bodyPoints.isEmpty());

    // Pain level in steps of two, a character toggled twice, operated.
    entry->painSlider()->setValue(7);
    KitWindow::settle();
    EXPECT_EQ(preview->entries()[0].painLevel, 8);
    ChipsRow* chips = entry->findChild<ChipsRow*>();
    ASSERT_NE(chips, nullptr);
    // Index 2 is "brennend". The first click adds it, and a click on the same chip further down
    // removes it.
    QTest::mouseClick(chips->chips()[2], Qt::LeftButton);
    KitWindow::settle();
    EXPECT_EQ(preview->entries()[0].painCharacter, QStringList{u"brennend"_s});
    // Fetched again because changing the entry may have replaced the row of chips.
    chips = entry->findChild<ChipsRow*>();
    QTest::mouseClick(chips->chips()[2], Qt::LeftButton);
    KitWindow::settle();
    EXPECT_TRUE(preview->entries()[0].painCharacter.isEmpty());
    QTest::mouseClick(entry->operatedSwitch(), Qt::LeftButton);
    KitWindow::settle();
    EXPECT_TRUE(preview->entries()[0].operated);

    // A second entry numbers both and offers delete; deleting one leaves one.
    QTest::mouseClick(preview->section()->addTile(), Qt::LeftButton);
    KitWindow::settle();
    ASSERT_EQ(preview->section()->entryWidgets().size(), 2);
    EXPECT_EQ(preview->section()->entryWidgets()[1]->title(), u"Beschwerde 2"_s);
    EXPECT_TRUE(preview->entries()[0].operated) << "the first entry kept";
    // With two entries deletion is possible. The second one is deleted here, so the edited first
    // entry is the one that remains.
    ASSERT_NE(preview->section()->entryWidgets()[1]->deleteButton(), nullptr);
    QTest::mouseClick(preview->section()->entryWidgets()[1]->deleteButton()->button(), Qt::LeftButton);
    KitWindow::settle();
    EXPECT_EQ(preview->entries().size(), 1u);
    EXPECT_EQ(preview->section()->entryWidgets().size(), 1);
}
