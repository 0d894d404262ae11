/*
 * Checks the Therapist entity and its link to treatments: reading and writing backend rows, the
 * text encodings of roles and service block ids, display name and colour, and copying with
 * changes. Tests that write a therapist use a fixture that installs the test master key, because
 * some columns are encrypted. The remaining tests work on entities built in memory and need no
 * key. Roles and block ids are held as comma-separated text and parsed on demand, so their tests
 * cover both directions.
 */
#include <concepts>
#include <optional>

#include <QColor>
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/appointment_type.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_role.h"
#include "app/data/entities/therapist_treatment.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Without an equality operator, therapists are compared field by field or by their written rows;
// the build fails here if one is added.
static_assert(!std::equality_comparable<Therapist>);
static_assert(!std::equality_comparable<TherapistTreatment>);

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

class TherapistEntity : public ::testing::Test {
protected:
    KeyConfigGuard config_{kTestMasterKey};

    // Writes the therapist and decrypts the result, so that a test can compare columns without
    // knowing which of them are encrypted.
    static Row plain(const Therapist& t) { return decryptEntityJson(u"therapist"_s, t.toJson()); }
};

// Adds nothing to the fixture but gives the calendar date test a suite name of its own, by which
// it can be selected.
class TherapistEntityTz : public TherapistEntity {};

} // namespace

TEST_F(TherapistEntity, MissingValuesReadTheirDefaults)
{
    const Therapist t = Therapist::fromJson(Row::object());
    EXPECT_EQ(t.firstName, QString());
    EXPECT_EQ(t.lastName, QString());
    EXPECT_EQ(t.color, 0);
    EXPECT_EQ(t.officeId, 0);
    EXPECT_TRUE(t.active);
    EXPECT_FALSE(t.deleted);

    // A default replaces a missing value, not one of the wrong type: numbers given as text and a
    // flag given as 1 are refused.
    EXPECT_THROW(Therapist::fromJson(Row{{"color", "3"}}), RowReadError);
    EXPECT_THROW(Therapist::fromJson(Row{{"vacation_days", "28"}}), RowReadError);
    EXPECT_THROW(Therapist::fromJson(Row{{"active", 1}}), RowReadError);
    // A fractional number of days is cut off, not rounded, so 27.5 reads as 27. The anchor date
    // below is more tolerant still: text that is no date leaves it unset.
    EXPECT_EQ(Therapist::fromJson(Row{{"vacation_days", 27.5}}).vacationDays, 27);
    EXPECT_EQ(Therapist::fromJson(Row{{"rotation_anchor_date", "bald"}}).rotationAnchorDate, std::nullopt) << "lenient";
}

TEST_F(TherapistEntity, PinColumnsAndCreationTimeAreNeverWritten)
{
    Therapist t = Therapist::fromJson(Row{{"unlock_pin_hash", "beef"},
                                          {"unlock_pin_salt", "77aa"},
                                          {"unlock_pin_updated_at", "2024-04-02T06:30:00Z"},
                                          {"created_at", "2023-01-10T09:10:00Z"}});
    EXPECT_EQ(t.unlockPinHash, u"beef"_s) << "read all the same";
    ASSERT_TRUE(t.createdAt);
    // Even a hash changed through copyWith must not bring its column into the written row.
    t = t.copyWith({.unlockPinHash = u"cafe"_s});
    const Row row = t.toJson();
    // The exact count also catches a column added by accident; a deliberate change to the written
    // columns has to update it.
    EXPECT_EQ(row.size(), 18u);
    for (const char* key : {"unlock_pin_hash", "unlock_pin_salt", "unlock_pin_updated_at", "created_at"})
        EXPECT_FALSE(row.contains(key)) << key;
}

