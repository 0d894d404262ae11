/*
 * Checks how proposed master data is compared with a stored patient: what counts as a change,
 * which label and texts a change shows, and which of several proposals supplies a field. The
 * comparison tests are tables of cases run against the same patient from erika(), with the raw
 * values wrapped into a pending row by proposal(). The two predicates and the change list are
 * asked separately because they can give different answers for the same data. The last test covers
 * the wording of a submission's age.
 */
#include <gtest/gtest.h>

#include "app/data/services/patients/pending_proposals.h"
#include "app/data/services/patients/proposal_changes.h"

using namespace Qt::StringLiterals;

namespace {

// The baseline of the comparisons. The fields left unset matter as well: email and the insured
// person show as "–" on the old side, and beihilfe reads as "Nein". Changing a value here shifts
// the expected results in the tables below.
Patient erika()
{
    Patient patient;
    patient.id = 7;
    patient.officeId = 1;
    patient.firstName = u"Erika"_s;
    patient.lastName = u"Muster"_s;
    patient.title = u"drMed"_s;
    patient.gender = u"female"_s;
    patient.city = u"Leipzig"_s;
    patient.phoneNumber = u"0341 1234"_s;
    patient.insuranceType = u"private"_s;
    patient.birthDate = DateTime::local(1980, 5, 1);
    return patient;
}

// Wraps the raw values into a pending questionnaire for the patient with id 7, as in erika(). The
// signing time has a default because just the deduplication test depends on it.
PatientSignature proposal(qint64 id, Row data, DateTime signedAt = DateTime::utc(2026, 3, 1, 9))
{
    PatientSignature row;
    row.id = id;
    row.officeId = 1;
    row.patientId = 7;
    row.documentType = u"questionnaire"_s;
    row.reviewStatus = u"pending"_s;
    row.proposedData = std::move(data);
    row.signedAt = signedAt;
    return row;
}

// Keeps the order of the changes, so comparing the keys also checks their sorting.
QStringList keysOf(const std::vector<MasterDataChange>& changes)
{
    QStringList keys;
    for (const MasterDataChange& change : changes)
        keys << change.key;
    return keys;
}

} // namespace

// Three answers are checked per case, and they may differ. The title "dr. med." is not the stored
// code "drMed", so both predicates say yes, yet it reads the same as the stored title and the
// change list stays empty. Availability alone is seen by the badge's predicate and by neither of
// the others.
TEST(ProposalChanges, PredicatesAndChangeListCompareAsTheRecordReads)
{
    struct Case {
        const char* name;
        Row data;
        bool actionable;   // the badge's reading
        bool reviewable;   // the record's reading
        QStringList changedKeys;
    };
    // Surrounding blanks are ignored but letter case is not: " Leipzig" equals the stored city,
    // "leipzig" differs. A birth date is compared by its day, so 13:45 on the stored day is no
    // change. The last case lists city first in the data and expects last_name first in the
    // result.
    const Case cases[] = {
        {"only surrounding blanks", Row{{"city", "  Leipzig "}, {"phone_number", "0341 1234 "}}, false, false, {}},
        {"letter case", Row{{"city", "leipzig"}}, true, true, {u"city"_s}},
        {"birth date-time on the stored day", Row{{"birth_date", "1980-05-01T13:45:00"}}, false, false, {}},
        {"birth date of another day", Row{{"birth_date", "1980-05-02"}}, true, true, {u"birth_date"_s}},
        {"title as the lower-case label", Row{{"title", "dr. med."}}, true, true, {}},
        {"gender as the German label", Row{{"gender", "Weiblich"}}, true, true, {}},
        {"an empty value never clears", Row{{"city", ""}, {"phone_number", "   "}, {"email", nullptr}}, false, false, {}},
        {"availability alone counts only in the badge", Row{{"availability", "Montags"}}, true, false, {}},
        {"beihilfe true against false", Row{{"beihilfe", true}}, true, true, {u"beihilfe"_s}},
        {"several keys come in label order",
         Row{{"city", "Halle"}, {"zip", "06108"}, {"last_name", "Neu"}, {"insurance_type", "law"}},
         true, true, {u"last_name"_s, u"zip"_s, u"city"_s, u"insurance_type"_s}},
    };
    const Patient patient = erika();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PatientSignature row = proposal(1, c.data);
        EXPECT_EQ(hasActionableMasterDataChanges(row, patient), c.actionable);
        EXPECT_EQ(hasReviewableMasterDataChanges(row, patient), c.reviewable);
        EXPECT_EQ(keysOf(masterDataChangedFields(row, patient)), c.changedKeys);
    }
}

