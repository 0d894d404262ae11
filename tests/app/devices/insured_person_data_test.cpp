/*
 * Checks the value type for health-card data by itself, with neither card nor reader: how it
 * builds the full name, when it counts as usable, how two values merge and what its text form
 * shows. The tests run through tables of named cases, except for the text form, and compare whole
 * values where they can. An absent field and a blank one are different inputs here, and name and
 * usability have to treat them alike.
 */
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QDate>

#include "app/data/services/devices/insured_person_data.h"
#include "tests/app/devices/insured_person_data_printer.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(InsuredPersonData, FullNameJoinsPrefixGivenAdditionAndFamilyName)
{
    // The parts are joined by single spaces in the order prefix, given name, addition, family
    // name. A part of blanks or of no characters must drop out together with its space: "  ",
    // "Anna", "", "Berg" gives "Anna Berg". Nothing set gives an empty text, not a null value.
    const struct {
        const char* name;
        InsuredPersonData data;
        QString want;
    } cases[] = {
        {"all four, prefix first",
         {.firstName = u"Anna"_s, .lastName = u"Berg"_s, .namePrefix = u"von"_s, .nameAddition = u"Freifrau"_s},
         u"von Anna Freifrau Berg"_s},
        {"family name only", {.lastName = u"Berg"_s}, u"Berg"_s},
        {"blank parts left out",
         {.firstName = u"Anna"_s, .lastName = u"Berg"_s, .namePrefix = u"  "_s, .nameAddition = u""_s},
         u"Anna Berg"_s},
        {"nothing", {}, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.data.fullName(), c.want);
    }
}

TEST(InsuredPersonData, IsUsableWithAFamilyNameOrAnInsuranceNumber)
{
    // Either of the two fields is enough, provided it holds more than blanks. Other fields do not
    // count, however many are filled.
    const struct {
        const char* name;
        InsuredPersonData data;
        bool want;
    } cases[] = {
        {"family name only", {.lastName = u"Berg"_s}, true},
        {"insurance number only", {.insuranceNumber = u"X110411675"_s}, true},
        {"blank family name and number", {.lastName = u"  "_s, .insuranceNumber = u" "_s}, false},
        {"given name and insurer only",
         {.firstName = u"Anna"_s, .insurerName = u"Kasse"_s, .insurerId = u"109519005"_s}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.data.isUsable(), c.want);
    }
}

TEST(InsuredPersonData, MergeTakesTheOtherValueWhereItIsPresent)
{
    // Per field: this value's "a", the other's "b".
    using Field = std::function<void(InsuredPersonData&, bool isOther)>;
    // Takes a pointer to a member and returns a setter, so one loop can run over fields of
    // different types. The member pointer is captured by value and outlives this call.
    const auto text = [](std::optional<QString> InsuredPersonData::*field) -> Field {
        return [field](InsuredPersonData& data, bool isOther) { data.*field = isOther ? u"b"_s : u"a"_s; };
    };
    // The two dates differ from each other, as "a" and "b" do for texts, so a merge that picks the
    // wrong side shows up.
    const auto date = [](std::optional<QDate> InsuredPersonData::*field) -> Field {
        return [field](InsuredPersonData& data, bool isOther) {
            data.*field = isOther ? QDate(2000, 2, 2) : QDate(1999, 1, 1);
        };
    };
    // Lists the fields by hand. A field added to the type is not tested for merging until it gets
    // a row here.
    const struct {
        const char* name;
        Field set;
    } fields[] = {
        {"firstName", text(&InsuredPersonData::firstName)},
        {"lastName", text(&InsuredPersonData::lastName)},
        {"namePrefix", text(&InsuredPersonData::namePrefix)},
        {"nameAddition", text(&InsuredPersonData::nameAddition)},
        {"birthDate", date(&InsuredPersonData::birthDate)},
        {"gender", text(&InsuredPersonData::gender)},
        {"street", text(&InsuredPersonData::street)},
        {"houseNumber", text(&InsuredPersonData::houseNumber)},
        {"zipCode", text(&InsuredPersonData::zipCode)},
        {"city", text(&InsuredPersonData::city)},
        {"countryCode", text(&InsuredPersonData::countryCode)},
        {"insuranceNumber", text(&InsuredPersonData::insuranceNumber)},
        {"insurerName", text(&InsuredPersonData::insurerName)},
        {"insurerId", text(&InsuredPersonData::insurerId)},
        {"insuredKind", text(&InsuredPersonData::insuredKind)},
        {"coverageStart", date(&InsuredPersonData::coverageStart)},
        {"coverageEnd", date(&InsuredPersonData::coverageEnd)},
    };
    for (const auto& field : fields) {
        SCOPED_TRACE(field.name);
        // Each value carries only this field, so the merge must give back one of them exactly.
        InsuredPersonData mine;
        // Both start with every field absent. If mergeWith copied a value into the wrong field,
        // say city into street, the result would equal neither of them.
        InsuredPersonData other;
        field.set(mine, false);
        field.set(other, true);
        // The three checks cover the ways a field can be present: on both sides, only here, only
        // in the other. An absent value in the other must not erase the one held here.
        EXPECT_EQ(mine.mergeWith(other), other) << "both set: the other's";
        EXPECT_EQ(mine.mergeWith(InsuredPersonData{}), mine) << "other absent: this one's";
        EXPECT_EQ(InsuredPersonData{}.mergeWith(other), other) << "this absent: the other's";
    }
}

TEST(InsuredPersonData, TextFormNamesPersonNumberAndInsurer)
{
    const InsuredPersonData full{.firstName = u"Anna"_s,
                                 .lastName = u"Berg"_s,
                                 .namePrefix = u"von"_s,
                                 .insuranceNumber = u"X110411675"_s,
                                 .insurerName = u"Kasse Nord"_s,
                                 .insurerId = u"109519005"_s};
    EXPECT_EQ(full.toString(), u"InsuredPersonData(von Anna Berg, KVNR: X110411675, Kasse: Kasse Nord/109519005)"_s);
    // Absent values appear as the word null, but an absent name leaves just the comma behind the
    // bracket.
    EXPECT_EQ(InsuredPersonData{}.toString(), u"InsuredPersonData(, KVNR: null, Kasse: null/null)"_s);
}