TEST_F(TherapistEntity, RotationWeeksDefaultToOneAndNamesAreEncrypted)
{
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    Therapist t;
    t.firstName = u"Jonas"_s;
    t.lastName = u"Becker"_s;
    t.email = u"j@example.org"_s;
    const Row row = t.toJson();
    // The default therapist has no rotation set, and 1 is written in place of null, while an unset
    // anchor date is written as null.
    EXPECT_EQ(row["rotation_weeks"], 1);
    EXPECT_EQ(row["rotation_anchor_date"], nullptr);
    // The first name is written as plain text, whereas the last name and the email have to be
    // decrypted before they can be compared.
    EXPECT_EQ(row["first_name"], "Jonas");
    EXPECT_EQ(crypto.decrypt(rowString(row["last_name"])), u"Becker"_s);
    EXPECT_EQ(crypto.decrypt(rowString(row["email"])), u"j@example.org"_s);
    t.rotationWeeks = 3;
    EXPECT_EQ(plain(t)["rotation_weeks"], 3);
}

TEST_F(TherapistEntityTz, AnchorDateIsWrittenAsItsOwnCalendarDate)
{
    struct Case {
        const char* name;
        DateTime anchor;
        const char* want;
    };
    // The date is taken from the value's own calendar, be it local or UTC. In a zone ahead of UTC,
    // 23:30 UTC on 5 March is already 6 March locally, yet the 5th must be written.
    const Case cases[] = {
        {"local date", DateTime::local(2025, 3, 5), "2025-03-05"},
        {"UTC date stays its UTC date", DateTime::utc(2025, 3, 5, 23, 30), "2025-03-05"},
        {"small year padded", DateTime::local(987, 3, 5), "0987-03-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Therapist t;
        t.rotationAnchorDate = c.anchor;
        EXPECT_EQ(plain(t)["rotation_anchor_date"], c.want);
    }
    const Therapist read = Therapist::fromJson(Row{{"rotation_anchor_date", "2025-03-03"}});
    ASSERT_TRUE(read.rotationAnchorDate);
    EXPECT_TRUE(*read.rotationAnchorDate == DateTime::local(2025, 3, 3)) << "a date text is local midnight";
}

TEST(TherapistRoles, ParseAndEncodeLists)
{
    using enum TherapistRole;
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QList<TherapistRole> want;
    };
    // Blanks and letter case are ignored and the unknown "masseur" is skipped without an error.
    // Repeated roles survive parsing.
    const Case cases[] = {
        {"stored values, blanks, case and unknown words", u"physiotherapist, Heilpraktiker,masseur"_s,
         {physiotherapist, heilpraktiker}},
        {"duplicates kept", u"sport_therapist,sport_therapist"_s, {sportTherapist, sportTherapist}},
        {"none", std::nullopt, {}},
        {"single blank", u" "_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseTherapistRoleList(c.stored), c.want);
    }
    // Encoding drops the repeated role, so parsing a list and encoding it again may give a shorter
    // text. An empty list becomes an unset value, not an empty text.
    EXPECT_EQ(encodeTherapistRoleList({heilpraktiker, physiotherapist, heilpraktiker}),
              u"heilpraktiker,physiotherapist"_s);
    EXPECT_EQ(encodeTherapistRoleList({}), std::nullopt);
    // The stored form uses an underscore; a blank in its place is not recognised.
    EXPECT_EQ(therapistRoleFromValue(u"sport therapist"_s), std::nullopt);
    EXPECT_EQ(dbValue(sportTherapist), u"sport_therapist"_s);
}

TEST(TherapistRoles, RoleChecks)
{
    Therapist none;
    EXPECT_FALSE(none.isPhysiotherapist());
    EXPECT_FALSE(none.hasPhysioTreatments());
    // A therapist without roles still gets the type physiotherapie, although isPhysiotherapist is
    // false, so the type cannot stand in for a role check.
    EXPECT_EQ(appointmentTypeFromTherapistRoles(none.roleList()), AppointmentType::physiotherapie);

    Therapist sport;
    sport.roles = u"sport_therapist,heilpraktiker"_s;
    EXPECT_TRUE(sport.isSportTherapist());
    EXPECT_TRUE(sport.isHeilpraktiker());
    EXPECT_FALSE(sport.isPhysiotherapist());
    // A sport therapist counts as having physio treatments without the physiotherapist role.
    EXPECT_TRUE(sport.hasPhysioTreatments());
    EXPECT_EQ(appointmentTypeFromTherapistRoles(sport.roleList()), AppointmentType::sporttherapie);
}