// Each case proposes one key and expects one change. Codes become labels ("law" gives
// "Gesetzlich"), times are cut off dates, blanks around a text are trimmed, and an unset old value
// shows as a dash.
TEST(ProposalChanges, DisplayTextsOfOldAndNewValues)
{
    struct Case {
        const char* key;
        Row proposed;
        QString label;
        QString newValue;
        QString oldValue;
    };
    const Case cases[] = {
        {"email", "erika@example.org", u"E-Mail"_s, u"erika@example.org"_s, u"–"_s},
        {"beihilfe", true, u"Beihilfe"_s, u"Ja"_s, u"Nein"_s},
        {"insurance_type", "law", u"Versichert"_s, u"Gesetzlich"_s, u"Privat"_s},
        {"title", "prof", u"Titel"_s, u"Prof."_s, u"Dr. med."_s},
        {"gender", "männlich", u"Geschlecht"_s, u"männlich"_s, u"weiblich"_s},
        {"birth_date", "1981-02-03T00:00:00.000", u"Geburtsdatum"_s, u"1981-02-03"_s, u"1980-05-01"_s},
        {"insured_person", " Hans Muster ", u"Versicherter (falls abweichend)"_s, u"Hans Muster"_s, u"–"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Builds an object with the case's key as its single entry, so the change at index 0 can
        // only come from that key.
        const std::vector<MasterDataChange> changes = masterDataChangedFields(proposal(1, Row{{c.key, c.proposed}}), erika());
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].label, c.label);
        EXPECT_EQ(changes[0].newValue, c.newValue);
        EXPECT_EQ(changes[0].oldValue, c.oldValue);
        // Comparing a single row leaves the proposal of a change unset; the deduplicating function
        // fills it in, as its own test checks.
        EXPECT_FALSE(changes[0].proposal);
    }
}

