// From table rows to patients: the converters for dates, titles, genders, insurance types, names and
// addresses, and the rules of buildPatients.
#include <gtest/gtest.h>

#include <optional>

#include <QString>
#include <QStringList>

#include "app/data/services/patients/import/patient_import_service.h"
#include "tests/app/patients/import/import_test_printers.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using F = PatientImportField;

// "yyyy-MM-dd" of a parsed date (local midnight), or "none".
QString dateText(const std::optional<DateTime>& date)
{
    // A missing date becomes a word that no formatted date can equal, so one string comparison
    // covers both outcomes.
    if (!date)
        return u"none"_s;
    // A date in UTC or with a time of day yields a text that matches no expected value. The case
    // then fails and shows the time that was found, instead of passing because the day happens to
    // be right.
    if (date->isUtc() || date->hour() != 0 || date->minute() != 0)
        return u"not local midnight: "_s + date->toIso8601String();
    return date->toQDate().toString(u"yyyy-MM-dd"_s);
}

// Saturday, 15 June 2024, local noon.
struct ImportClock {
    // Declared before service because members are constructed in this order and the service is
    // given the clock. Noon leaves room on both sides of the day, so today and tomorrow are clear
    // in local time.
    FakeClock clock{DateTime::local(2024, 6, 15, 12).microsecondsSinceEpoch()};
    // The first two dependencies are null, so this world suits only parsing and building, which
    // get by without them.
    PatientImportService service{nullptr, nullptr, clock};
};

} // namespace