TEST(TherapistServiceBlocks, IdSetAndEncoding)
{
    Therapist t;
    // The entry x is no number and is skipped, blanks are tolerated, and the second 3 disappears
    // in the set.
    t.serviceBlockIds = u"3, 1,x,3"_s;
    EXPECT_EQ(t.serviceBlockIdSet(), (QSet<qint64>{1, 3}));
    t.serviceBlockIds = u"  "_s;
    EXPECT_TRUE(t.serviceBlockIdSet().isEmpty());
    // The ids 3, 1, 3 come out in ascending order and without the repeat. An empty input gives an
    // unset value, not an empty text.
    EXPECT_EQ(Therapist::encodeServiceBlockIds({3, 1, 3}), u"1,3"_s);
    EXPECT_EQ(Therapist::encodeServiceBlockIds({}), std::nullopt);
}

TEST(TherapistDisplay, NameAndColour)
{
    Therapist t;
    t.lastName = u"Becker"_s;
    // With one name missing there must be no stray blank in front of the other.
    EXPECT_EQ(t.formattedName(), u"Becker"_s);
    t.firstName = u"Jonas"_s;
    EXPECT_EQ(t.formattedName(), u"Jonas Becker"_s);

    t.color = 0;
    EXPECT_EQ(t.getColor(), QColor(0x4F, 0xA5, 0x71));
    t.color = 9;
    EXPECT_EQ(t.getColor(), QColor(0x9B, 0x5B, 0x8F));
    t.color = 12;
    EXPECT_EQ(t.getColor(), QColor(0x00, 0x7A, 0xA4)) << "outside the palette: wraps around";
    // The index wraps downwards too: -1 gives the colour of 9. The built-in % keeps the sign of
    // -1, so a plain remainder would not do as an index.
    t.color = -1;
    EXPECT_EQ(t.getColor(), QColor(0x9B, 0x5B, 0x8F));
}

TEST(TherapistCopy, ClearableAndKeepOnNullFields)
{
    Therapist t;
    t.firstName = u"Jonas"_s;
    t.email = u"j@example.org"_s;
    t.roles = u"physiotherapist"_s;
    t.color = 4;
    // The three fields show the possible requests: nullopt leaves the first name alone, clear
    // empties the email, and a value replaces the roles. The colour is not mentioned and stays 4.
    const Therapist c = t.copyWith({.firstName = std::nullopt, .email = clear, .roles = u"heilpraktiker"_s});
    EXPECT_EQ(c.firstName, u"Jonas"_s) << "null keeps the name";
    EXPECT_EQ(c.email, std::nullopt) << "null clears the address";
    EXPECT_EQ(c.roles, u"heilpraktiker"_s);
    EXPECT_EQ(c.color, 4);
}

TEST(TherapistTreatmentLink, RequiresAllIds)
{
    // The office id is missing here; in the next row it is present, but the treatment id is text,
    // which this entity does not convert.
    EXPECT_THROW(TherapistTreatment::fromJson(Row{{"therapist_id", 9}, {"treatment_id", 8}}), RowReadError);
    EXPECT_THROW(TherapistTreatment::fromJson(Row{{"therapist_id", 9}, {"treatment_id", "8"}, {"office_id", 12}}),
                 RowReadError);
    // A new link has no id yet and writes it as null. Comparing the dumped text fixes the order of
    // the keys as well as their values.
    const TherapistTreatment link{.therapistId = 9, .treatmentId = 8, .officeId = 12};
    EXPECT_EQ(link.toJson().dump(), R"({"id":null,"therapist_id":9,"treatment_id":8,"office_id":12})");
}
