// The patient search helpers: normalisation, the filter with its search texts and conditions, birthdays,
// ages, two-digit birth years and the accident-insurer match. Suites ending in Tz run in several zones.
#include <gtest/gtest.h>

#include "app/data/services/patients/patient_search.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Noon local time of that day: the same calendar day in every zone the suite runs in.
FakeClock clockAt(int year, int month, int day, int hour = 12, int minute = 0)
{
    // The clock takes microseconds since the epoch, so the local date and time is converted first.
    // Tests that depend on the minute pass their own hour and minute.
    return FakeClock(DateTime::local(year, month, day, hour, minute).microsecondsSinceEpoch());
}

PatientWithDetails entry(qint64 id, const QString& firstName, const QString& lastName)
{
    // The entry starts without birth date, therapist or next appointment; a test adds just the
    // ones its condition needs.
    Patient patient;
    patient.id = id;
    patient.officeId = 1;
    patient.firstName = firstName;
    patient.lastName = lastName;
    return PatientWithDetails{patient, std::nullopt, std::nullopt};
}

QList<qint64> idsOf(const std::vector<PatientWithDetails>& list)
{
    QList<qint64> ids;
    // Keeps the order of the list, so comparing with the result checks order as well as content. A
    // patient without id would show up as 0.
    for (const PatientWithDetails& item : list)
        ids << item.patient.id.value_or(0);
    return ids;
}

// Three patients whose texts overlap as little as possible, so each query names its hits.
std::vector<PatientWithDetails> searchFixture()
{
    // The stored number has a blank in it and reduces to the digits 01712345678; the phone queries
    // below are written against both forms.
    PatientWithDetails mueller = entry(1, u"Jürgen"_s, u"Müller"_s);
    mueller.patient.phoneNumber = u"0171 2345678"_s;
    mueller.patient.birthDate = DateTime::local(2017, 5, 3);
    mueller.patient.street = u"Große Äcker"_s;
    mueller.patient.houseNumber = u"5"_s;
    mueller.patient.zip = u"12345"_s;
    mueller.patient.city = u"Berlin"_s;
    mueller.patient.email = u"JM@Example.org"_s;
    // Earlier names are kept as JSON text in a single field, which the search has to parse to find
    // Schmitz.
    mueller.patient.previousNames = uR"([{"first_name":"Jürgen","last_name":"Schmitz","changed_at":null}])"_s;

    PatientWithDetails zander = entry(2, u"Anna"_s, u"Zander"_s);
    zander.patient.phoneNumber = u"030 998877"_s;
    zander.patient.birthDate = DateTime::local(1980, 11, 30);
    zander.patient.city = u"Hamburg"_s;

    // No phone, birth date or address, so the search also meets absent fields. The name pairs an
    // accent, which must be typed as it is, with an umlaut, which may be spelled out.
    PatientWithDetails jose = entry(3, u"José"_s, u"Özdemir"_s);
    return {mueller, zander, jose};
}

} // namespace

TEST(PatientSearch, NormalizeForSearchLowersAndSpellsOutOnlyUmlautsAndSharpS)
{
    struct Case {
        QString text;
        QString want;
    };
    // Only ä, ö, ü and ß are spelled out; é keeps its accent, so a search for "jose" and one for
    // "josé" are different searches.
    const Case cases[] = {
        {u"Große Äcker"_s, u"grosse aecker"_s},
        {u"José"_s, u"josé"_s},
        {u"ÖZ  Ü "_s, u"oez  ue "_s}, // no trimming, blanks stay as they are
        {u"STRAẞE"_s, u"strasse"_s},  // the capital sharp s lowers to ß first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(normalizeForSearch(c.text), c.want);
    }
    // Signs, brackets, blanks and hyphens all drop out and the digits keep their order; the
    // leading plus is not turned into zeros.
    EXPECT_EQ(digitsOnly(u"+49 (0171) 23-45"_s), u"4901712345"_s);
}

