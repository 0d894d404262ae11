/*
 * Checks the patient entity on its way from a stored row into memory and back, then the values it
 * derives from its fields, and last the texts for genders and titles. The entity tests start from
 * a minimal row or patient, change what they are about, and go through fromJson, toJson or
 * copyWith; toJson() encrypts, toJson(false) gives plain values. They need the fixture's master
 * key, while the derived tests fill a default Patient and use none. Code that depends on the
 * current time gets a fake clock.
 */
#include <concepts>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/gender_label.h"
#include "app/data/entities/gender_type.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/title_type.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Entities have no value equality: code that needs to know what changed compares the fields it cares about.
static_assert(!std::equality_comparable<Patient>);

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

// The three required columns and nothing else. A test that needs another column adds it, so what
// it sees for the remaining columns is the entity's handling of missing keys.
Row minimalRow()
{
    return Row{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", 3}};
}

// The same patient built without parsing, for tests that should not depend on fromJson. Its id
// stays unset.
Patient minimalPatient()
{
    Patient p;
    p.firstName = u"Erika"_s;
    p.lastName = u"Muster"_s;
    p.officeId = 3;
    return p;
}

// Keeps the order in which the row iterates, so comparing the result checks the order of the keys
// as well as their names.
std::vector<std::string> keysOf(const Row& row)
{
    std::vector<std::string> keys;
    for (const auto& item : row.items())
        keys.push_back(item.key());
    return keys;
}

// Encryption needs a key; these tests use a fixed one and never the user's configuration.
class PatientEntity : public ::testing::Test {
protected:
    // fromJson and toJson take no key as an argument, so the configured one has to be in place
    // while a test runs. crypto_ is built from the same key and lets a test prepare encrypted
    // input or open encrypted output without going through the entity.
    KeyConfigGuard config_{kTestMasterKey};
    FieldCrypto crypto_ = FieldCrypto::fromHex(kTestMasterKey);
};

// GoogleTest names a suite after its fixture class, so this empty subclass gives the date test a
// suite name of its own that a filter can select.
class PatientEntityTz : public PatientEntity {};

} // namespace

