// Insurer, statutory fields, diagnosis, treatments, units and case number read from prescription lines.
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "app/data/services/prescriptions/ocr/prescription_field_extractors.h"
#include "tests/app/prescriptions/prescription_ocr_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scan_data_expectations.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// An empty want asks for a missing key, so a row can't ask for a key that is present but holds an
// empty string.
struct TextCase {
    const char* name;
    QStringList texts;
    QString want; // empty: the key is not set
};

// One key of the map parsed from `texts` stacked down a column, as text ("" when missing).
void expectKey(const QString& key, const TextCase& c)
{
    // The rows of a table share the same two checks, so the row's name in the trace is what tells
    // which one failed.
    SCOPED_TRACE(c.name);
    const QVariantMap data = scanDataOf(stackedLines(c.texts));
    // A missing key gives an invalid QVariant, whose toString() is empty too. This check alone
    // would accept a key set to an empty string; the contains() check after it tells the two
    // apart.
    EXPECT_EQ(data.value(key).toString(), c.want);
    EXPECT_EQ(data.contains(key), !c.want.isEmpty());
}

} // namespace

// Known names are searched for in the whole text and win by their place in the parser's own list:
// AOK stands on the first line, yet Techniker Krankenkasse is the result. A name not on that list
// is read only after a label, on the same line or the next, and is dropped when it contains a
// digit or just says how the patient pays.
TEST(PrescriptionOcrFields, Insurer)
{
    const TextCase cases[] = {
        {"list order wins, not text order", {u"AOK"_s, u"Techniker Krankenkasse"_s}, u"Techniker Krankenkasse"_s},
        {"a hyphen is no letter", {u"DAK-Gesundheit"_s}, u"DAK"_s},
        {"case is ignored", {u"versichert bei der dak"_s}, u"DAK"_s},
        {"no known name inside a word", {u"Interne Medizin"_s}, u""_s},
        {"labelled on the line", {u"Krankenkasse: Musterkasse Nord"_s}, u"Musterkasse Nord"_s},
        {"labelled, value below", {u"Kostenträger"_s, u"Musterkasse Nord"_s}, u"Musterkasse Nord"_s},
        {"a placeholder is no insurer", {u"Krankenkasse: Privat"_s}, u""_s},
        {"self-payer", {u"Kostenträger: Selbstzahler"_s}, u""_s},
        {"a digit in the value", {u"Krankenkasse: Kasse 24"_s}, u""_s},
    };
    for (const TextCase& c : cases)
        expectKey(u"insurance_company"_s, c);
}

// Each row names its own key, because the codes and numbers share one way of checking. In the
// first row M54.5 occurs twice and its G is dropped, while m51.2 is upper-cased, so two codes
// remain in text order. Numbers must have their exact length once the tokens are joined: 12345 and
// 6789 make nine digits and pass, 12345 and 67890 make ten and give no key, not a number cut to
// nine.
TEST(PrescriptionOcrFields, StatutoryCodesAndNumbers)
{
    const struct {
        const char* key;
        // Nesting a TextCase lets the rows go through expectKey unchanged, with the key kept
        // beside it.
        TextCase c;
    } cases[] = {
        {"icd10_code", {"upper-cased, repeats and certainty letters dropped", {u"ICD-10: M54.5 G, M54.5, m51.2"_s},
                        u"M54.5, M51.2"_s}},
        {"icd10_code", {"value below the label", {u"ICD 10 Code"_s, u"S83.2"_s}, u"S83.2"_s}},
        {"icd10_code", {"U codes are no diagnosis codes", {u"ICD-10: U07.1"_s}, u""_s}},
        {"indication_key", {"lower case after the label", {u"Diagnosegruppe: ws2"_s}, u"WS2"_s}},
        {"indication_key", {"no key after the label: one standing in the text", {u"Diagnosegruppe: QQ"_s,
                            u"Befund LY2"_s}, u"LY2"_s}},
        {"indication_key", {"a two-letter word that is no key", {u"Abteilung AB"_s}, u""_s}},
        {"doctor_bsnr", {"nine digits in two tokens", {u"BSNR: 12345 6789"_s}, u"123456789"_s}},
        {"doctor_bsnr", {"ten digits are no practice number", {u"BSNR: 12345 67890"_s}, u""_s}},
        {"doctor_bsnr", {"three tokens", {u"Betriebsstätten-Nr. 1234 56 789"_s}, u"123456789"_s}},
        {"doctor_lanr", {"a letter O read for a zero", {u"LANR 2345678O1"_s}, u"234567801"_s}},
        {"insurance_number", {"letter and nine digits in groups", {u"Versicherten-Nr.: A 123 456 789"_s},
                              u"A123456789"_s}},
        {"insurance_number", {"ten digits taken whole", {u"Versichertennummer 1234567890"_s}, u"1234567890"_s}},
        {"insurance_number", {"a lower-case letter, an O for a zero", {u"Versicherten-Nr.: a 12345678O"_s},
                              u"A123456780"_s}},
        {"insurance_number", {"a letter and eight digits", {u"Versicherten-Nr. X12345678"_s}, u""_s}},
        {"case_number", {"without a digit", {u"Az.: ABC"_s}, u""_s}},
        {"case_number", {"inline", {u"Az.: 4711/26"_s}, u"4711/26"_s}},
        {"case_number", {"below the label", {u"Aktenzeichen"_s, u"BG-2026-17"_s}, u"BG-2026-17"_s}},
    };
    for (const auto& entry : cases)
        expectKey(QString::fromLatin1(entry.key), entry.c);
}