// Dates depend on the local zone (midnight, "now"), so they run in every test zone.
TEST(PatientImportConvertTz, ParseDate)
{
    // parseDate is called on an instance, unlike the converters further down, because its result
    // depends on the clock: it decides the century of a short year and which dates lie in the
    // future.
    ImportClock world;
    struct Case {
        const char* text;
        const char* want;
    };
    // With the day first, dots, slashes and dashes all work, but nothing may follow the year. With
    // the year first, only dashes work, and text after the day is ignored. Short years are
    // measured against 2024: 85 is above 24 and gives 1985, 24 gives 2024, and 25 gives 1925. The
    // accepted range runs from 1900-01-01 to today, and days that do not exist, such as
    // 29.02.2023, are refused and not moved into March.
    const Case cases[] = {
        {"31.02.1980", "none"},
        {"1.2.85", "1985-02-01"},
        {"01.02.1985", "1985-02-01"},
        {" 5/3/1980 ", "1980-03-05"},
        {"5-3-1980", "1980-03-05"},
        {"2024-03-05T10:00", "2024-03-05"},
        {"2024-3-5 Uhr egal", "2024-03-05"},
        {"1.2.24", "2024-02-01"},
        {"1.2.25", "1925-02-01"}, // two digits ahead of this year: the century before
        {"29.02.2024", "2024-02-29"},
        {"29.02.2023", "none"},
        {"1899-12-31", "none"},
        {"1900-01-01", "1900-01-01"},
        {"5.3.980", "none"},
        {"15.06.2024", "2024-06-15"}, // today
        {"16.06.2024", "none"},       // tomorrow
        {"2024-06-16", "none"},
        {"13.13.2000", "none"},
        {"0.1.2000", "none"},
        {"32.1.2000", "none"},
        {"1985/02/01", "none"},
        {"Geb. 05.03.1980", "none"},
        {"05.03.1980 geboren", "none"},
        {"٠١.٠٢.١٩٨٥", "none"}, // only ASCII digits count
        {"", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The input holds non-ASCII digits and needs UTF-8, while the expected text is plain
        // ASCII.
        EXPECT_EQ(dateText(world.service.parseDate(QString::fromUtf8(c.text))), QString::fromLatin1(c.want));
    }
    // A missing cell ends like an unreadable one: no date and no error.
    EXPECT_EQ(world.service.parseDate(std::nullopt), std::nullopt);
}

TEST(PatientImportConvert, TitleGenderAndInsuranceType)
{
    struct TitleCase {
        const char* text;
        std::optional<TitleType> want;
    };
    // Case and outer blanks do not matter, but the whole text must be a known spelling. "DR" is
    // accepted, while "Prof.Dr" without its last dot is not. "Frau Dr." gives nothing, although
    // each half would be known on its own.
    const TitleCase titles[] = {
        {"Prof. Dr.", TitleType::profDr}, {"Prof.Dr.", TitleType::profDr}, {"Prof.Dr", std::nullopt},
        {"Hr.", TitleType::herr},
        {"Dr. med.", TitleType::drMed},   {"DR", TitleType::dr},          {" frau ", TitleType::frau},
        {"Fr.", TitleType::frau},         {"Prof", TitleType::prof},      {"Dr. rer. nat.", std::nullopt},
        {"Frau Dr.", std::nullopt},       {"", std::nullopt},
    };
    for (const TitleCase& c : titles) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PatientImportService::parseTitle(QString::fromUtf8(c.text)), c.want);
    }

    struct GenderCase {
        const char* text;
        std::optional<GenderType> want;
    };
    // Single letters, German words and the form of address are accepted in either case, and the
    // umlaut may be written as ae. An abbreviation such as "weibl." is not completed to the full
    // word.
    const GenderCase genders[] = {
        {"männlich", GenderType::male},   {"MAENNLICH", GenderType::male}, {"Herr", GenderType::male},
        {"m", GenderType::male},          {"w", GenderType::female},       {"F", GenderType::female},
        {"Frau", GenderType::female},     {"divers", GenderType::diverse}, {" d ", GenderType::diverse},
        {"x", std::nullopt},              {"weibl.", std::nullopt},        {"", std::nullopt},
    };
    for (const GenderCase& c : genders) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PatientImportService::parseGender(QString::fromUtf8(c.text)), c.want);
    }

    struct InsuranceCase {
        const char* text;
        std::optional<InsuranceType> want;
    };
    // Longer words match inside the text, as in "Berufsgenossenschaft Bau", but the short BG does
    // not match as the start of "BGV". The order of the rules shows in "private Krankenkasse",
    // which has a word for both kinds and comes out as law.
    const InsuranceCase insurances[] = {
        {"AOK Krankenkasse", InsuranceType::law},
        {"gesetzlich versichert", InsuranceType::law},
        {"GKV", InsuranceType::law},
        {"private Krankenkasse", InsuranceType::law}, // the statutory rule comes first
        {"Privatpatient", InsuranceType::private_},
        {"PKV", InsuranceType::private_},
        {"BG", InsuranceType::professionalAssociation},
        {"Berufsgenossenschaft Bau", InsuranceType::professionalAssociation},
        {"Unfallversicherung", InsuranceType::professionalAssociation},
        {"Selbstzahler", InsuranceType::selfPayer},
        {"Beihilfe", std::nullopt},
        {"BGV", std::nullopt},
        {"", std::nullopt},
    };
    for (const InsuranceCase& c : insurances) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PatientImportService::parseInsuranceType(QString::fromUtf8(c.text)), c.want);
    }
    // A missing cell is no value for each of the three, just like the empty text in the tables
    // above.
    EXPECT_EQ(PatientImportService::parseTitle(std::nullopt), std::nullopt);
    EXPECT_EQ(PatientImportService::parseGender(std::nullopt), std::nullopt);
    EXPECT_EQ(PatientImportService::parseInsuranceType(std::nullopt), std::nullopt);
}

