/*
 * Checks how an office's settings are read from a row, held, copied and written back. Reading is
 * lenient for some columns and strict for others, and some defaults appear during writing rather
 * than in the entity. Some columns are encrypted on the way out, so most written rows are
 * decrypted before comparison under the key that the fixture configures. The last tests cover the
 * small enums, whose mappings turn stored texts or minutes into values.
 */
#include <concepts>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/appointment_duration_preset.h"
#include "app/data/entities/office.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/slot_length.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Compilation fails as soon as Office becomes comparable with ==, so the tests compare single
// fields or written rows instead.
static_assert(!std::equality_comparable<Office>);

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

// The key configuration lives as long as the fixture, which covers each read, write and decryption
// in a test body.
class OfficeEntity : public ::testing::Test {
protected:
    KeyConfigGuard config_{kTestMasterKey};

    // Undoes the encryption of toJson, so a test can compare plain values without knowing which
    // columns are encrypted.
    static Row plain(const Office& office) { return decryptEntityJson(u"office"_s, office.toJson()); }
};

// Collects the keys in iteration order, which lets a vector comparison detect a moved key as well
// as a missing or extra one.
std::vector<std::string> keysOf(const Row& row)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items())
        keys.push_back(key);
    return keys;
}

} // namespace

// The written keys are a fixed set that does not depend on which values are present. A new column
// therefore needs an entry at its exact position in this list, plus a new count.
TEST_F(OfficeEntity, WritesExactlyTheTableKeysInOrder)
{
    const std::vector<std::string> expected = {
        "id", "appointment_slot_length", "name", "street", "house_number", "zip", "city", "phone_number", "fax",
        "email", "website", "image_url", "email_footer_html", "invoice_logo_url", "invoice_owner_name",
        "invoice_tax_number", "invoice_vat_id", "invoice_bank_name", "invoice_iban", "invoice_bic", "brand_color",
        "show_weekends", "appointment_duration_preset", "auto_send_payment_reminders", "payment_reminder_after_days",
        "dunning_after_reminder_days", "invoice_dunning_after_days", "auto_send_dunning", "dunning_fee_cents",
        "patient_salutation", "room_management_enabled", "home_visits_enabled", "home_visit_fee_cents",
        "no_show_fee_mode", "no_show_fee_cents", "no_show_fee_percent", "scan_engine", "questionnaire_pin_hash",
        "questionnaire_pin_salt", "online_booking_enabled", "online_booking_auto_confirm", "scheduling_mode", "ik",
        "gkv_enabled", "insurance_scope", "uses_own_letter_stationery", "google_maps_url", "data_reset_at",
        "letter_service_enabled", "letter_service_mode", "letter_service_types",
        "letter_service_dunning_registered", "role_permissions", "datev_consultant_number", "datev_client_number",
        "datev_revenue_account",
    };
    // Guards the list itself: an entry lost or added by accident stops the test here, before the
    // rows are compared.
    ASSERT_EQ(expected.size(), 56u);

    // Read-only columns never appear, whatever the entity holds.
    Office office;
    office.createdAt = DateTime::utc(2023, 1, 10);
    office.bankConnectionStatus = u"connected"_s;
    office.bankConnectionStartedAt = DateTime::utc(2024, 2, 1);
    office.emailDomain = u"praxis.example.org"_s;
    office.emailDomainStatus = u"verified"_s;
    office.importRunningSince = DateTime::utc(2024, 5, 2);
    office.onboardingCompletedAt = DateTime::utc(2023, 1, 11);
    office.invoiceNumberNext = 1042;
    EXPECT_EQ(keysOf(office.toJson()), expected);
    // An office read from an empty row writes the same keys, so absent values are written under
    // their key rather than left out.
    EXPECT_EQ(keysOf(Office::fromJson(Row::object()).toJson()), expected);
}

// Two kinds of default meet here. The letter service settings receive theirs on reading, while
// salutation and scheduling mode stay unset in the entity and get theirs on writing.
TEST_F(OfficeEntity, MissingSettingsReadTheirDefaults)
{
    const Office office = Office::fromJson(Row{{"id", 12}});
    EXPECT_EQ(office.patientSalutation, std::nullopt);
    EXPECT_EQ(office.schedulingMode, std::nullopt);
    EXPECT_EQ(office.letterServiceMode, u"manual"_s);
    EXPECT_EQ(office.letterServiceDunningRegistered, u"none"_s);
    EXPECT_EQ(office.letterServiceEnabled, false);
    EXPECT_EQ(office.usesOwnLetterStationery, false);
    EXPECT_EQ(office.showWeekends, std::nullopt) << "optional flags stay unset";

    // Reading and writing back is thus not neutral: an absent salutation goes out as "informal"
    // and an absent scheduling mode as "fixed", while an unset weekend flag stays null.
    const Row row = plain(office);
    EXPECT_EQ(row["patient_salutation"], "informal");
    EXPECT_EQ(row["scheduling_mode"], "fixed");
    EXPECT_EQ(row["show_weekends"], nullptr);
    EXPECT_EQ(row["letter_service_types"], Row::array());

    // Given values are written as they are, also ones the settings do not offer.
    const Office given = Office::fromJson(Row{{"patient_salutation", "ask"}, {"scheduling_mode", "Roster "}});
    // The text is neither validated nor trimmed; the trailing blank of "Roster " survives the
    // round trip.
    EXPECT_EQ(plain(given)["patient_salutation"], "ask");
    EXPECT_EQ(plain(given)["scheduling_mode"], "Roster ");
}