// Yes/no answers and insurance kinds are compared and shown through the reading the record takes them over
// with; a row whose two sides read the same is no change.
TEST(ProposalChanges, ValuesAreComparedAndShownAsTheRecordReadsThem)
{
    struct Case {
        const char* name;
        Row data;
        std::optional<QString> newValue; // none: no row
        QString oldValue;
    };
    // The stored patient has beihilfe false and the insurance kind "private". So "nein", "0" and
    // false all give no row, and "privat" is just the label of the stored kind. A text that fits
    // no reading, such as "vielleicht", is shown as it came.
    const Case cases[] = {
        {"beihilfe \"ja\"", Row{{"beihilfe", "ja"}}, u"Ja"_s, u"Nein"_s},
        {"beihilfe \" JA \"", Row{{"beihilfe", " JA "}}, u"Ja"_s, u"Nein"_s},
        {"beihilfe \"true\"", Row{{"beihilfe", "true"}}, u"Ja"_s, u"Nein"_s},
        {"beihilfe \"1\"", Row{{"beihilfe", "1"}}, u"Ja"_s, u"Nein"_s},
        {"beihilfe 1", Row{{"beihilfe", 1}}, u"Ja"_s, u"Nein"_s},
        {"beihilfe \"nein\" against false", Row{{"beihilfe", "nein"}}, std::nullopt, {}},
        {"beihilfe \"0\" against false", Row{{"beihilfe", "0"}}, std::nullopt, {}},
        {"beihilfe false against false", Row{{"beihilfe", false}}, std::nullopt, {}},
        {"beihilfe text no reading knows", Row{{"beihilfe", "vielleicht"}}, u"vielleicht"_s, u"Nein"_s},
        {"insurance kind as the stored one's label", Row{{"insurance_type", "privat"}}, std::nullopt, {}},
        {"insurance kind as another label", Row{{"insurance_type", "Gesetzlich"}}, u"Gesetzlich"_s, u"Privat"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MasterDataChange> changes = masterDataChangedFields(proposal(1, c.data), erika());
        ASSERT_EQ(changes.size(), c.newValue ? 1u : 0u);
        // Stops before the optional is dereferenced and before index 0 is read, since both are
        // empty in these cases.
        if (!c.newValue)
            continue;
        EXPECT_EQ(changes[0].newValue, *c.newValue);
        EXPECT_EQ(changes[0].oldValue, c.oldValue);
        EXPECT_NE(changes[0].newValue, changes[0].oldValue);
    }
}

// Both rows propose a city, while phone_number comes from the first alone and email from the
// second alone. So the signing times decide just the city.
TEST(ProposalChanges, DeduplicationKeepsTheLaterSubmissionPerField)
{
    const DateTime early = DateTime::utc(2026, 3, 1, 9);
    const DateTime late = DateTime::utc(2026, 3, 2, 9);
    struct Case {
        const char* name;
        DateTime firstAt;
        DateTime secondAt;
        qint64 cityFrom;
    };
    // The list order stays fixed and the times vary. In the second case row 1 is signed on 2 March
    // and row 2 on 1 March, so row 1 keeps the city; with equal times the list position decides.
    const Case cases[] = {
        {"the later one wins", early, late, 2},
        {"an earlier second row loses", late, early, 1},
        {"equal times keep the first in the list", early, early, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PatientSignature> rows{
            proposal(1, Row{{"city", "Halle"}, {"phone_number", "0345 1"}}, c.firstAt),
            proposal(2, Row{{"city", "Dessau"}, {"email", "neu@example.org"}}, c.secondAt),
        };
        const std::vector<MasterDataChange> changes = dedupedMasterDataChanges(rows, erika());
        // The expected keys and their order are the same in all three cases, whichever row
        // supplies the city.
        ASSERT_EQ(keysOf(changes), (QStringList{u"city"_s, u"phone_number"_s, u"email"_s}));
        EXPECT_EQ(changes[0].proposal->id, c.cityFrom);
        EXPECT_EQ(changes[0].newValue, c.cityFrom == 1 ? u"Halle"_s : u"Dessau"_s);
        EXPECT_EQ(changes[1].proposal->id, 1) << "each change carries its own proposal";
        EXPECT_EQ(changes[2].proposal->id, 2);
    }
}

// Ages are rounded down to the largest unit that fits: 3599 seconds are still 59 minutes, 61
// minutes are one hour, and 49 hours are two days. Hours and days have separate singular and
// plural forms.
TEST(ProposalChanges, RelativeTimeInWholeUnits)
{
    const DateTime now = DateTime::utc(2026, 3, 10, 12);
    struct Case {
        qint64 secondsAgo;
        QString want;
    };
    const Case cases[] = {
        {59, u"gerade eben"_s},
        {60, u"vor 1 Min."_s},
        {59 * 60 + 59, u"vor 59 Min."_s},
        {61 * 60, u"vor 1 Stunde"_s},
        {2 * 3600, u"vor 2 Stunden"_s},
        {25 * 3600, u"vor 1 Tag"_s},
        {49 * 3600, u"vor 2 Tagen"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        // Seconds are turned into microseconds before subtracting, so a case of 60 lies 60,000,000
        // microseconds before now. Both times are fixed, which keeps the limits exact.
        const DateTime at = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - c.secondsAgo * 1'000'000, true);
        EXPECT_EQ(relativeSubmissionTime(at, now), c.want);
    }
}