TEST(PatientImportConvert, SplitFullNameAndAddress)
{
    using Name = PatientImportService::Name;
    struct NameCase {
        const char* text;
        Name want;
    };
    // With a comma, the first one separates last name from first name and later ones stay in the
    // first name: "Müller , Anna, Lena" gives "Anna, Lena". Without a comma, the last word is the
    // last name and the rest the first name. Runs of blanks and tabs shrink to one space.
    const NameCase names[] = {
        {"Müller, Anna Lena", {u"Anna Lena"_s, u"Müller"_s}},
        {"Anna Lena Müller", {u"Anna Lena"_s, u"Müller"_s}},
        {"Müller", {QString(), u"Müller"_s}},
        {"  Anna \t Lena   Müller ", {u"Anna Lena"_s, u"Müller"_s}},
        {"Müller , Anna, Lena", {u"Anna, Lena"_s, u"Müller"_s}},
        {", Anna", {u"Anna"_s, QString()}},
        {"", {QString(), QString()}},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PatientImportService::splitFullName(QString::fromUtf8(c.text)), c.want);
    }

    using Address = PatientImportService::StreetAndNumber;
    struct AddressCase {
        const char* text;
        Address want;
    };
    // The number is taken from the end of the text and has to begin with a digit. "Straße des 17.
    // Juni 5" therefore splits before the 5 and keeps the 17, and "12 Main Street" stays whole. A
    // comma before the number is dropped, while a range or a letter after a blank stays part of
    // it. A part that is not there is nullopt, not an empty string.
    const AddressCase addresses[] = {
        {"Hauptstraße 12a", {u"Hauptstraße"_s, u"12a"_s}},
        {"Am Markt, 3/1", {u"Am Markt"_s, u"3/1"_s}},
        {"Marktplatz", {u"Marktplatz"_s, std::nullopt}},
        {"Straße des 17. Juni 5", {u"Straße des 17. Juni"_s, u"5"_s}},
        {"Weg 12 - 14", {u"Weg"_s, u"12 - 14"_s}},
        {" Lindenallee   7 b ", {u"Lindenallee"_s, u"7 b"_s}},
        {"12 Main Street", {u"12 Main Street"_s, std::nullopt}},
        {"", {std::nullopt, std::nullopt}},
    };
    for (const AddressCase& c : addresses) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PatientImportService::splitStreetAndNumber(QString::fromUtf8(c.text)), c.want);
    }
}

TEST(PatientImportBuild, EveryFieldAndTheFlagsOfANewPatient)
{
    ImportClock world;
    PatientImportTable table;
    // Headers, row cells and the order list below run in parallel, 18 entries each. A new column
    // has to go into the same place in all three.
    table.headers = {u"Anrede"_s,  u"Geschlecht"_s, u"Vorname"_s, u"Nachname"_s, u"Geb"_s,    u"Straße"_s,
                     u"Nr"_s,      u"PLZ"_s,        u"Ort"_s,     u"Tel"_s,      u"Mail"_s,   u"Kassenart"_s,
                     u"Kasse"_s,   u"KVNR"_s,       u"Arzt"_s,    u"Notiz"_s,    u"Adresse"_s, u"Name"_s};
    // The last two cells fill the combined address and name fields. They must lose, since the row
    // also has a street, house number, first name and last name of its own.
    table.rows = {{u"Prof. Dr."_s, u"w"_s, u"Anna"_s, u"Müller"_s, u"01.02.1985"_s, u"Hauptstraße"_s, u"12a"_s,
                   u"12345"_s, u"Köln"_s, u"0221 1234"_s, u"anna@example.de"_s, u"GKV"_s, u"AOK"_s, u"A123456789"_s,
                   u"Dr. Roth"_s, u"Knie"_s, u"Ignoriert 1"_s, u"Ignoriert Auch"_s}};
    PatientImportColumnMapping mapping;
    const QList<F> order = {F::title,   F::gender,      F::firstName,     F::lastName,         F::birthDate,
                            F::street,  F::houseNumber, F::zip,           F::city,             F::phoneNumber,
                            F::email,   F::insuranceType, F::insuranceCompany, F::insuranceNumber, F::doctor,
                            F::notes,   F::streetAndNumber, F::fullName};
    // The key is the column index: 0 maps to the title, 17 to the full name.
    for (int i = 0; i < order.size(); ++i)
        mapping[i] = order[i];

    const PatientImportBuildResult built = world.service.buildPatients(mapping, 42, table);
    ASSERT_EQ(built.patients.size(), 1u);
    EXPECT_EQ(built.skipped, 0);
    const Patient& p = built.patients.front();
    // The patient is built but not stored yet, so it has no id. The office id is the 42 passed in.
    EXPECT_EQ(p.id, std::nullopt);
    EXPECT_EQ(p.officeId, 42);
    // Recognised values are kept as the name of the enum constant, not as the cell's text: "Prof.
    // Dr." becomes profDr, "w" becomes female and, further down, "GKV" becomes law.
    EXPECT_EQ(p.title, u"profDr"_s);
    EXPECT_EQ(p.gender, u"female"_s);
    EXPECT_EQ(p.firstName, u"Anna"_s);
    EXPECT_EQ(p.lastName, u"Müller"_s);
    EXPECT_EQ(dateText(p.birthDate), u"1985-02-01"_s);
    // Without "Ignoriert", so the combined address column had no effect.
    EXPECT_EQ(p.street, u"Hauptstraße"_s);
    EXPECT_EQ(p.houseNumber, u"12a"_s);
    EXPECT_EQ(p.zip, u"12345"_s);
    EXPECT_EQ(p.city, u"Köln"_s);
    EXPECT_EQ(p.phoneNumber, u"0221 1234"_s);
    EXPECT_EQ(p.email, u"anna@example.de"_s);
    EXPECT_EQ(p.insuranceType, u"law"_s);
    EXPECT_EQ(p.insuranceCompany, u"AOK"_s);
    EXPECT_EQ(p.insuranceNumber, u"A123456789"_s);
    EXPECT_EQ(p.doctor, u"Dr. Roth"_s);
    EXPECT_EQ(p.notes, u"Knie"_s);
    // No column in the table speaks for these flags, so their values come from the build itself:
    // mailings and reminders start on, while exemptions, postal dispatch and deletion start off.
    EXPECT_FALSE(p.coPaymentExempt);
    EXPECT_FALSE(p.beihilfe);
    EXPECT_TRUE(p.birthdayGreetingsEnabled);
    EXPECT_TRUE(p.appointmentRemindersEnabled);
    EXPECT_TRUE(p.reviewRequestsEnabled);
    EXPECT_TRUE(p.recallEmailsEnabled);
    EXPECT_TRUE(p.newsletterEnabled);
    EXPECT_FALSE(p.postalDispatch);
    EXPECT_FALSE(p.deleted);
    // Nothing the file cannot tell.
    EXPECT_EQ(p.therapistId, std::nullopt);
    EXPECT_EQ(p.insurerId, std::nullopt);
    EXPECT_EQ(p.salutation, std::nullopt);
    EXPECT_EQ(p.location, std::nullopt);
}