TEST_F(PatientEntity, RowWithoutNamesOrPracticeDoesNotParse)
{
    struct Case {
        const char* name;
        const char* key;
        Row value; // null here means: the key is removed
        // Separates a key that is absent from one that is present with null; value is nullptr in
        // both cases. Both must be refused for names and practice.
        bool remove;
    };
    const Case cases[] = {
        {"no first name", "first_name", nullptr, true},
        {"null first name", "first_name", nullptr, false},
        {"no last name", "last_name", nullptr, true},
        {"null last name", "last_name", nullptr, false},
        {"no practice", "office_id", nullptr, true},
        {"null practice", "office_id", nullptr, false},
        {"practice as text", "office_id", "3", false},
        {"name as number", "last_name", 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Row row = minimalRow();
        if (c.remove)
            row.erase(c.key);
        else
            row[c.key] = c.value;
        // EXPECT_THROW would check only the type of the error. Catching it here also checks that
        // it names the offending column; the failure in the try block reports a row that parsed
        // after all.
        try {
            Patient::fromJson(row);
            ADD_FAILURE() << "expected RowReadError";
        } catch (const RowReadError& error) {
            EXPECT_EQ(error.key(), QString::fromLatin1(c.key));
        }
    }
}

TEST_F(PatientEntity, MissingFlagsTakeTheirDefaults)
{
    const Patient p = Patient::fromJson(minimalRow());
    // The consent flags are on unless the row says otherwise, the remaining ones are off. Changing
    // one of these defaults changes what existing rows without the column mean.
    EXPECT_TRUE(p.birthdayGreetingsEnabled);
    EXPECT_TRUE(p.appointmentRemindersEnabled);
    EXPECT_TRUE(p.reviewRequestsEnabled);
    EXPECT_TRUE(p.recallEmailsEnabled);
    EXPECT_TRUE(p.newsletterEnabled);
    EXPECT_FALSE(p.postalDispatch);
    EXPECT_FALSE(p.beihilfe);
    EXPECT_FALSE(p.coPaymentExempt);
    EXPECT_FALSE(p.deleted);

    // A null flag takes the default just like a missing one, but a value of the wrong type is an
    // error: 1 does not count as true.
    Row nullFlags = minimalRow();
    nullFlags["newsletter_enabled"] = nullptr;
    EXPECT_TRUE(Patient::fromJson(nullFlags).newsletterEnabled);
    nullFlags["newsletter_enabled"] = 1;
    EXPECT_THROW(Patient::fromJson(nullFlags), RowReadError) << "a flag is JSON true or false";
}

TEST_F(PatientEntity, ToJsonWritesEveryFieldInTableOrderWithNullId)
{
    // One column the entity does not know and one it reads but does not write; neither may turn up
    // in the output.
    Row row = minimalRow();
    row["unknown_column"] = "dropped";
    row["created_at"] = "2024-03-07T08:15:00Z";
    const Patient p = Patient::fromJson(row);
    ASSERT_TRUE(p.createdAt);

    const Row written = p.toJson(false);
    // Fields without a value are written as null and not left out, so a minimal patient still
    // yields the complete list. A new column has to be entered here at its place in the order.
    const std::vector<std::string> want = {
        "id", "title", "gender", "location", "first_name", "last_name", "office_id", "street", "house_number", "zip",
        "city", "phone_number", "email", "notes", "insurance_type", "availability", "therapist_id", "birth_date",
        "doctor", "insurance_company", "insurance_number", "insurer_id", "insured_status", "co_payment_exempt",
        "co_payment_exempt_until", "beihilfe", "insured_person", "image_url", "preferred_therapist_gender",
        "birthday_greetings_enabled", "appointment_reminders_enabled", "review_requests_enabled",
        "recall_emails_enabled", "newsletter_enabled", "postal_dispatch", "anamnesis_form_id", "salutation",
        "previous_names", "deleted"};
    EXPECT_EQ(keysOf(written), want) << "no unknown key, no created_at";
    EXPECT_TRUE(written["id"].is_null());
    EXPECT_EQ(minimalPatient().toJson(false)["id"], nullptr);
}

TEST_F(PatientEntityTz, DatesReadAsLocalMidnightAndWriteBackAsDateTexts)
{
    Row row = minimalRow();
    // The birth date is an encrypted column, so the row carries it as encrypted text; the
    // exemption date is stored plain.
    row["birth_date"] = crypto_.encrypt(u"1980-05-07"_s).toStdString();
    // The date is taken as written, and time and zone are dropped. In a zone two hours ahead of
    // UTC this instant is already 00:30 on 1 January 2027, yet the result must be local midnight
    // on 31 December 2026.
    row["co_payment_exempt_until"] = "2026-12-31T22:30:00Z";
    const Patient p = Patient::fromJson(row);
    EXPECT_EQ(p.birthDate, DateTime::local(1980, 5, 7));
    EXPECT_EQ(p.coPaymentExemptUntil, DateTime::local(2026, 12, 31));

    // The two dates are written in different forms: the birth date as a bare date, the exemption
    // date with a midnight time and no zone mark.
    const Row plain = p.toJson(false);
    EXPECT_EQ(plain["birth_date"], "1980-05-07");
    EXPECT_EQ(plain["co_payment_exempt_until"], "2026-12-31T00:00:00.000");
    const Row encrypted = p.toJson();
    EXPECT_EQ(crypto_.decrypt(rowString(encrypted["birth_date"])), u"1980-05-07"_s);
}

TEST_F(PatientEntity, NameHistoryIsHeldAsJsonTextAndWrittenAsAList)
{
    Row row = minimalRow();
    row["previous_names"] = Row::array({Row{{"first_name", "Erika"}, {"last_name", "Alt"}, {"changed_at", nullptr}}});
    const Patient p = Patient::fromJson(row);
    // The text is compared character by character, so it must be compact and keep the keys in the
    // order of the row. An explicit null for changed_at survives as well.
    EXPECT_EQ(p.previousNames, uR"([{"first_name":"Erika","last_name":"Alt","changed_at":null}])"_s);
    EXPECT_EQ(p.toJson(false)["previous_names"], row["previous_names"]);

    // No history and empty text are both written as an empty list, not as null.
    for (const std::optional<QString>& text : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        Patient empty = minimalPatient();
        empty.previousNames = text;
        EXPECT_EQ(empty.toJson(false)["previous_names"], Row::array());
    }
}

TEST_F(PatientEntity, EncryptedColumnsLeaveToJsonEncryptedAndComeBackPlain)
{
    Patient p = minimalPatient();
    // The capitals matter for the hash check below.
    p.email = u"Erika@Example.de"_s;
    p.city = u"Berlin"_s;
    p.insuranceType = u"law"_s;
    p.location = u"52.5,13.4"_s;
    p.previousNames = uR"([{"first_name":"Erika","last_name":"Alt","changed_at":null}])"_s;

    // Covers the two required names, optional texts and the name history. The history is a list in
    // plain output but becomes a single encrypted value here.
    const Row encrypted = p.toJson();
    for (const char* key : {"first_name", "last_name", "email", "city", "location", "previous_names"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(FieldCrypto::isEncrypted(encrypted[key]));
    }
    EXPECT_EQ(encrypted["insurance_type"], "law");
    EXPECT_EQ(encrypted["street"], nullptr) << "null stays null";
    EXPECT_EQ(encrypted["email_hash"], rowValue(*crypto_.emailHash(u"erika@example.de"_s)));

    // Patients cannot be compared with ==, so the round trip is judged by the plain output of
    // both. The dump also covers the order of the keys.
    const Patient back = Patient::fromJson(encrypted);
    EXPECT_EQ(back.toJson(false).dump(), p.toJson(false).dump());

    const Row plain = p.toJson(false);
    EXPECT_EQ(plain["first_name"], "Erika");
    EXPECT_FALSE(plain.contains("email_hash"));
}

TEST_F(PatientEntity, CopyWithClearsOptionalFieldsButKeepsNamesAndFlags)
{
    Patient p = minimalPatient();
    p.email = u"a@b.de"_s;
    p.city = u"Köln"_s;
    p.therapistId = 9;
    p.postalDispatch = true;
    p.insurerId = 5;

    // Clearable fields have three states: a value sets the field, clear empties it, and leaving it
    // out keeps it. Designated initializers must follow the declaration order of the members, so
    // keep that order when adding one.
    const Patient cleared = p.copyWith({.city = u"Berlin"_s, .email = clear, .therapistId = clear});
    EXPECT_EQ(cleared.email, std::nullopt);
    EXPECT_EQ(cleared.therapistId, std::nullopt);
    EXPECT_EQ(cleared.city, u"Berlin"_s);
    EXPECT_EQ(p.email, u"a@b.de"_s) << "the original is unchanged";

    // For names and flags null means "keep", so copyWith offers no way to empty them.
    const Patient kept = p.copyWith({.firstName = std::nullopt, .postalDispatch = std::nullopt});
    EXPECT_EQ(kept.firstName, u"Erika"_s);
    EXPECT_TRUE(kept.postalDispatch);
    EXPECT_EQ(kept.email, u"a@b.de"_s) << "a left-out clearable field keeps its value";
    EXPECT_EQ(kept.insurerId, 5) << "fields copyWith does not accept are carried over";

    // An explicit false is a value and not "left out", so it must overwrite the stored true.
    const Patient renamed = p.copyWith({.lastName = u"Beispiel"_s, .postalDispatch = false});
    EXPECT_EQ(renamed.lastName, u"Beispiel"_s);
    EXPECT_FALSE(renamed.postalDispatch);
}

TEST_F(PatientEntity, PreviousNamesListSkipsWhatItCannotRead)
{
    const QString encryptedName = crypto_.encrypt(u"Alt"_s);
    // A well-formed encrypted text made with a different key. The test key cannot open it, unlike
    // the malformed text in the table, which is not treated as encrypted data at all.
    const QString foreignName = FieldCrypto::fromHex(QString(64, u'f')).encrypt(u"Fremd"_s);
    struct Case {
        const char* name;
        std::optional<QString> history;
        std::vector<std::string> want; // full names
    };
    // Reading the history never throws for these inputs. Text that is no JSON list gives an empty
    // result, and single entries without a usable name are skipped. Two encrypted cases differ:
    // "enc1:nodot" is kept as if it were a name, while a name under another key empties the whole
    // list, even the readable "A Eins" before it.
    const Case cases[] = {
        {"no history", std::nullopt, {}},
        {"empty text", u""_s, {}},
        {"not json", u"[{"_s, {}},
        {"a map instead of a list", uR"({"first_name":"A","last_name":"B"})"_s, {}},
        {"entries in order, non-objects and nameless entries dropped",
         uR"([{"first_name":"A","last_name":"Eins"},5,{"first_name":"","last_name":null},{"first_name":"B","last_name":"Zwei"}])"_s,
         {"A Eins", "B Zwei"}},
        {"names by their text form", uR"([{"first_name":12,"last_name":true}])"_s, {"12 true"}},
        {"encrypted name is decrypted", uR"([{"first_name":"A","last_name":")"_s + encryptedName + uR"("}])"_s, {"A Alt"}},
        {"malformed encrypted name is kept", uR"([{"first_name":"A","last_name":"enc1:nodot"}])"_s, {"A enc1:nodot"}},
        {"name under another key empties the list",
         uR"([{"first_name":"A","last_name":"Eins"},{"first_name":"B","last_name":")"_s + foreignName + uR"("}])"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patient p = minimalPatient();
        p.previousNames = c.history;
        std::vector<std::string> got;
        // The full name joins both parts with a blank, so {"first_name":12,"last_name":true} shows
        // up as "12 true".
        for (const PreviousName& name : p.previousNamesList())
            got.push_back(name.fullName().toStdString());
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(PatientEntity, RecordNameChangeExtendsTheHistoryOfThePreviousVersion)
{
    // A fixed time in UTC, because it appears in the recorded entry as 2025-01-02T03:04:05.000Z.
    FakeClock clock(DateTime::utc(2025, 1, 2, 3, 4, 5).microsecondsSinceEpoch());
    Patient before = minimalPatient();
    // The time carries an offset on purpose: 12:00 at +01:00 must come out as 11:00 UTC when the
    // history is written again.
    before.previousNames = uR"([{"first_name":"Erika","last_name":"Alt","changed_at":"2020-01-01T12:00:00+01:00"}])"_s;
    Patient after = before.copyWith({.lastName = u"Neu"_s});
    // The history has to come from the previous version. This text on the new version must be
    // ignored and replaced.
    after.previousNames = uR"([{"first_name":"Ignored","last_name":"Own history"}])"_s;

    // The new entry holds the name that was given up, "Erika Muster", and not the new name "Neu".
    // It goes after the older entries.
    const Patient recorded = after.recordNameChangeFrom(before, clock);
    EXPECT_EQ(Row::parse(recorded.previousNames->toStdString()),
              Row::parse(R"([{"first_name":"Erika","last_name":"Alt","changed_at":"2020-01-01T11:00:00.000Z"},
                             {"first_name":"Erika","last_name":"Muster","changed_at":"2025-01-02T03:04:05.000Z"}])"));

    // Names are compared without surrounding blanks, so " Erika " is no change. The history then
    // stays exactly the same text, its +01:00 time included, and the new spelling of the name is
    // kept.
    const Patient blanksOnly = before.copyWith({.firstName = u" Erika "_s}).recordNameChangeFrom(before, clock);
    EXPECT_EQ(blanksOnly.previousNames, before.previousNames);
    EXPECT_EQ(blanksOnly.firstName, u" Erika "_s);
}

TEST_F(PatientEntity, WithNameHistoryForUpdate)
{
    FakeClock clock(DateTime::utc(2025, 1, 2, 3, 4, 5).microsecondsSinceEpoch());
    Patient stored = minimalPatient();
    stored.id = 7;

    const Row rename = {{"last_name", " Beispiel "}, {"city", "Berlin"}};
    // The result is the update itself with previous_names added. The stored patient has no
    // history, so the list has just the entry for the old name.
    const Row sent = stored.withNameHistoryForUpdate(rename, clock);
    EXPECT_EQ(sent["last_name"], " Beispiel ") << "the update's own values are left as given";
    EXPECT_EQ(sent["city"], "Berlin");
    EXPECT_EQ(sent["previous_names"],
              Row::parse(R"([{"first_name":"Erika","last_name":"Muster","changed_at":"2025-01-02T03:04:05.000Z"}])"));

    struct Case {
        const char* name;
        Row updates;
    };
    // When the name does not change, the update comes back as it was, without a previous_names
    // key. A null name counts as no change.
    const Case unchanged[] = {
        {"no names", Row{{"city", "Berlin"}}},
        {"blanks around the same names", Row{{"first_name", "  Erika"}, {"last_name", "Muster "}}},
        {"null names", Row{{"first_name", nullptr}}},
    };
    for (const Case& c : unchanged) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stored.withNameHistoryForUpdate(c.updates, clock), c.updates);
    }

    // A stored name with blanks around it is not renamed by an update that leaves the names alone.
    const Patient padded = stored.copyWith({.firstName = u" Erika "_s});
    EXPECT_EQ(padded.withNameHistoryForUpdate(Row{{"city", "Berlin"}}, clock), (Row{{"city", "Berlin"}}));

    // A name of the wrong type is refused here just as it is when a row is read.
    EXPECT_THROW(stored.withNameHistoryForUpdate(Row{{"first_name", 5}}, clock), RowReadError);
}

TEST(PatientDerived, FormattedNameAndAddress)
{
    struct Case {
        const char* name;
        const char16_t *first, *last;
        std::optional<QString> street, houseNumber, zip, city;
        const char16_t *wantName, *wantAddress;
    };
    // Name and address are built from the parts that are present, and empty text counts as
    // missing. The comma stands in the full address but not in the shorter ones: without a house
    // number the street is followed by a blank and the zip, and "5" with "Berlin" alone gives "5
    // Berlin".
    const Case cases[] = {
        {"everything", u"Erika", u"Muster", u"Hauptstr."_s, u"5"_s, u"12345"_s, u"Berlin"_s, u"Erika Muster",
         u"Hauptstr. 5, 12345 Berlin"},
        {"no house number", u"Erika", u"Muster", u"Hauptstr."_s, std::nullopt, u"12345"_s, u"Berlin"_s,
         u"Erika Muster", u"Hauptstr. 12345 Berlin"},
        {"empty parts count as missing", u"", u"Muster", u""_s, u"5"_s, u""_s, u"Berlin"_s, u"Muster", u"5 Berlin"},
        {"nothing", u"Erika", u"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, u"Erika", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patient p;
        p.firstName = QString::fromUtf16(c.first);
        p.lastName = QString::fromUtf16(c.last);
        p.street = c.street;
        p.houseNumber = c.houseNumber;
        p.zip = c.zip;
        p.city = c.city;
        EXPECT_EQ(p.formattedName(), QString::fromUtf16(c.wantName));
        EXPECT_EQ(p.formattedAddress(), QString::fromUtf16(c.wantAddress));
    }
}

TEST(PatientDerived, ParseLocation)
{
    using Position = std::optional<std::pair<double, double>>;
    struct Case {
        std::optional<QString> location;
        Position want;
    };
    // Latitude comes first and must lie within -90 to 90, longitude within -180 to 180, limits
    // included. There must be exactly two numbers; blanks around them are ignored. The "nan" case
    // guards the range check: comparisons with NaN are false, so a check that only rejects values
    // outside the limits would let it through.
    const Case cases[] = {
        {u"52.5, 13.4"_s, std::pair(52.5, 13.4)},
        {u" -90,180 "_s, std::pair(-90.0, 180.0)},
        {u"91,0"_s, std::nullopt},
        {u"0,-180.5"_s, std::nullopt},
        {u"52.5"_s, std::nullopt},
        {u"1,2,3"_s, std::nullopt},
        {u"a,b"_s, std::nullopt},
        {u"nan,0"_s, std::nullopt},
        {u"  "_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.value_or(u"<none>"_s).toStdString());
        Patient p;
        p.location = c.location;
        EXPECT_EQ(p.parseLocation(), c.want);
    }
}

TEST(PatientDerived, AcceptsTherapistGender)
{
    struct Case {
        std::optional<QString> preference;
        std::optional<QString> therapist;
        bool want;
    };
    // Only a known opposite is refused: a wish for "female" rules out a male therapist, but not a
    // diverse one or one whose gender is unset. The therapist's text may be German, as "männlich"
    // shows. The preference must be spelled exactly, so "Female" counts as no preference.
    const Case cases[] = {
        {u"female"_s, u"male"_s, false},     {u"female"_s, u"diverse"_s, true}, {u"female"_s, std::nullopt, true},
        {u"female"_s, u"female"_s, true},    {u"male"_s, u"female"_s, false},   {u"male"_s, u"männlich"_s, true},
        {u"diverse"_s, u"male"_s, true},     {u"Female"_s, u"male"_s, true},    {std::nullopt, u"female"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preference.value_or(u"<none>"_s).toStdString() + " / " + c.therapist.value_or(u"<none>"_s).toStdString());
        Patient p;
        p.preferredTherapistGender = c.preference;
        EXPECT_EQ(p.acceptsTherapistGender(c.therapist), c.want);
    }
}

TEST(PatientDerivedTz, HasBirthdayToday)
{
    struct Case {
        const char* name;
        std::optional<DateTime> birthDate;
        DateTime today;
        bool want;
    };
    // Month and day are compared in local time up to the end of the day, hence 23:59. A birthday
    // on 29 February does not move to 1 March in a year without that day.
    const Case cases[] = {
        {"birthday", DateTime::local(1980, 5, 7), DateTime::local(2025, 5, 7, 23, 59), true},
        {"day before", DateTime::local(1980, 5, 7), DateTime::local(2025, 5, 6, 12), false},
        {"same day other month", DateTime::local(1980, 5, 7), DateTime::local(2025, 6, 7), false},
        {"29 February in a leap year", DateTime::local(2000, 2, 29), DateTime::local(2024, 2, 29), true},
        {"29 February not on 1 March", DateTime::local(2000, 2, 29), DateTime::local(2025, 3, 1), false},
        {"no birth date", std::nullopt, DateTime::local(2025, 5, 7), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(c.today.microsecondsSinceEpoch());
        Patient p;
        p.birthDate = c.birthDate;
        EXPECT_EQ(p.hasBirthdayToday(clock), c.want);
    }
}

TEST(GenderAndTitle, GenderTexts)
{
    struct Case {
        std::optional<QString> text;
        std::optional<GenderType> want;
        bool female;
    };
    // German and English words and the forms of address are accepted in any case and with blanks
    // around them. Unknown text such as "x" becomes notSpecified, while blank or missing text
    // gives no value. "MÄNNLICH" needs lower-casing that handles umlauts, not only ASCII letters.
    const Case cases[] = {
        {u" Weiblich "_s, GenderType::female, true},
        {u"FRAU"_s, GenderType::female, true},
        {u"female"_s, GenderType::female, true},
        {u"MÄNNLICH"_s, GenderType::male, false},
        {u"herr"_s, GenderType::male, false},
        {u"male"_s, GenderType::male, false},
        {u"Divers"_s, GenderType::diverse, false},
        {u"diverse"_s, GenderType::diverse, false},
        {u"notSpecified"_s, GenderType::notSpecified, false},
        {u"x"_s, GenderType::notSpecified, false},
        {u"  "_s, std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(genderTypeFromValue(c.text), c.want);
        EXPECT_EQ(isFemaleGender(c.text), c.female);
    }
}

TEST(GenderAndTitle, GenderLabelsAreTheFormsWords)
{
    const std::pair<GenderType, QString> cases[] = {
        {GenderType::male, u"männlich"_s},
        {GenderType::female, u"weiblich"_s},
        {GenderType::diverse, u"divers"_s},
        {GenderType::notSpecified, u"Keine Angabe"_s},
    };
    for (const auto& [gender, label] : cases) {
        // The plain form takes a gender. The form with an optional needs a text for the unset
        // case, which must not appear when a gender is given.
        EXPECT_EQ(genderTypeLabel(gender), label);
        EXPECT_EQ(genderTypeLabel(std::optional<GenderType>(gender), u"–"_s), label);
    }
    EXPECT_EQ(genderTypeLabel(std::nullopt, u"Keine Angabe"_s), u"Keine Angabe"_s) << "the caller names an unset choice";
    // QString compares null and empty text as equal, so this accepts either as the result.
    EXPECT_EQ(genderTypeLabel(std::nullopt, QString()), QString());
}

TEST(GenderAndTitle, StoredNamesRoundTrip)
{
    // The stored name must read back as the same value. Extend these lists with each new
    // enumerator, or its round trip goes unchecked.
    for (const GenderType gender : {GenderType::male, GenderType::female, GenderType::diverse, GenderType::notSpecified})
        EXPECT_EQ(genderTypeFromValue(genderTypeName(gender)), gender);
    EXPECT_EQ(genderTypeName(GenderType::notSpecified), u"notSpecified"_s);

    for (const TitleType title : {TitleType::herr, TitleType::frau, TitleType::dr, TitleType::profDr, TitleType::drMed,
                                  TitleType::prof, TitleType::empty})
        EXPECT_EQ(titleTypeFromName(titleTypeName(title)), title);
    EXPECT_EQ(titleTypeName(TitleType::profDr), u"profDr"_s);
    // Display text is not a stored name: "Dr." is refused although a title dr exists.
    // TitleType::empty is a value with a name of its own and differs from the null returned here.
    EXPECT_EQ(titleTypeFromName(u"Dr."_s), std::nullopt);
    EXPECT_EQ(titleTypeFromName(u"profdr"_s), std::nullopt) << "names are exact";
    EXPECT_EQ(titleTypeFromName(std::nullopt), std::nullopt);
}
