// Anamnesis forms, their questions and the question kinds.
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "app/data/entities/anamnesis_field_type.h"
#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/anamnesis_form_field.h"
#include "app/data/entities/anamnesis_json.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Pins down how forms and questions are read from imperfect stored data and written back in a
// regular shape. A type name maps to a question kind, fromJson reads one question, decode turns a
// text into a list of questions, and the form holds that text and parses it when needed. Unknown
// types fall back to text and unreadable lists become empty ones. A question with unusable
// options, or a form without a usable office id, throws instead.
TEST(AnamnesisFieldTypes, StoredValuesLabelsAndFromValue)
{
    QStringList values;
    QStringList labels;
    // Collects in the order of allAnamnesisFieldTypes(), so the two comparisons below fix the
    // order and completeness of the kinds as well as their texts. A new kind needs an entry in
    // both lists.
    for (const AnamnesisFieldType type : allAnamnesisFieldTypes()) {
        values.append(dbValue(type));
        labels.append(label(type));
        EXPECT_EQ(anamnesisFieldTypeFromValue(dbValue(type)), type);
    }
    EXPECT_EQ(values, QStringList({u"text"_s, u"textarea"_s, u"yesno"_s, u"select"_s, u"multiselect"_s, u"number"_s,
                                   u"date"_s, u"info"_s}));
    EXPECT_EQ(labels, QStringList({u"Textzeile"_s, u"Mehrzeiliger Text"_s, u"Ja/Nein"_s, u"Auswahl"_s,
                                   u"Mehrfachauswahl"_s, u"Zahl"_s, u"Datum"_s, u"Infotext"_s}));
    EXPECT_EQ(anamnesisFieldTypeFromValue(u"checkbox"_s), AnamnesisFieldType::text);
    // Matching is case-sensitive: "Info" is not "info" and falls back to text just like an unknown
    // or missing value.
    EXPECT_EQ(anamnesisFieldTypeFromValue(u"Info"_s), AnamnesisFieldType::text);
    EXPECT_EQ(anamnesisFieldTypeFromValue(std::nullopt), AnamnesisFieldType::text);
}