TEST(PatientImportBuild, RowRules)
{
    ImportClock world;
    struct Case {
        const char* name;
        // May map a column to no field or name an index beyond the end of the row; the last case
        // does both.
        PatientImportColumnMapping mapping;
        QStringList row;
        // Of the built patient; skipped when firstName and lastName are both null.
        const char* firstName;
        const char* lastName;
        std::optional<QString> gender;
        std::optional<QString> street;
        std::optional<QString> houseNumber;
        std::optional<QString> phone;
    };
    // Stands for a field the build must leave unset, which is not the same as an empty string.
    const std::optional<QString> none;
    // The title supplies a gender only if the gender column gives none, and only Frau or Herr can
    // do so. A full name is split first and then fills gaps: "Lena Müller" gives Lena and Müller,
    // but Anna is already there, so just Müller is used. Of two columns for one field, the lower
    // index wins unless its cell is empty. A mapped street column keeps the combined address from
    // being split, so "Am Markt 3" yields no house number either.
    const Case cases[] = {
        {"title Frau without a gender column: female", {{0, F::title}, {1, F::lastName}}, {u"Frau"_s, u"Roth"_s},
         "", "Roth", u"female"_s, none, none, none},
        {"title Hr. without a gender column: male", {{0, F::title}, {1, F::lastName}}, {u"Hr."_s, u"Roth"_s},
         "", "Roth", u"male"_s, none, none, none},
        {"a doctor's title tells no gender", {{0, F::title}, {1, F::lastName}}, {u"Dr."_s, u"Roth"_s},
         "", "Roth", none, none, none, none},
        {"the gender column wins over the title", {{0, F::title}, {1, F::gender}, {2, F::lastName}},
         {u"Herr"_s, u"w"_s, u"Roth"_s}, "", "Roth", u"female"_s, none, none, none},
        {"an unknown gender falls back to the title", {{0, F::title}, {1, F::gender}, {2, F::lastName}},
         {u"Frau"_s, u"?"_s, u"Roth"_s}, "", "Roth", u"female"_s, none, none, none},
        {"only an e-mail: skipped", {{0, F::email}, {1, F::firstName}, {2, F::lastName}},
         {u"a@b.de"_s, QString(), QString()}, nullptr, nullptr, none, none, none, none},
        {"full name fills only the missing name", {{0, F::firstName}, {1, F::fullName}},
         {u"Anna"_s, u"Lena Müller"_s}, "Anna", "Müller", none, none, none, none},
        {"full name alone", {{0, F::fullName}}, {u"Müller, Anna"_s}, "Anna", "Müller", none, none, none, none},
        {"a single word is the last name", {{0, F::fullName}}, {u"Müller"_s}, "", "Müller", none, none, none, none},
        {"the first mapped non-empty column wins", {{0, F::phoneNumber}, {1, F::phoneNumber}, {2, F::lastName}},
         {QString(), u"0170 1"_s, u"Roth"_s}, "", "Roth", none, none, none, u"0170 1"_s},
        {"the first column wins when both are filled", {{0, F::phoneNumber}, {1, F::phoneNumber}, {2, F::lastName}},
         {u"0221 2"_s, u"0170 1"_s, u"Roth"_s}, "", "Roth", none, none, none, u"0221 2"_s},
        {"street and number split when neither column is there", {{0, F::streetAndNumber}, {1, F::lastName}},
         {u"Am Markt, 3/1"_s, u"Roth"_s}, "", "Roth", none, u"Am Markt"_s, u"3/1"_s, none},
        {"a street column keeps the combined one out", {{0, F::streetAndNumber}, {1, F::street}, {2, F::lastName}},
         {u"Am Markt 3"_s, u"Ringstraße"_s, u"Roth"_s}, "", "Roth", none, u"Ringstraße"_s, none, none},
        {"columns outside the row and unmapped columns are ignored", {{0, F::lastName}, {1, std::nullopt}, {7, F::email}},
         {u"Roth"_s, u"Anna"_s}, "", "Roth", none, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatientImportTable table;
        // The headers stay empty, because the build goes by the mapping's column indexes alone.
        table.rows = {c.row};
        const PatientImportBuildResult built = world.service.buildPatients(c.mapping, 7, table);
        // A null first name marks a row that must be skipped. It yields no patient but is counted,
        // so the caller can report it.
        if (!c.firstName) {
            EXPECT_TRUE(built.patients.empty());
            EXPECT_EQ(built.skipped, 1);
            // Nothing was built here, so front() below must not be reached.
            continue;
        }
        ASSERT_EQ(built.patients.size(), 1u);
        EXPECT_EQ(built.skipped, 0);
        const Patient& p = built.patients.front();
        // An expected "" also matches a null QString, since Qt compares the two as equal.
        EXPECT_EQ(p.firstName, QString::fromUtf8(c.firstName));
        EXPECT_EQ(p.lastName, QString::fromUtf8(c.lastName));
        EXPECT_EQ(p.gender, c.gender);
        EXPECT_EQ(p.street, c.street);
        EXPECT_EQ(p.houseNumber, c.houseNumber);
        EXPECT_EQ(p.phoneNumber, c.phone);
        // Holds for each case that gets this far: the one row with an e-mail was skipped, and the
        // other mapped e-mail column lies outside its row.
        EXPECT_EQ(p.email, std::nullopt);
    }
}

TEST(PatientImportBuild, UnreadableValuesAreLeftEmpty)
{
    ImportClock world;
    PatientImportTable table;
    // Just the last name can be used. It is enough to keep the row, so the other three cells must
    // not cause a skip.
    table.rows = {{u"Roth"_s, u"irgendwann"_s, u"Beihilfe"_s, u"Baron"_s}};
    const PatientImportBuildResult built =
        world.service.buildPatients({{0, F::lastName}, {1, F::birthDate}, {2, F::insuranceType}, {3, F::title}}, 7, table);
    ASSERT_EQ(built.patients.size(), 1u);
    const Patient& p = built.patients.front();
    EXPECT_EQ(p.birthDate, std::nullopt);
    EXPECT_EQ(p.insuranceType, std::nullopt);
    EXPECT_EQ(p.title, std::nullopt);
    // Follows from the title: "Baron" is not recognised, so there is nothing to derive a gender
    // from.
    EXPECT_EQ(p.gender, std::nullopt);
}