TEST_F(OfficeEntity, NumericSettingsTakeNumbersOnly)
{
    struct Case {
        const char* name;
        Row value;
        std::optional<qint64> want; // none: the row fails
    };
    // Fractions are cut toward zero, so 14.7 gives 14 and -2.5 gives -2, not -3. Text and flags
    // are refused, even when the text holds a plain integer.
    const Case cases[] = {
        {"integer", 14, 14},
        {"fraction truncated", 14.7, 14},
        {"negative fraction truncated toward zero", -2.5, -2},
        {"text", "14", std::nullopt},
        {"flag", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both columns get the same value, so one table covers a day count and an amount of cents.
        // For a failing case this shows that the row is refused, not which column caused it.
        const Row row{{"payment_reminder_after_days", c.value}, {"dunning_fee_cents", c.value}};
        if (!c.want) {
            EXPECT_THROW(Office::fromJson(row), RowReadError);
            continue;
        }
        const Office office = Office::fromJson(row);
        EXPECT_EQ(office.paymentReminderAfterDays, c.want);
        EXPECT_EQ(office.dunningFeeCents, c.want);
        EXPECT_EQ(plain(office)["payment_reminder_after_days"], *c.want);
    }
    // Null is not a type error: the setting is simply unset.
    EXPECT_EQ(Office::fromJson(Row{{"payment_reminder_after_days", nullptr}}).paymentReminderAfterDays, std::nullopt);
}

TEST_F(OfficeEntity, DataResetIsHeldAndWrittenInUtc)
{
    const Office office = Office::fromJson(Row{{"data_reset_at", "2024-05-01T10:00:00+02:00"}});
    // A missing value has to stop the test here, because the next lines dereference the optional.
    ASSERT_TRUE(office.dataResetAt);
    EXPECT_TRUE(office.dataResetAt->isUtc());
    // The offset is applied when reading: 10:00 at +02:00 is already held as 8:00 in UTC, and the
    // written row repeats that instant.
    EXPECT_EQ(office.dataResetAt->hour(), 8);
    EXPECT_EQ(plain(office)["data_reset_at"], "2024-05-01T08:00:00.000Z");

    EXPECT_EQ(Office::fromJson(Row{{"data_reset_at", "kürzlich"}}).dataResetAt, std::nullopt) << "lenient";
}

TEST_F(OfficeEntity, LetterServiceTypesReadFromListOrText)
{
    struct Case {
        const char* name;
        Row value;
        QString held;
        Row written;
    };
    // A list is cleaned on reading: " a", "" and "b " are trimmed, the blank is dropped and the
    // rest is joined to "a,b". Text is held untouched, and its blanks disappear when it is split
    // for writing, so "a, ,b" also goes out as a and b.
    const Case cases[] = {
        {"list with blanks", Row::array({" a", "", "b "}), u"a,b"_s, Row::array({"a", "b"})},
        {"list of numbers", Row::array({1, 2}), u"1,2"_s, Row::array({"1", "2"})},
        {"text held as it is", "a, ,b", u"a, ,b"_s, Row::array({"a", "b"})},
        {"null", nullptr, QString(), Row::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Office office = Office::fromJson(Row{{"letter_service_types", c.value}});
        EXPECT_EQ(office.letterServiceTypes, c.held);
        EXPECT_EQ(plain(office)["letter_service_types"], c.written);
    }
    // A number or an object is neither list nor text and fails the row, whereas null means no
    // types.
    EXPECT_THROW(Office::fromJson(Row{{"letter_service_types", 3}}), RowReadError);
    EXPECT_THROW(Office::fromJson(Row{{"letter_service_types", Row{{"a", 1}}}}), RowReadError);
}

// Permissions never fail the row in these cases: whatever is not an object, or text that parses to
// one, reads as no value. A caller thus cannot tell a broken entry from an absent one.
TEST_F(OfficeEntity, RolePermissionsReadAsMapOrNull)
{
    const Row therapistRights = Row{{"therapist", Row{{"billing", false}}}};
    struct Case {
        const char* name;
        Row value;
        std::optional<Row> want;
    };
    const Case cases[] = {
        {"object", therapistRights, therapistRights},
        {"text holding an object", R"({"therapist":{"billing":false}})", therapistRights},
        {"blank text", "   ", std::nullopt},
        {"text holding a list", "[1,2]", std::nullopt},
        {"text that is no JSON", "{therapist", std::nullopt},
        {"list", Row::array({1}), std::nullopt},
        {"number", 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Office office = Office::fromJson(Row{{"role_permissions", c.value}});
        // Presence is asserted first, so a wrong result ends the test before the optional is
        // dereferenced.
        ASSERT_EQ(office.rolePermissions.has_value(), c.want.has_value());
        if (c.want) {
            EXPECT_EQ(*office.rolePermissions, *c.want);
        }
    }
}

TEST_F(OfficeEntity, EncryptsContactAndBankColumnsOnly)
{
    // Built from the same key that the fixture configures, so it can decrypt what toJson encrypts.
    // The row is deliberately read raw here, not through plain.
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    Office office;
    office.name = u"Praxis am Markt"_s;
    office.invoiceIban = u"DE02120300000000202051"_s;
    office.zip = u"01067"_s;
    const Row row = office.toJson();
    // The name is comparable without decryption, which shows that it is written in clear, while
    // IBAN and zip must be decrypted first.
    EXPECT_EQ(row["name"], "Praxis am Markt");
    EXPECT_EQ(crypto.decrypt(rowString(row["invoice_iban"])), u"DE02120300000000202051"_s);
    EXPECT_EQ(crypto.decrypt(rowString(row["zip"])), u"01067"_s);
    // Reading decrypts again, and the zip keeps its leading zero because it is held as text
    // throughout.
    EXPECT_EQ(Office::fromJson(row).zip, u"01067"_s);
}

// A copy takes the values that are given and keeps the others, including fields such as the name
// that copyWith has no parameter for.
TEST_F(OfficeEntity, CopyWithKeepsOnNull)
{
    Office office;
    office.noShowFeeMode = u"fixed"_s;
    office.showWeekends = true;
    office.name = u"Praxis"_s;
    const Office changed = office.copyWith({.showWeekends = false, .noShowFeeCents = 2500});
    // False is a real value and replaces true; what counts is whether the optional is set, not
    // what it holds.
    EXPECT_EQ(changed.showWeekends, false);
    EXPECT_EQ(changed.noShowFeeCents, 2500);
    EXPECT_EQ(changed.noShowFeeMode, u"fixed"_s) << "left out keeps";
    EXPECT_EQ(changed.name, u"Praxis"_s) << "not accepted, copied";
    EXPECT_EQ(office.showWeekends, true) << "the original is unchanged";
    // An explicit null equals leaving the field out, so the fee mode cannot be cleared through
    // copyWith.
    EXPECT_EQ(office.copyWith({.noShowFeeMode = std::nullopt}).noShowFeeMode, u"fixed"_s) << "null keeps";
}

TEST(OfficeEnums, SchedulingModeFromStored)
{
    struct Case {
        std::optional<QString> stored;
        SchedulingMode want;
    };
    // The stored text is trimmed and compared without regard to case, so " Roster " gives roster.
    // Absent, empty and unknown texts fall back to fixed. This cleaning belongs to the conversion;
    // the entity itself keeps the raw text.
    const Case cases[] = {
        {u" Roster "_s, SchedulingMode::roster}, {u"roster"_s, SchedulingMode::roster},
        {std::nullopt, SchedulingMode::fixed},  {u""_s, SchedulingMode::fixed},
        {u"schicht"_s, SchedulingMode::fixed},
    };
    for (const Case& c : cases) {
        // The stored text labels the case, and an absent one needs a substitute because the trace
        // expects text.
        SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(schedulingModeFromStored(c.stored), c.want);
    }
}

TEST(OfficeEnums, DurationPresetAndSlotLength)
{
    EXPECT_EQ(appointmentDurationPresetFromValue(u"always_hour"_s), AppointmentDurationPreset::alwaysHour);
    EXPECT_EQ(appointmentDurationPresetFromValue(u"always_20_minutes"_s), AppointmentDurationPreset::always20Minutes);
    // Unlike the scheduling mode, the preset is matched with exact case, so "ALWAYS_HOUR" is
    // unknown and gives the same fallback as an absent value.
    EXPECT_EQ(appointmentDurationPresetFromValue(u"ALWAYS_HOUR"_s), AppointmentDurationPreset::basedOnTreatments);
    EXPECT_EQ(appointmentDurationPresetFromValue(u"based_on_treatments"_s),
              AppointmentDurationPreset::basedOnTreatments);
    EXPECT_EQ(appointmentDurationPresetFromValue(std::nullopt), AppointmentDurationPreset::basedOnTreatments);
    EXPECT_EQ(dbValue(AppointmentDurationPreset::alwaysHalfHour), u"always_half_hour"_s);

    EXPECT_EQ(slotLengthFromMinutes(20), SlotLength::minutes20);
    EXPECT_EQ(slotLengthFromMinutes(60), SlotLength::minutes60);
    // There is no rounding to a neighbouring slot: 45 minutes gives no value, and the caller has
    // to choose a length.
    EXPECT_EQ(slotLengthFromMinutes(45), std::nullopt);
    EXPECT_EQ(slotLengthFromMinutes(std::nullopt), std::nullopt);
    EXPECT_EQ(minutes(SlotLength::minutes30), 30);
}
