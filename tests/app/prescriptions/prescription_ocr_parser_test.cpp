// The prescription text parser as a whole: the fixture pages, form and insurance type, keywords, the
// signature key and the score.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/data/services/prescriptions/ocr/plausibility_score.h"
#include "tests/app/prescriptions/prescription_ocr_test_support.h"
#include "tests/support/prescription_scan_fixtures.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scan_data_expectations.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;
using namespace prescription_ocr;

// Compares whole maps, so an extra key fails as well as a missing or wrong one. After the loop,
// one well-read page and one unreadable page are checked again for score, plausibility and
// keywords, which the loop doesn't look at.
TEST(PrescriptionOcrParser, FixturePagesGiveTheirCompleteMaps)
{
    for (const PrescriptionScanFixture& fixture : prescriptionScanFixtures()) {
        SCOPED_TRACE(fixture.name);
        const PrescriptionOcrParseResult result = parseOnFixtureDay(fixture.lines);
        expectSameScanData(result.data, fixture.data);
    }
    const PrescriptionOcrParseResult statutory = parseOnFixtureDay(statutoryRemediesFormLines());
    EXPECT_TRUE(statutory.plausible) << statutory.score;
    // List equality depends on order, so this also fixes the order in which the keywords are
    // reported. They are in the folded spelling: lower case, with ae for ä.
    EXPECT_EQ(statutory.keywords,
              (QStringList{u"heilmittel"_s, u"verordnung"_s, u"diagnose"_s, u"krankenkasse"_s, u"kostentraeger"_s,
                           u"versicherten"_s, u"vorname"_s, u"geb"_s, u"arzt"_s, u"praxis"_s, u"krankengymnastik"_s,
                           u"therapie"_s, u"behandlung"_s, u"icd"_s, u"diagnosegruppe"_s, u"therapiefrequenz"_s,
                           u"betriebsstaetten"_s, u"unterschrift"_s, u"kasse"_s}));
    const PrescriptionOcrParseResult garbled = parseOnFixtureDay(garbledPageLines());
    EXPECT_EQ(garbled.score, 0);
    EXPECT_FALSE(garbled.plausible);
    EXPECT_TRUE(garbled.keywords.isEmpty());
}

TEST(PrescriptionOcrParser, NothingToReadGivesTheEmptyResult)
{
    // No lines at all and lines with nothing but blanks, among them a no-break space, must end the
    // same way. The first element names its type so that both elements of the braced list have one
    // type.
    for (const QList<OcrLine>& lines : {QList<OcrLine>{}, stackedLines({u"   "_s, u"\t"_s, u"\u00A0"_s})}) {
        const PrescriptionOcrParseResult result = parseOnFixtureDay(lines);
        EXPECT_TRUE(result.data.isEmpty());
        EXPECT_EQ(result.score, 0);
        EXPECT_FALSE(result.plausible);
        EXPECT_TRUE(result.keywords.isEmpty());
    }
}