TEST(PatientSearch, EveryTokenMustBeInOneSearchTextOrAmongThePhoneDigits)
{
    const std::vector<PatientWithDetails> patients = searchFixture();
    FakeClock clock = clockAt(2025, 6, 1);
    struct Case {
        const char* name;
        QString query;
        QList<qint64> want;
    };
    // "0171/234" is no piece of any text, but its digits 0171234 occur in 01712345678. "2-34"
    // gives 234 and is found the same way, while "2-3" gives only two digits and stays without a
    // hit. "anna müller" finds nobody because its two words belong to different patients, and each
    // word must be found in the same one.
    const Case cases[] = {
        {"last and first name", u"Müller Jürgen"_s, {1}},
        {"either order, transliterated umlauts", u"juergen mueller"_s, {1}},
        {"part of a name", u"zand"_s, {2}},
        {"an accent stays an accent", u"josé özdemir"_s, {3}},
        {"address with postal code", u"12345 äcker"_s, {1}},
        {"transliterated street", u"grosse aecker"_s, {1}},
        {"e-mail in any case", u"jm@example"_s, {1}},
        {"phone number as stored", u"030 998"_s, {2}},
        {"digit rule across separators", u"0171/234"_s, {1}},
        {"two digits do not use the digit rule", u"2-3"_s, {}},
        {"three digits do", u"2-34"_s, {1}},
        {"two digits still match a text: birth year 2017", u"17"_s, {1}},
        {"birth date as shown", u"30.11.1980"_s, {2}},
        {"an earlier last name", u"schmitz"_s, {1}},
        {"one token missing", u"anna müller"_s, {}},
        {"blanks only: the pre-filtered list", u"   "_s, {1, 2, 3}},
    };
    // The index a list screen keeps answers positions in its list; the plain form gives the entries.
    const PatientSearchIndex index(patients);
    // Each query goes through both forms, which must give the same ids in the same order, so a
    // rule changed in one of them only is noticed here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(applyPatientFilter(patients, c.query, false, false, {}, clock)), c.want);
        QList<qint64> ids;
        // The index returns positions, not ids. They refer to the list the index itself holds,
        // hence the lookup through `index.patients()`.
        for (std::size_t position : index.matching(c.query, false, false, {}, clock))
            ids << *index.patients()[position].patient.id;
        EXPECT_EQ(ids, c.want);
    }
}

TEST(PatientSearchTz, TheConditionsFilterBeforeTheSearch)
{
    // Three patients for three conditions: born on 29 February and with a therapist, born on 28
    // February without one, and one with neither birth date nor therapist, who must fall out as
    // soon as either condition is set.
    PatientWithDetails leap = entry(1, u"Lea"_s, u"Schalt"_s);
    leap.patient.birthDate = DateTime::local(1996, 2, 29);
    Therapist therapist;
    therapist.id = 7;
    leap.therapist = therapist;
    PatientWithDetails plain = entry(2, u"Paul"_s, u"Plan"_s);
    plain.patient.birthDate = DateTime::local(1990, 2, 28);
    PatientWithDetails none = entry(3, u"Nina"_s, u"Ohne"_s);
    const std::vector<PatientWithDetails> patients{leap, plain, none};

    // 28 February: the 29th's birthday falls on it only in a year without a 29th.
    FakeClock notLeap = clockAt(2025, 2, 28);
    FakeClock leapYear = clockAt(2024, 2, 28);
    // The first flag keeps only patients with a birthday today, the second only those with a
    // coming appointment; the list after them holds the therapist ids, and an empty one means no
    // restriction. In 2025 both February patients match on the 28th, in 2024 only the one born on
    // the 28th.
    EXPECT_EQ(idsOf(applyPatientFilter(patients, {}, true, false, {}, notLeap)), (QList<qint64>{1, 2}));
    EXPECT_EQ(idsOf(applyPatientFilter(patients, {}, true, false, {}, leapYear)), (QList<qint64>{2}));
    // The search narrows what the condition left: two birthdays, of which one has the searched
    // name.
    EXPECT_EQ(idsOf(applyPatientFilter(patients, u"lea"_s, true, false, {}, notLeap)), (QList<qint64>{1}));

    // A therapist filter never lists a patient without therapist.
    EXPECT_EQ(idsOf(applyPatientFilter(patients, {}, false, false, {7}, notLeap)), (QList<qint64>{1}));
    EXPECT_EQ(idsOf(applyPatientFilter(patients, {}, false, false, {8}, notLeap)), (QList<qint64>{}));

    // The next appointment must start after now: one begun a minute ago does not count.
    FakeClock now = clockAt(2025, 3, 3, 10, 0);
    // One minute on either side of 10:00: the appointment at 9:59 is already set as the next one
    // of its patient and still must not count, so the filter compares the start with the clock
    // itself.
    Appointment begun;
    begun.start = DateTime::local(2025, 3, 3, 9, 59);
    Appointment coming;
    coming.start = DateTime::local(2025, 3, 3, 10, 1);
    // A copy, so that the appointments are added without changing the entries used above.
    std::vector<PatientWithDetails> booked = patients;
    booked[0].nextAppointment = begun;
    booked[1].nextAppointment = coming;
    EXPECT_EQ(idsOf(applyPatientFilter(booked, {}, false, true, {}, now)), (QList<qint64>{2}));
}

