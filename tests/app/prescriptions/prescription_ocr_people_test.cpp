// Names, dates, addresses, practice stamp and doctors read from prescription lines (today is
// 15 March 2026).
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "app/data/services/prescriptions/ocr/prescription_people_extractors.h"
#include "tests/app/prescriptions/prescription_ocr_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// The values of `keys` in `data`; a missing key reads as "-".
QStringList valuesOf(const QVariantMap& data, const QStringList& keys)
{
    // Values come back in the order of the keys, so one list comparison checks a whole group of
    // keys. The dash keeps a missing key apart from one that is set but empty.
    QStringList values;
    for (const QString& key : keys)
        values.append(data.contains(key) ? data.value(key).toString() : u"-"_s);
    return values;
}

// Last name first: the expected lists below rely on this order, as they do on issue, birth and
// accident date in the next list.
const QStringList kNameKeys{u"last_name"_s, u"first_name"_s};
const QStringList kDateKeys{u"date"_s, u"birth_date"_s, u"accident_date"_s};

} // namespace

// Which word is the last name depends on where the name was found. Under or after a label it comes
// first, with or without a comma; after "für" or before a birth marker it comes last, so "Erika
// Mustermann, geb." gives Mustermann as last name. Below a label the lines are walked downwards,
// and a practice line or a line with a digit ends the walk, even when a usable name follows.
TEST(PrescriptionOcrPeople, PatientNames)
{
    struct Case {
        const char* name;
        QList<OcrLine> lines;
        QStringList want; // last name, first name
    };
    const Case cases[] = {
        {"comma under the label", stackedLines({u"Name, Vorname des Versicherten"_s, u"Mustermann, Erika"_s}),
         {u"Mustermann"_s, u"Erika"_s}},
        {"two stacked lines", stackedLines({u"Name, Vorname des Versicherten"_s, u"Mustermann"_s, u"Erika Maria"_s}),
         {u"Mustermann"_s, u"Erika Maria"_s}},
        {"after für, with birth marker", stackedLines({u"Verordnung für Erika Mustermann, geb. 12.03.1958"_s}),
         {u"Mustermann"_s, u"Erika"_s}},
        {"name, then birth marker", stackedLines({u"Erika Mustermann-Beispiel, geboren 1958"_s}),
         {u"Mustermann-Beispiel"_s, u"Erika"_s}},
        {"one word: a last name only", stackedLines({u"Name des Versicherten"_s, u"Mustermann"_s}),
         {u"Mustermann"_s, u"-"_s}},
        {"inline after the label", stackedLines({u"Patientin: Mustermann Erika"_s}), {u"Mustermann"_s, u"Erika"_s}},
        {"a practice line stops the walk",
         stackedLines({u"Name, Vorname des Versicherten"_s, u"Praxis am Park"_s, u"Mustermann"_s}), {u"-"_s, u"-"_s}},
        {"a line with a digit stops the walk",
         stackedLines({u"Name, Vorname des Versicherten"_s, u"Mustermann 2"_s, u"Erika"_s}), {u"-"_s, u"-"_s}},
        {"glued words are two", stackedLines({u"Name, Vorname des Versicherten"_s, u"MustermannErika"_s}),
         {u"Mustermann"_s, u"Erika"_s}},
        {"a hyphenated name broken by a blank", stackedLines({u"Name, Vorname"_s, u"Mustermann- Beispiel, Erika"_s}),
         {u"Mustermann-Beispiel"_s, u"Erika"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valuesOf(scanDataOf(c.lines), kNameKeys), c.want);
    }
}

// Cleaning and splitting are called directly here. The flag tells splitPersonName the word order
// to assume when there is no comma: with false, the last word is the last name and all words
// before it form the first name.
TEST(PrescriptionOcrPeople, SplittingAndCleaningNames)
{
    using prescription_ocr::cleanPersonName;
    using prescription_ocr::splitPersonName;
    // Runs of blanks shrink to one, and the consent sentence read along with the name is cut off.
    EXPECT_EQ(cleanPersonName(u"  Erika   Mustermann Ich erlaube die Weitergabe"_s), u"Erika Mustermann"_s);
    // Punctuation is stripped at the ends only; the inner comma must stay, because it separates
    // last name from first name.
    EXPECT_EQ(cleanPersonName(u"-Mustermann, Erika."_s), u"Mustermann, Erika"_s);
    const auto surnameLast = splitPersonName(u"Erika Maria Mustermann"_s, false);
    // An assertion that stops the test, since the next lines dereference the result.
    ASSERT_TRUE(surnameLast);
    EXPECT_EQ(surnameLast->lastName, u"Mustermann"_s);
    EXPECT_EQ(surnameLast->firstName, u"Erika Maria"_s);
    EXPECT_FALSE(splitPersonName(u" ,. "_s, true)) << "nothing left after cleaning";
    EXPECT_FALSE(splitPersonName(u"Mustermann & Co"_s, true)) << "not a name's characters";
}

// The rows depend on the fixed day. 16.03.2026 is tomorrow and still accepted, while 17.03.2026 is
// dropped and leaves the earlier date as issue date. A birth date is inferred only beside a recent
// issue date: 1958 next to 2025 counts as one, next to 2019 it doesn't. A date labelled as birth
// date never slips into the issue date, even when it is too recent to be a birth date.
TEST(PrescriptionOcrPeople, Dates)
{
    struct Case {
        const char* name;
        QList<OcrLine> lines;
        QStringList want; // issue date, birth date, accident date
    };
    // In the row with separate lines the label ends at 0.12 and the date begins at 0.125, so they
    // are neighbours but not on one line.
    const Case cases[] = {
        {"two unlabelled: the later is issued, the earlier the birth date",
         stackedLines({u"12.03.1958"_s, u"02.02.2025"_s}), {u"02.02.2025"_s, u"12.03.1958"_s, u"-"_s}},
        {"an unlabelled date after tomorrow is ignored", stackedLines({u"01.03.2026"_s, u"17.03.2026"_s}),
         {u"01.03.2026"_s, u"-"_s, u"-"_s}},
        {"tomorrow still counts", stackedLines({u"16.03.2026"_s}), {u"16.03.2026"_s, u"-"_s, u"-"_s}},
        {"the labelled issue date beats a later unlabelled one",
         {ocrLine(u"Datum: 01.03.2026"_s, 0.05, 0.1), ocrLine(u"10.03.2026"_s, 0.05, 0.5)},
         {u"01.03.2026"_s, u"-"_s, u"-"_s}},
        {"a birth date in the last year is neither", stackedLines({u"geb. 01.01.2026"_s}), {u"-"_s, u"-"_s, u"-"_s}},
        {"birth label and date on separate lines",
         {ocrLine(u"Geburtsdatum"_s, 0.05, 0.10), ocrLine(u"12.03.1958"_s, 0.05, 0.125)},
         {u"-"_s, u"12.03.1958"_s, u"-"_s}},
        {"accident day", stackedLines({u"Unfalltag: 03.02.2026"_s}), {u"-"_s, u"-"_s, u"03.02.2026"_s}},
        {"no birth date when the latest date is old", stackedLines({u"12.03.1958"_s, u"02.02.2019"_s}),
         {u"02.02.2019"_s, u"-"_s, u"-"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valuesOf(scanDataOf(c.lines), kDateKeys), c.want);
    }
}

// An address block goes to either the patient or the practice, and each row checks both sets of
// keys, so a block given to the wrong owner shows up twice. Nearness to the patient's name makes
// it the patient's, unless practice words or a telephone number stand with it; without a name on
// the page it is the practice's.
TEST(PrescriptionOcrPeople, AddressBlocks)
{
    const QStringList patientKeys{u"patient_street"_s, u"patient_house_number"_s, u"patient_zip_code"_s,
                                  u"patient_city"_s};
    const QStringList officeKeys{u"office_street"_s, u"office_house_number"_s, u"office_zip_code"_s, u"office_city"_s,
                                 u"office_name"_s};
    struct Case {
        const char* name;
        QList<OcrLine> lines;
        QStringList patient;
        QStringList office;
    };
    // As long as the key lists, four and five entries, because list equality also compares the
    // length.
    const QStringList none{u"-"_s, u"-"_s, u"-"_s, u"-"_s};
    const QStringList noOffice{u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s};
    // The O in "1O115" is repaired to a zero before the postcode is accepted. In the second row
    // street and postcode are only 0.025 apart, and the blank line between them must not break the
    // block. "GmbH" after the town is cut off the city and isn't taken as the practice's name.
    const Case cases[] = {
        {"one block beside the name is the patient's",
         stackedLines({u"Name, Vorname"_s, u"Mustermann, Erika"_s, u"Hauptstr. 5a"_s, u"1O115 Berlin"_s}),
         {u"Hauptstr."_s, u"5a"_s, u"10115"_s, u"Berlin"_s}, noOffice},
        {"a blank line between street and postcode keeps the street",
         {ocrLine(u"Name, Vorname"_s, 0.05, 0.10), ocrLine(u"Mustermann, Erika"_s, 0.05, 0.14),
          ocrLine(u"Heidestraße 17"_s, 0.05, 0.18), ocrLine(u" "_s, 0.05, 0.19), ocrLine(u"10557 Berlin"_s, 0.05, 0.205)},
         {u"Heidestraße"_s, u"17"_s, u"10557"_s, u"Berlin"_s}, noOffice},
        {"without a name the block is the practice's", stackedLines({u"Lindenallee 3, 10115 Berlin GmbH"_s}), none,
         {u"Lindenallee"_s, u"3"_s, u"10115"_s, u"Berlin"_s, u"-"_s}},
        {"a stamped block near the name stays the practice's",
         stackedLines({u"Name, Vorname"_s, u"Mustermann, Erika"_s, u"Physiotherapie Zentrum Mitte"_s,
                       u"Tel. 030 1234567"_s, u"Torstraße 1"_s, u"10119 Berlin"_s}),
         none, {u"Torstraße"_s, u"1"_s, u"10119"_s, u"Berlin"_s, u"Physiotherapie Zentrum Mitte"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap data = scanDataOf(c.lines);
        EXPECT_EQ(valuesOf(data, patientKeys), c.patient);
        EXPECT_EQ(valuesOf(data, officeKeys), c.office);
    }

    // Patient top left under the name, the stamp further down: both blocks, each with its own keys.
    QList<OcrLine> page = stackedLines({u"Name, Vorname"_s, u"Mustermann, Erika"_s, u"Heidestraße 17"_s,
                                        u"10557 Berlin"_s});
    // The patient's lines end at 0.22, so a start at 0.7 leaves a wide gap and the two blocks
    // can't run together.
    page += stackedLines({u"Praxis am Park"_s, u"Parkstraße 5"_s, u"10115 Berlin"_s}, 0.7);
    const QVariantMap data = scanDataOf(page);
    EXPECT_EQ(valuesOf(data, patientKeys), (QStringList{u"Heidestraße"_s, u"17"_s, u"10557"_s, u"Berlin"_s}));
    EXPECT_EQ(valuesOf(data, officeKeys),
              (QStringList{u"Parkstraße"_s, u"5"_s, u"10115"_s, u"Berlin"_s, u"Praxis am Park"_s}));
}

// Numbers keep their printed form, with slashes, brackets and blanks. "123 45" has just five
// digits, so the search goes on to the next telephone line. "Telefax" begins like a telephone
// label but must fill the fax key only.
TEST(PrescriptionOcrPeople, TelephoneAndFaxOfTheStamp)
{
    struct Case {
        const char* name;
        QStringList texts;
        QString phone;
        QString fax;
    };
    const Case cases[] = {
        {"too few digits are skipped", {u"Tel. 123 45"_s, u"Tel.: 030 / 123 45 67"_s}, u"030 / 123 45 67"_s, u"-"_s},
        {"telephone and fax", {u"Telefon: +49 (30) 1234567"_s, u"Fax 030-1234568"_s}, u"+49 (30) 1234567"_s,
         u"030-1234568"_s},
        {"a telefax line is a fax, no telephone", {u"Telefax 030 1234568"_s}, u"-"_s, u"030 1234568"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valuesOf(scanDataOf(stackedLines(c.texts)), {u"office_phone"_s, u"office_fax"_s}),
                  (QStringList{c.phone, c.fax}));
    }
}

// A title is enough to make a name a doctor; an untitled name needs a specialty on the line below,
// and a street there doesn't do. In the third row the second Beispiel is a repeat, so Schmidt
// takes the additional place and Probe finds both places filled.
TEST(PrescriptionOcrPeople, Doctors)
{
    const QStringList doctorKeys{u"doctor"_s, u"additional_doctor"_s};
    struct Case {
        const char* name;
        QStringList texts;
        QStringList want;
    };
    const Case cases[] = {
        {"titled name above a specialty", {u"Dr. med. Hans Beispiel"_s, u"Facharzt für Orthopädie"_s},
         {u"Dr. med. Hans Beispiel"_s, u"-"_s}},
        {"untitled name above a specialty", {u"Hans Beispiel"_s, u"Arzt für Allgemeinmedizin"_s},
         {u"Hans Beispiel"_s, u"-"_s}},
        {"a third doctor is ignored, a repeat counts once",
         {u"Dr. Hans Beispiel"_s, u"Dr. Hans Beispiel"_s, u"Prof. Dr. Anna Schmidt"_s, u"Dr. Peter Probe"_s},
         {u"Dr. Hans Beispiel"_s, u"Prof. Dr. Anna Schmidt"_s}},
        {"a name without title or specialty is none", {u"Hans Beispiel"_s, u"Parkstraße 5"_s}, {u"-"_s, u"-"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valuesOf(scanDataOf(stackedLines(c.texts)), doctorKeys), c.want);
    }
}
