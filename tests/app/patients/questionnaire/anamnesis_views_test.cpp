// The practice form as the patient fills it in (which required questions are missing, how neighbouring
// questions form sections, the progress, the number field) and the staff card of the latest anamnesis
// (the five fixed questions, the collected answers, changes against the baseline, keys of fields without
// id, the activity choice, choices without options, a tap on the record's card).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/ui/shared/views/anamnesis/anamnese_section.h"
#include "app/ui/shared/views/anamnesis/dynamic_anamnesis_section.h"
#include "app/ui/shared/views/fields/field_drop_down_multi_select.h"
#include "app/ui/shared/views/fields/field_select_dropdown.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "platform/time/clock.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a question whose label follows from its id: "f" gives "Frage f". Without a group the
// question counts as ungrouped.
AnamnesisFormField fieldOf(const QString& id, AnamnesisFieldType type, bool required = false,
                           std::optional<QString> group = std::nullopt)
{
    AnamnesisFormField field;
    field.id = id;
    field.label = u"Frage "_s + id;
    field.type = type;
    field.required = required;
    field.group = std::move(group);
    // Choice questions get two options; the other types keep an empty list.
    if (type == AnamnesisFieldType::select || type == AnamnesisFieldType::multiselect)
        field.options = {u"A"_s, u"B"_s};
    return field;
}

// The factory takes neither id nor deleted, so they are set afterwards. Both influence which
// record counts as the latest.
PatientSignature anamneseRecord(Row data, qint64 id, const DateTime& at, bool deleted = false)
{
    PatientSignature record = PatientSignature::anamneseRecord(1, 2, std::move(data), at);
    record.id = id;
    record.deleted = deleted;
    return record;
}