TEST(PatientSearchTz, BirthdaysComparedByMonthAndDayOnly)
{
    struct Case {
        const char* name;
        DateTime birth;
        DateTime day;
        bool want;
    };
    // The last years test the full leap year rule. 2100 is divisible by 100 but not by 400 and has
    // no 29 February, so the birthday falls on the 28th; 2000 is divisible by 400 and has one, so
    // it does not. 1 March is never the substitute day.
    const Case cases[] = {
        {"same day, other year and hour", DateTime::local(1970, 7, 4), DateTime::local(2025, 7, 4, 23, 59), true},
        {"next day", DateTime::local(1970, 7, 4), DateTime::local(2025, 7, 5), false},
        {"29 February on 29 February", DateTime::local(2000, 2, 29), DateTime::local(2024, 2, 29), true},
        {"29 February on 28 February of 2025", DateTime::local(2000, 2, 29), DateTime::local(2025, 2, 28), true},
        {"29 February on 28 February of 2024", DateTime::local(2000, 2, 29), DateTime::local(2024, 2, 28), false},
        {"29 February on 28 February of 2100", DateTime::local(2000, 2, 29), DateTime::local(2100, 2, 28), true},
        {"29 February on 28 February of 2000", DateTime::local(1996, 2, 29), DateTime::local(2000, 2, 28), false},
        {"29 February on 1 March", DateTime::local(2000, 2, 29), DateTime::local(2025, 3, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isBirthdayOnDay(c.birth, c.day), c.want);
    }
}

TEST(PatientSearchTz, TwoDigitBirthYearsAndAges)
{
    FakeClock in2025 = clockAt(2025, 6, 15);
    struct Century {
        int year;
        int want;
    };
    // Seen from June 2025, 24 and 25 become 2024 and 2025, but 26 would lie ahead and becomes
    // 1926. The same holds for a full year: 2030 lies in the future and moves back to 1930, 1850
    // is too long ago and moves up to 1950, while 1900 stays.
    const Century centuries[] = {{85, 1985}, {24, 2024}, {25, 2025}, {26, 1926}, {1985, 1985},
                                 {2030, 1930}, {1850, 1950}, {1900, 1900}};
    for (const Century& c : centuries) {
        SCOPED_TRACE(c.year);
        // The time of 15:30 is there to be lost: a date moved to another century comes back at
        // hour 0. For a year that stays, such as 1985, the hour is not checked.
        const DateTime normalized = normalizeBirthCentury(DateTime::local(c.year, 3, 7, 15, 30), in2025);
        EXPECT_EQ(normalized.year(), c.want);
        EXPECT_EQ(normalized.month(), 3);
        EXPECT_EQ(normalized.day(), 7);
        if (c.want != c.year) {
            EXPECT_EQ(normalized.hour(), 0) << "a moved date is a plain local date";
        }
    }

    struct Age {
        const char* name;
        DateTime birth;
        int age;
        QString suffix;
    };
    // The clock stands at 15 June 2025. For 16 June 2023 the years differ by 2, but the birthday
    // is only tomorrow, so the age is 1. A birth date of tomorrow gives -1, for which the suffix
    // is empty instead of showing a negative age. Only an age of 1 takes the singular.
    const Age ages[] = {
        {"birthday today", DateTime::local(2024, 6, 15), 1, u" (1 Jahr)"_s},
        {"birthday tomorrow", DateTime::local(2023, 6, 16), 1, u" (1 Jahr)"_s},
        {"birthday later this year", DateTime::local(1980, 12, 1), 44, u" (44 Jahre)"_s},
        {"born this year", DateTime::local(2025, 1, 1), 0, u" (0 Jahre)"_s},
        {"born in the future", DateTime::local(2025, 6, 16), -1, QString()},
    };
    for (const Age& c : ages) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ageInYears(c.birth, in2025), c.age);
        EXPECT_EQ(ageSuffix(c.birth, in2025), c.suffix);
    }
    // Born on 29 February: a year older only on 1 March in a year without it.
    EXPECT_EQ(ageInYears(DateTime::local(2000, 2, 29), clockAt(2025, 2, 28)), 24);
    // Age and birthday follow different rules here: on 28 February 2025 `isBirthdayOnDay` already
    // counts the day as the birthday, yet the age stays 24 until 1 March.
    EXPECT_EQ(ageInYears(DateTime::local(2000, 2, 29), clockAt(2025, 3, 1)), 25);
}