// The form type is settled first and usually decides the insurance: a statutory hint gives
// Gesetzlich even with "Privat" on the line above. Only for the form type "other", or when no form
// is recognised, do the words of the text decide, so "Bundeswehr" with "privat" gives Privat. When
// hints for two forms meet, a fixed precedence applies: the dentist's form wins over the accident
// form.
TEST(PrescriptionOcrParser, FormAndInsuranceTypeFromTheText)
{
    struct Case {
        const char* name;
        QStringList texts;
        QString formType;     // empty: no key
        QString insuranceType; // empty: no key
    };
    const Case cases[] = {
        {"statutory hint beats private hint", {u"Privat"_s, u"Heilmittelverordnung"_s}, u"statutory"_s, u"Gesetzlich"_s},
        {"other form leaves the insurance to the text", {u"Bundeswehr"_s, u"privat"_s}, u"other"_s, u"Privat"_s},
        {"other form, statutory by the text", {u"Truppenärztliche Versorgung"_s, u"gesetzlich"_s}, u"other"_s,
         u"Gesetzlich"_s},
        {"accident day", {u"Unfalltag"_s}, u"professional_association"_s, u"Gesetzlich"_s},
        {"accident form number", {u"Formular F 2400"_s}, u"professional_association"_s, u"Gesetzlich"_s},
        {"Rp. marks a private prescription", {u"Rp."_s}, u"private"_s, u"Privat"_s},
        {"no Rp. inside a word", {u"Grp."_s}, u""_s, u""_s},
        {"blank form", {u"Blanko-VO"_s, u"Diagnosegruppe"_s}, u"statutory_blanko"_s, u"Gesetzlich"_s},
        {"discharge form", {u"Entlassmanagement"_s}, u"discharge_management"_s, u"Gesetzlich"_s},
        {"dentist before accident", {u"Zahnärztliche Verordnung"_s, u"Arbeitsunfall"_s}, u"dentist"_s, u"Gesetzlich"_s},
        {"insured number label", {u"Versicherten-Nr."_s}, u"statutory"_s, u"Gesetzlich"_s},
        {"insurance by the text only", {u"gesetzlich versichert"_s}, u""_s, u"Gesetzlich"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap data = scanDataOf(stackedLines(c.texts));
        // A row without a key expects the empty string, which is what a missing key reads as.
        EXPECT_EQ(data.value(u"prescription_form_type"_s).toString(), c.formType);
        EXPECT_EQ(data.value(u"insurance_type"_s).toString(), c.insuranceType);
    }
}

// "Gebühr" contains "geb" but isn't that word, so it doesn't count. In "Arztpraxis" the short
// "arzt" is skipped for the same reason, while the longer "praxis" is found inside the word. One
// word can give two keywords, as "Heilmittelverordnung" does.
TEST(PrescriptionOcrParser, ShortKeywordsCountAsWholeWordsOnly)
{
    EXPECT_EQ(parseOnFixtureDay(stackedLines({u"Gebühr"_s})).keywords, QStringList());
    EXPECT_EQ(parseOnFixtureDay(stackedLines({u"geb. 1.2.1960"_s})).keywords, QStringList{u"geb"_s});
    EXPECT_EQ(parseOnFixtureDay(stackedLines({u"Heilmittelverordnung"_s, u"Arztpraxis"_s})).keywords,
              (QStringList{u"heilmittel"_s, u"verordnung"_s, u"praxis"_s}));
}

// The signature key comes with a value of "unknown" once another key was read. It must not appear
// alone, or a page without any prescription data would no longer give an empty map.
TEST(PrescriptionOcrParser, SignatureKeyOnlyWithOtherKeys)
{
    EXPECT_EQ(scanDataOf(stackedLines({u"gesetzlich"_s})),
              (QVariantMap{{u"insurance_type"_s, u"Gesetzlich"_s}, {u"doctor_signature_present"_s, u"unknown"_s}}));
    EXPECT_TRUE(scanDataOf(stackedLines({u"Lorem ipsum"_s})).isEmpty());
}

// Fields left out of the braces keep their defaults, so each call shows the effect of the ones it
// names.
TEST(PrescriptionOcrParser, ScoreRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(plausibilityScore({.keywordCount = 4, .letterRatio = 0.84, .singleCharacterRatio = 0.12,
                                 .hasFormType = true, .hasTreatments = true, .hasPatient = true}),
              23);
    // 0.85 is worth 8.5 points, which rounds up to 9.
    EXPECT_EQ(plausibilityScore({.letterRatio = 0.85}), 9);
    // One keyword gives 2 and letters only give 10. The expected 9 therefore means that the single
    // characters take off 3.
    EXPECT_EQ(plausibilityScore({.keywordCount = 1, .letterRatio = 1.0, .singleCharacterRatio = 0.125}), 9);
    // One point for letters is less than the deduction when every token is a single character, so
    // the sum would fall below zero without the floor.
    EXPECT_EQ(plausibilityScore({.letterRatio = 0.1, .singleCharacterRatio = 1.0}), 0) << "never below 0";

    // Blanks and the line break aren't counted: three letters out of the four characters Ä, ä, ß
    // and 1.
    EXPECT_DOUBLE_EQ(letterRatio(u"Ää ß1\n"_s), 0.75);
    // With blanks only there is nothing to divide by, and the ratio is defined as 0.
    EXPECT_DOUBLE_EQ(letterRatio(u" \n\t"_s), 0.0);
    // Counted in tokens, not characters: a and c out of a, bb and c. The double blank makes no
    // empty token.
    EXPECT_DOUBLE_EQ(singleCharacterRatio(u"a bb  c\n"_s), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(singleCharacterRatio(u""_s), 0.0);

    // One keyword and letters only: 2 + 10 = 12, plausible; a digit among six letters: 2 + 9 = 11, not.
    const PrescriptionOcrParseResult twelve = parseOnFixtureDay(stackedLines({u"Rezept"_s}));
    EXPECT_EQ(twelve.score, 12);
    EXPECT_TRUE(twelve.plausible);
    // Six letters of seven characters are about 0.857, so 8.57 points, rounded to 9.
    const PrescriptionOcrParseResult eleven = parseOnFixtureDay(stackedLines({u"Rezept1"_s}));
    EXPECT_EQ(eleven.score, 11);
    EXPECT_FALSE(eleven.plausible);
    // 17 letters of 20 characters: 8.5 rounds up to 9.
    EXPECT_EQ(parseOnFixtureDay(stackedLines({u"bcdfghjklmnpqrstv123"_s})).score, 9);
}