// Calls the digit search directly, without labels or a parser around it, so the joining rules show
// on their own.
TEST(PrescriptionOcrFields, DigitGroups)
{
    using prescription_ocr::findDigitGroup;
    // 5 + 4 digits reach the wanted nine exactly.
    EXPECT_EQ(findDigitGroup(u"12345 6789"_s, 9), u"123456789"_s);
    // Joined, the tokens jump from 5 to 10 digits and never hit nine, and neither token has nine
    // by itself.
    EXPECT_EQ(findDigitGroup(u"12345 67890"_s, 9), std::nullopt);
    // The try that begins at "Nr" fails, and the next one begins at the number.
    EXPECT_EQ(findDigitGroup(u"Nr 123456789"_s, 9), u"123456789"_s) << "a start with letters is given up";
    // The S inside the number is read as a 5, giving 1234, 5, 6789.
    EXPECT_EQ(findDigitGroup(u"1234S6789"_s, 9), u"123456789"_s);
    // Four one-digit tokens give only four digits, so nine can't be reached from any start.
    EXPECT_EQ(findDigitGroup(u"1 2 3 4 5 6 7 8 9"_s, 9), std::nullopt) << "at most four tokens";
}

TEST(PrescriptionOcrFields, WeeklyFrequencyAndUrgency)
{
    struct Case {
        const char* name;
        QString text;
        // Set min and max together or leave both empty: the loop dereferences max as soon as min
        // is set.
        std::optional<int> min;
        std::optional<int> max;
    };
    // A single count fills both ends, so "2x" gives 2 and 2. When a range is not usable, the
    // number next to the x still counts: "3-2x" runs backwards and "0-2x" starts at 0, and both
    // end as 2 and 2. Eight a week is over the limit of seven and sets no key.
    const Case cases[] = {
        {"range", u"2-3x pro Woche"_s, 2, 3},
        {"reversed range falls back to the single count", u"3-2x pro Woche"_s, 2, 2},
        {"weekly", u"2x wöchentlich"_s, 2, 2},
        {"more than seven", u"8x pro Woche"_s, std::nullopt, std::nullopt},
        {"in words", u"1 bis 2 mal je Woche"_s, 1, 2},
        {"a range from 0", u"0-2x/Woche"_s, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap data = scanDataOf(stackedLines({c.text}));
        EXPECT_EQ(data.contains(u"frequency_per_week_min"_s), c.min.has_value());
        if (c.min) {
            expectSameScanValue(data.value(u"frequency_per_week_min"_s), *c.min, u"min"_s);
            expectSameScanValue(data.value(u"frequency_per_week_max"_s), *c.max, u"max"_s);
        }
    }

    // Holds placed lines, not plain texts, since the place of the tick mark decides the result.
    struct UrgencyCase {
        const char* name;
        QList<OcrLine> lines;
        bool urgent;
    };
    // All lines lie at the same height, so only left and right matter. In the first row the X
    // spans 0.05 to 0.07 and the word begins at 0.08, so it counts as its tick. In the fourth the
    // word ends at 0.28 and the X at 0.4 comes after it, so it does not.
    const UrgencyCase urgency[] = {
        {"tick mark left of the word",
         {ocrLine(u"X"_s, 0.05, 0.5, 0.02), ocrLine(u"dringlich"_s, 0.08, 0.5, 0.2)}, true},
        {"ticked box on the line", {ocrLine(u"[x] Dringlicher Behandlungsbedarf"_s, 0.05, 0.5)}, true},
        {"the word alone", {ocrLine(u"dringlich"_s, 0.08, 0.5, 0.2)}, false},
        {"tick mark right of the word", {ocrLine(u"dringlich"_s, 0.08, 0.5, 0.2), ocrLine(u"X"_s, 0.4, 0.5, 0.02)},
         false},
        {"an x inside a word", {ocrLine(u"Taxi dringlich"_s, 0.08, 0.5)}, false},
    };
    for (const UrgencyCase& c : urgency) {
        SCOPED_TRACE(c.name);
        const QVariantMap data = scanDataOf(c.lines);
        // A page that isn't urgent has no key at all, not one set to false.
        EXPECT_EQ(data.contains(u"urgent"_s), c.urgent);
        if (c.urgent)
            expectSameScanValue(data.value(u"urgent"_s), true, u"urgent"_s);
    }
}

// A value needs at least one letter, so "12" sets no key. The final dot of "li." is dropped as
// punctuation.
TEST(PrescriptionOcrFields, Diagnosis)
{
    const TextCase cases[] = {
        {"inline", {u"Diagnose: Lumbalgie"_s}, u"Lumbalgie"_s},
        {"short label, trailing dot dropped", {u"DG: Gonarthrose li."_s}, u"Gonarthrose li"_s},
        {"below the label", {u"Diagnose"_s, u"Zervikalsyndrom"_s}, u"Zervikalsyndrom"_s},
        {"no letter", {u"Diagnose: 12"_s}, u""_s},
    };
    for (const TextCase& c : cases)
        expectKey(u"diagnosis"_s, c);
}

// Counts belong to a treatment and are merged by its code: KG 6 and then KG 10 leave one KG entry
// with 10, and the reverse order gives the same. The number of appointments is the highest count,
// so KG 6 with MT 10 gives 10, not 16. A units line is used only when no treatment was found: 10
// units beside "6x KG" still give 6.
TEST(PrescriptionOcrFields, TreatmentsAndTheirCounts)
{
    struct Case {
        const char* name;
        QStringList texts;
        QVariantList treatments; // empty: no key
        // Independent of treatments: a units line alone sets the appointments while the treatments
        // key stays missing.
        std::optional<int> appointments;
    };
    // Repairing misread digits needs enough real ones. "1O0" has two and becomes 100; "l0" has one
    // and is left alone, so no count is read.
    const Case cases[] = {
        {"count last", {u"KG 6x"_s}, {scannedTreatment(u"KG"_s, 6)}, 6},
        {"count first", {u"6x KG"_s}, {scannedTreatment(u"KG"_s, 6)}, 6},
        {"a later larger count raises it", {u"KG 6x"_s, u"KG: 10"_s}, {scannedTreatment(u"KG"_s, 10)}, 10},
        {"a later smaller count keeps it", {u"KG: 10"_s, u"6x KG"_s}, {scannedTreatment(u"KG"_s, 10)}, 10},
        {"0 and 101 are no counts", {u"0x KG"_s, u"KG: 101"_s}, {}, std::nullopt},
        {"longest matching words", {u"6x Krankengymnastik am Gerät"_s}, {scannedTreatment(u"KGG"_s, 6)}, 6},
        {"cut before the diagnosis", {u"6x MT Diagnose Lumbalgie"_s}, {scannedTreatment(u"MT"_s, 6)}, 6},
        {"several on a line, label removed", {u"Heilmittel: KG 10; MT 6"_s},
         {scannedTreatment(u"KG"_s, 10), scannedTreatment(u"MT"_s, 6)}, 10},
        {"the largest count, not the sum", {u"6x KG"_s, u"10x Manuelle Therapie"_s},
         {scannedTreatment(u"KG"_s, 6), scannedTreatment(u"MT"_s, 10)}, 10},
        {"a no-break space is a blank", {u"KG\u00A06x"_s}, {scannedTreatment(u"KG"_s, 6)}, 6},
        {"an address is no treatment", {u"Hauptstr. 12"_s}, {}, std::nullopt},
        {"units without treatments", {u"Behandlungseinheiten: 1O0"_s}, {}, 100},
        {"units with one real digit stay unrepaired", {u"Anzahl der Behandlungen: l0"_s}, {}, std::nullopt},
        {"prescribed amount", {u"Verordnungsmenge: 12"_s}, {}, 12},
        {"treatments win over units", {u"Behandlungseinheiten: 10"_s, u"6x KG"_s}, {scannedTreatment(u"KG"_s, 6)},
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap data = scanDataOf(stackedLines(c.texts));
        EXPECT_EQ(data.contains(u"treatments"_s), !c.treatments.isEmpty());
        // Compared only when expected, as a missing key has no list to compare with.
        if (!c.treatments.isEmpty())
            expectSameScanValue(data.value(u"treatments"_s), c.treatments, u"treatments"_s);
        EXPECT_EQ(data.contains(u"number_of_appointments"_s), c.appointments.has_value());
        if (c.appointments)
            expectSameScanValue(data.value(u"number_of_appointments"_s), *c.appointments, u"appointments"_s);
    }
}

// Works on a text whose count is already gone and returns just the code. The length of a number
// matters: the six digits of 123456 end the description and leave KG, while five digits before a
// town make the whole text an address and give nothing.
TEST(PrescriptionOcrFields, TreatmentDescriptions)
{
    using prescription_ocr::matchTreatmentName;
    EXPECT_EQ(matchTreatmentName(u"KG 123456 Lymphdrainage"_s), u"KG"_s) << "cut at a long number";
    EXPECT_EQ(matchTreatmentName(u"MT Facharztpraxis"_s), u"MT"_s);
    // Blanks, the leading dash and the final dot are stripped first. The 45 is not a count here
    // but picks the variant of the code.
    EXPECT_EQ(matchTreatmentName(u" - Manuelle Lymphdrainage 45 ."_s), u"MLD-45"_s);
    EXPECT_EQ(matchTreatmentName(u"Hauptstr. 5"_s), std::nullopt);
    EXPECT_EQ(matchTreatmentName(u"KG 10115 Berlin"_s), std::nullopt) << "a postcode";
    EXPECT_EQ(matchTreatmentName(u"x"_s), std::nullopt);
}