TEST(PatientSearch, DuplicateNameKeysCoverTheCurrentAndEveryEarlierName)
{
    // The key is first and last name, trimmed, normalised as for the search and joined by a bar.
    // The blanks around the first name and its umlaut vanish in "joerg|weiss", and the earlier
    // entry with two empty names adds no key, since it would link all patients who have such an
    // entry.
    Patient patient;
    patient.firstName = u" Jörg "_s;
    patient.lastName = u"Weiß"_s;
    patient.previousNames = uR"([{"first_name":"Jörg","last_name":"Öztürk"},{"first_name":"","last_name":""}])"_s;
    EXPECT_EQ(duplicateNameKeys(patient), (QSet<QString>{u"joerg|weiss"_s, u"joerg|oeztuerk"_s}));

    Patient other;
    // Spelled without umlauts and in other case, this name equals the first patient's earlier one,
    // not the current one; one common key is enough to report a possible duplicate.
    other.firstName = u"JOERG"_s;
    other.lastName = u"Oeztuerk"_s;
    EXPECT_TRUE(duplicateNameKeys(patient).intersects(duplicateNameKeys(other)));
}

TEST(PatientSearch, AccidentInsurerMatchesByCodeThenUniqueNameNeverByGuess)
{
    // Code and deleted flag are optional, so each entry below states only what sets it apart.
    const auto insurer = [](qint64 id, const QString& name, std::optional<QString> ik = std::nullopt, bool deleted = false) {
        AccidentInsurer made;
        made.id = id;
        made.name = name;
        made.ik = std::move(ik);
        made.deleted = deleted;
        return made;
    };
    // Each entry serves a case below: a code stored with blanks around it, a code one digit short,
    // two insurers with the same name, a long name to be found by a part of it, a name of two
    // letters, and a deleted insurer whose code and name would both match.
    const std::vector<AccidentInsurer> insurers{
        insurer(1, u"BG Bau"_s, u" 120391286 "_s),
        insurer(2, u"Unfallkasse Berlin"_s, u"12345678"_s),
        insurer(3, u"BG Verkehr"_s),
        insurer(4, u"BG Verkehr"_s),
        insurer(5, u"Gemeinde-Unfallversicherung Süd"_s),
        insurer(6, u"UK"_s),
        insurer(7, u"Berufsgenossenschaft Holz"_s, u"999999999"_s, true),
    };
    struct Case {
        const char* name;
        std::optional<QString> scanned;
        std::optional<qint64> want;
    };
    // The short code is exactly the one stored with insurer 2 and still does not match, as eight
    // digits are too few. Names are compared after normalising, so "sued" finds "Süd". Where two
    // insurers fit equally well the answer is none, because a wrong insurer would be worse than an
    // empty field.
    const Case cases[] = {
        {"institution code inside the text", u"IK: 120391286 / Kostenträger"_s, 1},
        {"a code under nine characters never matches", u"IK 12345678"_s, std::nullopt},
        {"unique equal name, any case and punctuation", u"unfallkasse - BERLIN!"_s, 2},
        {"two equal names give none", u"BG Verkehr"_s, std::nullopt},
        {"unique longer name containing the text", u"unfallversicherung sued"_s, 5},
        {"two characters give none, even an equal name", u"UK"_s, std::nullopt},
        {"a deleted insurer is never matched", u"IK 999999999 Berufsgenossenschaft Holz"_s, std::nullopt},
        {"no text", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AccidentInsurer> found = matchAccidentInsurer(c.scanned, insurers);
        // The id is itself optional, so no match and the expected nullopt compare directly without
        // a separate branch.
        EXPECT_EQ(found ? found->id : std::nullopt, c.want);
    }
}