// Reads one question and writes it again, so a case shows both the cleaned-up fields and the row
// that would be stored.
TEST(AnamnesisFormFieldRules, ReadingAQuestion)
{
    struct Case {
        const char* name;
        Row question;
        AnamnesisFieldType wantType;
        bool wantRequired;
        std::optional<QString> wantGroup;
        Row wantJson;
    };
    // The kind can overrule the row: an info question given with required true is read and written
    // as false. The text "true" is not taken for a boolean and reads as false. Null options count
    // as absent, and empty options or groups are left out of the written row.
    const Case cases[] = {
        {"info is never required", Row{{"id", "i"}, {"label", "Hinweis"}, {"type", "info"}, {"required", true}},
         AnamnesisFieldType::info, false, std::nullopt,
         Row{{"id", "i"}, {"label", "Hinweis"}, {"type", "info"}, {"required", false}}},
        {"checkbox reads as text", Row{{"id", "c"}, {"label", "OP?"}, {"type", "checkbox"}, {"required", true}},
         AnamnesisFieldType::text, true, std::nullopt,
         Row{{"id", "c"}, {"label", "OP?"}, {"type", "text"}, {"required", true}}},
        {"blank group is none", Row{{"id", "g"}, {"type", "yesno"}, {"group", "   "}, {"options", nullptr}},
         AnamnesisFieldType::yesno, false, std::nullopt,
         Row{{"id", "g"}, {"label", ""}, {"type", "yesno"}, {"required", false}}},
        {"group trimmed, options kept",
         Row{{"id", 7}, {"type", "select"}, {"required", "true"}, {"group", " Alltag "}, {"options", {"a", 2}}},
         AnamnesisFieldType::select, false, u"Alltag"_s,
         Row{{"id", "7"},
             {"label", ""},
             {"type", "select"},
             {"required", false},
             {"options", {"a", "2"}},
             {"group", "Alltag"}}},
        {"nothing given", Row::object(), AnamnesisFieldType::text, false, std::nullopt,
         Row{{"id", ""}, {"label", ""}, {"type", "text"}, {"required", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnamnesisFormField field = AnamnesisFormField::fromJson(c.question);
        EXPECT_EQ(field.type, c.wantType);
        EXPECT_EQ(field.required, c.wantRequired);
        EXPECT_EQ(field.group, c.wantGroup);
        // Comparing the dumped text checks the order of the keys and the kind of the values too:
        // the id 7 comes back as "7" and the option 2 as "2".
        EXPECT_EQ(field.toJson().dump(), c.wantJson.dump());
    }
    // Null options are accepted above, but a text in place of the list is an error.
    EXPECT_THROW(AnamnesisFormField::fromJson(Row{{"options", "a,b"}}), RowReadError);
}

// The first half counts what decode lets through, the second checks that encode writes the
// questions back in a fixed form.
TEST(AnamnesisFormFieldRules, DecodeAndEncode)
{
    struct Case {
        const char* name;
        QString json;
        qsizetype wantCount;
    };
    // Entries that are not objects are skipped, so [5, q1] yields one question. An object that
    // cannot be read costs the whole list: q2 with text options gives 0, although q1 alone would
    // be fine. Callers therefore cannot tell a broken text from an empty one by the result.
    const Case cases[] = {
        {"blank", u"  "_s, 0},
        {"object", u"{\"id\":\"q1\"}"_s, 0},
        {"invalid JSON", u"[{\"id\":"_s, 0},
        {"number and one question", u"[5, {\"id\":\"q1\",\"type\":\"yesno\"}]"_s, 1},
        {"one question with unreadable options", u"[{\"id\":\"q1\"}, {\"id\":\"q2\",\"options\":\"a\"}]"_s, 0},
        {"two questions", u"[{\"id\":\"q1\"}, {\"id\":\"q2\"}]"_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnamnesisFormField::decode(c.json).size(), c.wantCount);
    }

    const QList<AnamnesisFormField> fields = AnamnesisFormField::decode(
        uR"([{"id":"q1","label":"Medikamente?","type":"yesno","required":true},)"
        uR"({"id":"q2","label":"Sport","type":"multiselect","options":["Laufen"],"group":"Alltag"}])"_s);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[1].options, QStringList{u"Laufen"_s});
    // The text is normalised, not reproduced: q2 came without "required" and gets it as false,
    // while q1, having no options or group, is written without those keys.
    EXPECT_EQ(AnamnesisFormField::encode(fields),
              uR"([{"id":"q1","label":"Medikamente?","type":"yesno","required":true},)"
              uR"({"id":"q2","label":"Sport","type":"multiselect","required":false,"options":["Laufen"],)"
              uR"("group":"Alltag"}])"_s);
    EXPECT_EQ(AnamnesisFormField::encode({}), u"[]"_s);
}

TEST(AnamnesisJson, SafeHelpers)
{
    EXPECT_EQ(jsonEncodeSafe(Row{{"a", 1}}), u"{\"a\":1}"_s);
    // JSON cannot express NaN. The expected result is an empty list, not a list holding null.
    EXPECT_EQ(jsonEncodeSafe(Row::array({std::numeric_limits<double>::quiet_NaN()})), u"[]"_s);
    EXPECT_EQ(jsonDecodeSafe(u"[1]"_s), Row::array({1}));
    EXPECT_EQ(jsonDecodeSafe(u"kaputt"_s), Row::array());
    // "null" is valid JSON, yet it gives an empty list like the broken and the empty text do, so
    // callers need no null check.
    EXPECT_EQ(jsonDecodeSafe(u"null"_s), Row::array());
    EXPECT_EQ(jsonDecodeSafe(u""_s), Row::array());
}

// The form keeps its questions as a text and parses it on writing. A list is encoded on reading, a
// null becomes "[]", and a text is taken over unchanged even if it is invalid. "[{" thus stays
// visible in `fields` but is written as an empty list.
TEST(AnamnesisFormEntity, FieldsAreHeldAsText)
{
    struct Case {
        const char* name;
        Row fields;
        QString wantText;
        Row wantWritten;
    };
    const Case cases[] = {
        {"list", Row::array({Row{{"id", "q1"}}}), uR"([{"id":"q1"}])"_s, Row::array({Row{{"id", "q1"}}})},
        {"missing", nullptr, u"[]"_s, Row::array()},
        {"text", R"([{"id":"q1"}])", uR"([{"id":"q1"}])"_s, Row::array({Row{{"id", "q1"}}})},
        {"invalid text", "[{", u"[{"_s, Row::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnamnesisForm form = AnamnesisForm::fromJson(Row{{"office_id", 12}, {"fields", c.fields}});
        EXPECT_EQ(form.fields, c.wantText);
        EXPECT_EQ(form.toJson().at("fields"), c.wantWritten);
    }
    // Here the "fields" key is missing altogether, not null. The office id may arrive as text,
    // "12" being read as a number, but a missing one or a word throws, since a form cannot do
    // without its office.
    const AnamnesisForm form = AnamnesisForm::fromJson(Row{{"office_id", "12"}});
    EXPECT_TRUE(form.showComplaints);
    EXPECT_TRUE(form.fieldList().isEmpty());
    EXPECT_THROW(AnamnesisForm::fromJson(Row::object()), RowReadError);
    EXPECT_THROW(AnamnesisForm::fromJson(Row{{"office_id", "zwölf"}}), RowReadError);
}

// copyWith takes the new update time as its own argument and stamps it on the copy. For the
// default type, leaving it out keeps the value and `clear` removes it.
TEST(AnamnesisFormEntity, CopyWithClearsOnlyTheDefaultType)
{
    AnamnesisForm form;
    form.officeId = 12;
    form.name = u"Anamnese"_s;
    form.defaultForType = u"physiotherapie"_s;
    const DateTime later = DateTime::utc(2025, 7, 1);

    const AnamnesisForm renamed = form.copyWith(later, {.name = u"Anamnese neu"_s});
    EXPECT_EQ(renamed.name, u"Anamnese neu"_s);
    EXPECT_EQ(renamed.updatedAt, later);
    EXPECT_EQ(renamed.defaultForType, u"physiotherapie"_s);

    const AnamnesisForm cleared = form.copyWith(later, {.defaultForType = clear});
    EXPECT_EQ(cleared.defaultForType, std::nullopt);
    EXPECT_EQ(cleared.name, u"Anamnese"_s);
    EXPECT_EQ(form.copyWith(later, {.showComplaints = false}).showComplaints, false);
    // The copies above must leave the form they were made from unchanged.
    EXPECT_EQ(form.defaultForType, u"physiotherapie"_s);
}
