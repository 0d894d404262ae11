// Reading a scan's treatments, signature and dates: the pure rules the prescription form's prefill uses.
#include <gtest/gtest.h>

#include "app/data/services/prescriptions/scanned_treatments.h"

using namespace Qt::StringLiterals;
using namespace scanned_treatments;

namespace {

// Builds one list element as a scan delivers it. Taking QVariant for both values lets a case pass
// the count as text ("0") or as a number (4), so both kinds go through the parser.
QVariantMap treatmentMap(QVariant shortName, QVariant count)
{
    return QVariantMap{{u"short_name"_s, shortName}, {u"count"_s, count}};
}

// Leaves the other fields at their defaults. A shortName of nullopt stands for a treatment without
// one, which can then be found through its standard short name or full name.
Treatment treatment(qint64 id, const QString& name, std::optional<QString> shortName)
{
    Treatment t;
    t.id = id;
    t.name = name;
    t.shortName = std::move(shortName);
    return t;
}

} // namespace

// Names come back trimmed and in lower case. A count that is absent or zero is replaced by
// number_of_appointments, and by 1 when that is absent or no number.
TEST(ScannedTreatments, ReadsTextsListsAndMapsWithTheDefaultCount)
{
    struct Case {
        const char* name;
        QVariantMap scan;
        std::vector<ScannedTreatment> want;
    };
    // A trailing number counts after a colon or an equals sign, a leading one with or without x.
    // In "KG: 6, MT 10" the first part gives kg with 6, while "MT 10" has no separator, so the
    // digits stay in the name and the count is the default 8. "KG-ZNS 0" keeps its 0 in the name
    // for the same reason.
    const Case cases[] = {
        {"comma text, second token without colon keeps its digits",
         {{u"treatments"_s, u"KG: 6, MT 10"_s}, {u"number_of_appointments"_s, u"8"_s}},
         {{u"kg"_s, 6}, {u"mt 10"_s, 8}}},
        {"count first with x", {{u"treatments"_s, u"10x MT"_s}}, {{u"mt"_s, 10}}},
        {"equals sign", {{u"treatments"_s, u"Fango=4"_s}}, {{u"fango"_s, 4}}},
        {"zero count falls back", {{u"treatments"_s, u"KG-ZNS 0"_s}, {u"number_of_appointments"_s, u"6"_s}},
         {{u"kg-zns 0"_s, 6}}},
        {"name only, no default", {{u"treatments"_s, u"Fango"_s}}, {{u"fango"_s, 1}}},
        {"map with blank name and zero count",
         {{u"treatments"_s, QVariantList{treatmentMap(u" KG "_s, u"0"_s)}}, {u"number_of_appointments"_s, u"10"_s}},
         {{u"kg"_s, 10}}},
        {"map with camel-case key, text element, other skipped",
         {{u"treatments"_s, QVariantList{QVariantMap{{u"shortName"_s, u"MT"_s}, {u"count"_s, 3}}, u"2 KG"_s, 17,
                                         treatmentMap(u"  "_s, 4)}}},
         {{u"mt"_s, 3}, {u"kg"_s, 2}}},
        {"blank parts skipped", {{u"treatments"_s, u" , KG:2 ,"_s}}, {{u"kg"_s, 2}}},
        {"absent", {{u"number_of_appointments"_s, u"6"_s}}, {}},
        {"default that is no number", {{u"treatments"_s, u"MT"_s}, {u"number_of_appointments"_s, u"sechs"_s}}, {{u"mt"_s, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseScannedTreatments(c.scan), c.want);
    }
    // A blank token gives no treatment at all, even though a usable default of 3 is at hand.
    EXPECT_FALSE(parseTreatmentToken(u"   "_s, 3));
}

TEST(ScannedTreatments, MatchesByShortNameThenStandardShortNameThenName)
{
    // Each entry can be reached by a different step: the first by its padded short name, the
    // second by the standard short name of a longer text, the third by its name because it has no
    // short name.
    const QList<Treatment> treatments{treatment(1, u"Krankengymnastik"_s, u" KG "_s),
                                      treatment(2, u"MT Einzel"_s, u"MT"_s),
                                      treatment(3, u"Fango"_s, std::nullopt)};
    struct Case {
        const char* name;
        QString shortName;
        std::optional<qint64> want;
    };
    // "Manuelle Therapie" equals no short name or name in the list. Its standard short name is MT,
    // and that leads to id 2.
    const Case cases[] = {
        {"short name, blanks and case ignored", u"kg"_s, 1},
        {"standard short name of the text", u"Manuelle Therapie"_s, 2},
        {"full name", u" fango "_s, 3},
        {"unknown", u"lymphdrainage xl"_s, std::nullopt},
        {"blank", u"  "_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Treatment> found = matchScannedTreatment(c.shortName, treatments);
        // The id is itself optional, which is what lets both branches of the conditional share a
        // type. No match and nullopt therefore compare equal.
        EXPECT_EQ(found ? found->id : std::nullopt, c.want);
    }
}

// An unreadable or absent signature answer must not raise the warning, so the result is true for a
// false value, "nein" or "no", with case and blanks ignored.
TEST(ScannedTreatments, SignatureWarningOnlyForAClearNoAndStrictDates)
{
    struct SignatureCase {
        const char* name;
        QVariantMap scan;
        bool missing;
    };
    const SignatureCase signatures[] = {
        {"false", {{u"doctor_signature_present"_s, false}}, true},
        {"true", {{u"doctor_signature_present"_s, true}}, false},
        {"nein", {{u"doctor_signature_present"_s, u" Nein "_s}}, true},
        {"no", {{u"doctor_signature_present"_s, u"no"_s}}, true},
        {"unknown", {{u"doctor_signature_present"_s, u"unknown"_s}}, false},
        {"absent", {}, false},
    };
    for (const SignatureCase& c : signatures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scanMissesDoctorSignature(c.scan), c.missing);
    }

    struct DateCase {
        const char* text;
        std::optional<DateTime> want;
    };
    // Both the ISO form and the German form with a four-digit year are read. "15.4.80" is refused
    // instead of guessing a century, and "31.02.2026" has the right shape but names no real day.
    const DateCase dates[] = {
        {"2026-03-05", DateTime::local(2026, 3, 5)},
        {"05.03.2026", DateTime::local(2026, 3, 5)},
        {"15.4.80", std::nullopt},
        {"31.02.2026", std::nullopt},
        {"gestern", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.text);
        const std::optional<DateTime> parsed = parseScanDate(QString::fromUtf8(c.text));
        // Stops the test on a mismatch, so that c.want is known to hold a value when it is
        // dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.want.has_value());
        if (parsed) {
            // Compares the calendar day in local time, so a time of day in the parsed value would
            // not matter here.
            EXPECT_EQ(parsed->toLocal().toQDate(), c.want->toQDate());
        }
    }
}