// Returns the keys in the map's own iteration order, so a comparison checks order as well as
// content. It walks with iterators because the key is read from the iterator, not from the value.
std::vector<std::string> anamneseKeysOf(const Row& map)
{
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace

// Answers come from two places: text and number questions are read from their controllers, the
// other types from the answers map. In "number typed" the map holds nothing, yet the question
// counts as answered because its controller holds "12". A yes/no question is answered by false as
// well as true, but not by the text "true".
TEST(DynamicAnamnesisSection, MissingRequiredQuestionsByType)
{
    using Type = AnamnesisFieldType;
    struct Case {
        const char* name;
        AnamnesisFormField field;
        Row answer; // null: none
        QString typed; // for text questions; empty: no controller
        bool missing;
    };
    // Marked as required on purpose: an info field has nothing to answer and must not be reported
    // even then.
    AnamnesisFormField info = fieldOf(u"f"_s, Type::info, true);
    const std::vector<Case> cases = {
        {"yes/no answered no", fieldOf(u"f"_s, Type::yesno, true), Row(false), {}, false},
        {"yes/no unanswered", fieldOf(u"f"_s, Type::yesno, true), Row(nullptr), {}, true},
        {"yes/no as text", fieldOf(u"f"_s, Type::yesno, true), Row("true"), {}, true},
        {"multiselect empty", fieldOf(u"f"_s, Type::multiselect, true), Row::array(), {}, true},
        {"multiselect chosen", fieldOf(u"f"_s, Type::multiselect, true), Row({"A"}), {}, false},
        {"select blank", fieldOf(u"f"_s, Type::select, true), Row("  "), {}, true},
        {"select chosen", fieldOf(u"f"_s, Type::select, true), Row("A"), {}, false},
        {"date given", fieldOf(u"f"_s, Type::date, true), Row("2025-03-01"), {}, false},
        {"info never", info, Row(nullptr), {}, false},
        {"text without controller", fieldOf(u"f"_s, Type::text, true), Row(nullptr), {}, true},
        {"text blank", fieldOf(u"f"_s, Type::text, true), Row(nullptr), u"   "_s, true},
        {"number typed", fieldOf(u"f"_s, Type::number, true), Row(nullptr), u"12"_s, false},
        {"optional unanswered", fieldOf(u"f"_s, Type::text), Row(nullptr), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnamnesisControllers controllers;
        // An empty text means that no controller exists for the question, which is a different
        // case from a controller holding blanks.
        if (!c.typed.isEmpty())
            controllers[u"f"_s] = std::make_shared<TextController>(c.typed);
        Row answers = Row::object();
        // For a null answer the key is left out of the map, so the unanswered cases test an absent
        // key.
        if (!c.answer.is_null())
            answers["f"] = c.answer;
        EXPECT_EQ(DynamicAnamnesisSection::missingRequiredFieldIds(controllers, {c.field}, answers),
                  c.missing ? QStringList{u"f"_s} : QStringList{});
    }
}

// A new section starts whenever the group differs from that of the question before, so A, A, B, A
// gives three runs and the second A is not joined to the first. An ungrouped run takes the form's
// name if it comes first, or "Anamnese" if that name is blank; a later one is called "Weitere
// Fragen".
TEST(DynamicAnamnesisSection, NeighbouringGroupsFormSectionsWithTheirTitles)
{
    using Type = AnamnesisFieldType;
    struct Case {
        const char* name;
        QList<AnamnesisFormField> fields;
        QString formName;
        QStringList titles;
    };
    const std::vector<Case> cases = {
        {"A, A, B, A",
         {fieldOf(u"1"_s, Type::text, false, u"A"_s), fieldOf(u"2"_s, Type::text, false, u"A"_s),
          fieldOf(u"3"_s, Type::text, false, u"B"_s), fieldOf(u"4"_s, Type::text, false, u"A"_s)},
         u"Bogen"_s,
         {u"A"_s, u"B"_s, u"A"_s}},
        {"blank name, no groups", {fieldOf(u"1"_s, Type::text), fieldOf(u"2"_s, Type::yesno)}, u"  "_s, {u"Anamnese"_s}},
        {"a later ungrouped run",
         {fieldOf(u"1"_s, Type::text), fieldOf(u"2"_s, Type::text, false, u"A"_s), fieldOf(u"3"_s, Type::text)},
         u"Rücken"_s,
         {u"Rücken"_s, u"A"_s, u"Weitere Fragen"_s}},
        {"groups only", {fieldOf(u"1"_s, Type::text, false, u"A"_s)}, u"Rücken"_s, {u"A"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DynamicAnamnesisSection::Run> runs = DynamicAnamnesisSection::groupIntoSections(c.fields);
        QStringList titles;
        int count = 0;
        for (int i = 0; i < runs.size(); ++i) {
            // The position is passed along because the title of an ungrouped run depends on
            // whether it is the first.
            titles << DynamicAnamnesisSection::titleFor(runs[i], i, c.formName);
            count += int(runs[i].fields.size());
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(count, c.fields.size()) << "every field in one run";
        // The widget is built from the same fields to check that it shows one section per run, and
        // not just that the grouping function is right.
        DynamicAnamnesisSection section({.formName = c.formName, .fields = c.fields}, {});
        EXPECT_EQ(section.findChildren<Section*>(u"anamnesisRun"_s).size(), c.titles.size());
    }
}

// Five of the six fields count, since info is left out. At first t, y and s are answered, while n
// is blank and m is an empty list, which gives 3 of 5; typing a number raises it to 4.
TEST(DynamicAnamnesisSection, ProgressCountsQuestionsAndTheNumberFieldTakesDigitsOnly)
{
    using Type = AnamnesisFieldType;
    const QList<AnamnesisFormField> fields = {fieldOf(u"t"_s, Type::text),   fieldOf(u"n"_s, Type::number),
                                              fieldOf(u"y"_s, Type::yesno),  fieldOf(u"m"_s, Type::multiselect),
                                              fieldOf(u"s"_s, Type::select), fieldOf(u"i"_s, Type::info)};
    // The controllers are shared: progress and the section below receive the same ones, so a key
    // typed in the section's field reaches the progress text without any call between the two.
    AnamnesisControllers controllers{{u"t"_s, std::make_shared<TextController>(u"Pollen"_s)},
                                     {u"n"_s, std::make_shared<TextController>()}};
    AnamnesisFormProgress progress(fields, controllers, Row{{"y", true}, {"m", Row::array()}, {"s", "A"}});
    EXPECT_TRUE(progress.isVisibleTo(nullptr) || !progress.isHidden());
    EXPECT_EQ(progress.text(), u"3 / 5 beantwortet"_s);

    DynamicAnamnesisSection section({.fields = fields, .controllers = controllers}, {});
    section.show();
    auto* number = section.findChild<QWidget*>(u"field_n"_s)->findChild<FieldText*>();
    ASSERT_NE(number, nullptr);
    auto* line = qobject_cast<QLineEdit*>(number->editor());
    ASSERT_NE(line, nullptr);
    line->setFocus();
    // Of the five keys, only 4 and 2 are accepted, so the controller ends with "42".
    QTest::keyClicks(line, u"4a2-b"_s);
    lumrik::test::drainEvents();
    EXPECT_EQ(controllers.at(u"n"_s)->text(), u"42"_s) << "letters and signs are refused as typed";
    EXPECT_EQ(progress.text(), u"4 / 5 beantwortet"_s) << "follows the typed text";

    AnamnesisFormProgress infoOnly({fieldOf(u"i"_s, Type::info)}, {}, Row::object());
    EXPECT_TRUE(infoOnly.isHidden()) << "nothing to count, nothing shown";
    EXPECT_EQ(infoOnly.counted(), 0);
}

// First picks the latest answers from a mixed list, then opens a card with no record and follows
// it into editing and back.
TEST(AnamneseCard, WithoutARecordFiveEmptyQuestionsAndExactlyTheirKeys)
{
    const Row stored{{"occupation", "Alt"}};
    const std::vector<PatientSignature> hidden = {
        anamneseRecord(stored, 1, DateTime::utc(2025, 1, 1)),
        anamneseRecord(Row{{"occupation", "Gelöscht"}}, 2, DateTime::utc(2025, 2, 1), true),
    };
    // Removes the data altogether, which is not the same as an empty object. This record is the
    // newest by date, so it would be chosen if records without data were not skipped.
    PatientSignature withoutData = anamneseRecord(Row::object(), 3, DateTime::utc(2025, 3, 1));
    withoutData.proposedData.reset();
    std::vector<PatientSignature> records = hidden;
    records.push_back(withoutData);
    // Equal times: the later stored record counts.
    records.push_back(anamneseRecord(Row{{"occupation", "Zweite"}}, 5, DateTime::utc(2025, 1, 1)));
    records.push_back(anamneseRecord(Row{{"occupation", "Erste"}}, 4, DateTime::utc(2025, 1, 1)));
    // The deleted record of February and the one without data of March are passed over, leaving
    // three of 1 January. Among those the highest id, 5, decides, although the record with id 4
    // stands later in the list.
    EXPECT_EQ((*AnamneseSection::latestAnamneseData(records))["occupation"], "Zweite");

    // Declared before the card, which keeps a pointer to it, so that it is destroyed after the
    // card.
    AnamneseEditController controller;
    AnamneseSection card({.signatures = {}, .editFlag = false, .editController = &controller});
    const auto answers = card.shownAnswers();
    ASSERT_EQ(answers.size(), 5);
    for (const auto& [label, value] : answers)
        EXPECT_EQ(value, QString()) << label.toStdString();
    EXPECT_EQ(card.findChildren<SectionDivider*>().size(), 1);

    // Handles pending events and looks the section up anew on each call, so the result does not
    // depend on a pointer from before a switch of mode. The optional keeps a section that was not
    // found apart from both looks.
    const auto cardLook = [&card] {
        lumrik::test::drainEvents();
        auto* section = card.findChild<Section*>(u"Anamnese"_s);
        return section ? std::optional<bool>(section->options().dark) : std::nullopt;
    };
    EXPECT_EQ(cardLook(), false) << "the read view stands out on the light card";

    card.setEditFlag(true);
    EXPECT_EQ(cardLook(), true) << "the plain card while editing";
    ASSERT_TRUE(controller.isAttached());
    // Collecting gives all five fixed keys even when nothing was entered, and in this order.
    // Unanswered conditions come back as an empty list, not as null.
    const Row collected = card.collectEditedData();
    EXPECT_EQ(anamneseKeysOf(collected),
              (std::vector<std::string>{"occupation", "activity_level", "sport", "conditions", "medications"}));
    EXPECT_EQ(collected["conditions"], Row::array());
    EXPECT_FALSE(controller.hasChanges()) << "a fresh edit";
    auto* sport = qobject_cast<QLineEdit*>(card.editorFor(u"sport"_s));
    ASSERT_NE(sport, nullptr);
    // One letter is typed and removed again: changes are judged by comparing the content with the
    // baseline, not by whether a field was touched.
    QTest::keyClicks(sport, u"L"_s);
    EXPECT_TRUE(controller.hasChanges());
    QTest::keyClick(sport, Qt::Key_Backspace);
    EXPECT_FALSE(controller.hasChanges()) << "back at the baseline";
    // Leaving the edit mode also detaches the controller, so a host has to check isAttached()
    // before using it.
    card.setEditFlag(false);
    EXPECT_FALSE(controller.isAttached()) << "edits not saved are dropped";
}

// Runs one stored record with many kinds of answers through editing, then checks which editor each
// kind gets and what is collected, for changed and untouched fields alike.
TEST(AnamneseCard, EditsEachKindOfStoredAnswer)
{
    // The custom fields hold seven maps and one plain text. The text stands before the last map,
    // so dropping it moves "Größe" from index 7 to index 6 in the collected list.
    const Row stored{
        {"form_name", "Bogen"},
        {"complaints", "Knie | Dauer:  | Schmerz: 5/10 |  (ohne Markierung)"},
        {"activity_level", "Schichtarbeit"},
        {"custom_fields",
         Row::array({Row{{"id", "a"}, {"label", "Allergien"}, {"type", "text"}, {"value", " Pollen "}},
                     Row{{"id", "w"}, {"label", "Wo"}, {"type", "multiselect"}, {"options", {"Knie", "Hüfte"}}, {"value", {"Knie"}}},
                     Row{{"label", "Ohne Id"}, {"type", "select"}, {"value", " frei "}},
                     Row{{"id", "o"}, {"label", "Ohne Auswahl"}, {"type", "multiselect"}, {"value", {"x", 3}}},
                     Row{{"id", "s"}, {"label", "Seit"}, {"type", "select"}, {"options", {"1", "2"}}, {"value", "2"}},
                     Row{{"id", "i"}, {"label", "Hinweis"}, {"type", "info"}, {"value", "bleibt"}},
                     "kein Feld",
                     Row{{"id", "n"}, {"label", "Größe"}, {"type", "number"}, {"value", 172}}})}};
    // The save callback does nothing but report success; the test reads the collected data
    // directly.
    AnamneseSection card({.signatures = {anamneseRecord(stored, 1, DateTime::utc(2025, 1, 1))},
                          .save = [](Row) -> QCoro::Task<bool> { co_return true; }});
    card.enterEdit();
    ASSERT_TRUE(card.isEditing());
    // A select without options is text; its key is made from its place.
    auto* free = qobject_cast<QLineEdit*>(card.editorFor(u"field_2"_s));
    ASSERT_NE(free, nullptr);
    // Everything is selected first so that typing replaces the stored text. The blanks around the
    // new text are trimmed when it is collected.
    free->selectAll();
    QTest::keyClicks(free, u" anders "_s);
    auto* number = qobject_cast<QLineEdit*>(card.editorFor(u"n"_s));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), u"172"_s);
    // The stored 172 is still in the field and just the 5 is accepted, so the field ends with
    // "1725", which is collected as text although a number was stored.
    QTest::keyClicks(number, u"c5m"_s);
    // dynamic_cast is needed because a class template cannot carry Q_OBJECT, which qobject_cast
    // relies on.
    EXPECT_NE(dynamic_cast<FieldDropDownMultiSelect<QString>*>(card.editorFor(u"w"_s)), nullptr);
    EXPECT_NE(qobject_cast<FieldSelectDropdown*>(card.editorFor(u"s"_s)), nullptr);
    EXPECT_EQ(card.editorFor(u"o"_s), nullptr) << "nothing to choose from: shown read-only";
    // Gathers the texts of the read-only rows. The list of "x" and the number 3 appears there
    // joined as "x, 3".
    QStringList readOnly;
    for (SectionReadField* row : card.findChildren<SectionReadField*>())
        readOnly << row->shownText();
    EXPECT_TRUE(readOnly.contains(u"x, 3"_s)) << readOnly.join(u'|').toStdString();

    const Row collected = card.collectEditedData();
    EXPECT_EQ(collected["form_name"], "Bogen");
    EXPECT_EQ(collected["complaints"], stored["complaints"]) << "kept unchanged";
    const Row& fields = collected["custom_fields"];
    ASSERT_EQ(fields.size(), 7u) << "entries that are no map are left out";
    // This field was not touched; its stored blanks are trimmed on collecting all the same.
    EXPECT_EQ(fields[0]["value"], "Pollen");
    EXPECT_EQ(fields[1]["value"], Row({"Knie"}));
    EXPECT_EQ(fields[2]["value"], "anders");
    EXPECT_EQ(fields[3]["value"], Row({"x", "3"})) << "the stored list as texts";
    EXPECT_EQ(fields[4]["value"], "2");
    // An info entry offers nothing to edit but is still carried over, so saving does not lose it.
    EXPECT_EQ(fields[5]["value"], "bleibt");
    EXPECT_EQ(fields[6]["value"], "1725") << "a number takes digits only";
}

// Two cards are tested: one that edits by itself with an activity of the practice's own, and one
// whose host decides about editing.
TEST(AnamneseCard, AnActivityOutsideTheFiveIsOfferedFirstAndARowTapFocusesLater)
{
    AnamneseSection fixed({.signatures = {anamneseRecord(Row{{"activity_level", "Schichtarbeit"}}, 1, DateTime::utc(2025, 1, 1))},
                           .save = [](Row) -> QCoro::Task<bool> { co_return true; }});
    fixed.enterEdit();
    auto* activity = qobject_cast<FieldSelectDropdown*>(fixed.editorFor(u"activity_level"_s));
    ASSERT_NE(activity, nullptr);
    // Six options are the stored activity plus the five fixed ones. Without the extra entry the
    // stored answer could not be shown as chosen, and collecting could not return it unchanged.
    ASSERT_EQ(activity->options().options.size(), 6);
    EXPECT_EQ(activity->options().options.front(), u"Schichtarbeit"_s);
    EXPECT_EQ(activity->shownText(), u"Schichtarbeit"_s);
    EXPECT_EQ(fixed.collectEditedData()["activity_level"], "Schichtarbeit");

    // Externally managed: the row asks the host, the field takes the focus 80 ms later.
    FakeClock clock;
    // The scheduler and the controller are declared before the card because it holds pointers to
    // both and must be destroyed first.
    FakeScheduler scheduler(clock);
    int requests = 0;
    AnamneseEditController controller;
    // Declared empty and filled in the next statement, since the edit request refers to the card
    // itself. The callback runs on the click, when the pointer is already set.
    std::unique_ptr<AnamneseSection> card;
    card = std::make_unique<AnamneseSection>(AnamneseSection::Options{
        .signatures = {},
        .editFlag = false,
        .editRequest = [&] {
            ++requests;
            // The host answers the request at once, so the editors exist when the test looks one
            // up after the click.
            card->setEditFlag(true);
        },
        .editController = &controller,
        .scheduler = &scheduler});
    card->show();
    // A widget has the keyboard focus only in the active window, so without this the last check
    // could not succeed.
    QApplication::setActiveWindow(card.get());
    auto* row = card->findChild<SectionReadField*>(u"Medikamente"_s);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    lumrik::test::drainEvents();
    EXPECT_EQ(requests, 1);
    QWidget* medications = card->editorFor(u"medications"_s);
    ASSERT_NE(medications, nullptr);
    // The two steps enclose the limit: no focus after 79 ms, focus after one more. The fake
    // scheduler makes this exact without any real waiting.
    scheduler.advance(std::chrono::milliseconds(79));
    EXPECT_FALSE(medications->hasFocus());
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(medications->hasFocus());
}
