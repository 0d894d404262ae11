/*
 * Checks waitlist entries: defaults on reading, the three forms in which availability slots may be
 * stored, encryption of the private fields, copying, and the day an entry expires. Writing an
 * entry encrypts, so the tests that call toJson run in a fixture that sets a test master key and
 * decrypt the row again before comparing. The expiry tests never write a row and use a plain
 * fixture with fixed clocks.
 */
#include <concepts>
#include <optional>

#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/waitlist_entry.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"
#include "tests/support/date_time_printer.h"

using namespace Qt::StringLiterals;

static_assert(!std::equality_comparable<WaitlistEntry>);

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

// GoogleTest builds a new fixture for each test, so each one gets its own key guard before its
// body runs.
class WaitlistEntryEntity : public ::testing::Test {
protected:
    KeyConfigGuard config_{kTestMasterKey};

    // Writes the entry and decrypts the result under its table name, which lets tests compare
    // readable values instead of ciphertext.
    static Row plain(const WaitlistEntry& w) { return decryptEntityJson(u"waitlist_entries"_s, w.toJson()); }
};

class WaitlistEntryExpiryTz : public ::testing::Test {};

// Fills just the two fields that expiry depends on, the creation time and the duration in days.
WaitlistEntry createdAt(const DateTime& created, qint64 durationDays)
{
    WaitlistEntry w;
    w.createdAt = created;
    w.durationDays = durationDays;
    return w;
}

// The clock takes microseconds since the epoch, so a local time is turned into an instant here.
FakeClock clockAt(const DateTime& t)
{
    return FakeClock(t.microsecondsSinceEpoch());
}

} // namespace

TEST_F(WaitlistEntryEntity, MissingValuesReadTheirDefaults)
{
    const WaitlistEntry w = WaitlistEntry::fromJson(Row{{"office_id", 12}, {"patient_id", 44}});
    EXPECT_EQ(w.durationDays, 14);
    EXPECT_EQ(w.urgency, u"normal"_s);
    EXPECT_FALSE(w.isHighUrgency());
    EXPECT_EQ(w.availabilitySlots, u"[]"_s);
    // A missing created_at reads as the epoch, not as the current time; such an entry with the
    // default 14 days is long expired.
    EXPECT_EQ(w.createdAt, DateTime::fromMicrosecondsSinceEpoch(0));
    EXPECT_EQ(w.appointmentMinutes, std::nullopt);

    EXPECT_THROW(WaitlistEntry::fromJson(Row{{"office_id", 12}}), RowReadError);
    EXPECT_THROW(WaitlistEntry::fromJson(Row{{"office_id", 12}, {"patient_id", 44}, {"created_at", "gestern"}}),
                 RowReadError);
    // A duration must be an integer in the row: 14.0 is refused although its value is whole.
    EXPECT_THROW(WaitlistEntry::fromJson(Row{{"office_id", 12}, {"patient_id", 44}, {"duration_days", 14.0}}),
                 RowReadError);

    WaitlistEntry urgent = w;
    urgent.urgency = u"High"_s;
    EXPECT_FALSE(urgent.isHighUrgency()) << "only the exact text";
    urgent.urgency = u"high"_s;
    EXPECT_TRUE(urgent.isHighUrgency());
}

TEST_F(WaitlistEntryEntity, AvailabilitySlots)
{
    struct Case {
        const char* name;
        Row stored;
        QString held;
        Row written;
    };
    const Row structured = Row::array({Row{{"weekday", 0}, {"start", "08:00"}}});
    // In memory the slots are JSON text, whichever form was stored; on writing, that text is
    // parsed into a list again. Null therefore becomes "[]" and is written as an empty list, and a
    // list and its text form end up the same.
    const Case cases[] = {
        {"null", nullptr, u"[]"_s, Row::array()},
        {"list", structured, uR"([{"weekday":0,"start":"08:00"}])"_s, structured},
        {"text taken unchanged", R"([{"weekday":0,"start":"08:00"}])", uR"([{"weekday":0,"start":"08:00"}])"_s,
         structured},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaitlistEntry w =
            WaitlistEntry::fromJson(Row{{"office_id", 12}, {"patient_id", 44}, {"availability_slots", c.stored}});
        EXPECT_EQ(w.availabilitySlots, c.held);
        EXPECT_EQ(plain(w)["availability_slots"], c.written);
    }

    WaitlistEntry w;
    // "Mo-Fr" is no JSON. Setting it goes through unnoticed; the error comes when the entry is
    // written.
    w.availabilitySlots = u"Mo-Fr"_s;
    EXPECT_THROW(w.toJson(), FormatError) << "the write fails rather than storing unreadable slots";
    w.availabilitySlots = QString();
    EXPECT_EQ(plain(w)["availability_slots"], Row::array());
}

TEST_F(WaitlistEntryEntity, NoteAndAvailabilityAreEncrypted)
{
    // Uses the same key as the fixture, so it can open what toJson encrypted.
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    WaitlistEntry w;
    w.note = u"Nur vormittags"_s;
    w.availabilityText = u"Mo-Fr vormittags"_s;
    const Row row = w.toJson();
    EXPECT_EQ(crypto.decrypt(rowString(row["note"])), u"Nur vormittags"_s);
    EXPECT_EQ(crypto.decrypt(rowString(row["availability_text"])), u"Mo-Fr vormittags"_s);
    // The slots are a list once decrypted, but in the written row they too must be an encrypted
    // value.
    EXPECT_TRUE(FieldCrypto::isEncrypted(row["availability_slots"]));
    EXPECT_EQ(WaitlistEntry::fromJson(row).availabilityText, u"Mo-Fr vormittags"_s);
}

TEST_F(WaitlistEntryEntity, CopyWith)
{
    WaitlistEntry w;
    w.preferredTherapistId = 9;
    w.appointmentMinutes = 30;
    w.note = u"Nur vormittags"_s;
    w.availabilitySlots = u"[1]"_s;
    // Shows the three cases side by side: clear empties the therapist, nullopt keeps the note, and
    // the appointment minutes left out stay at 30.
    const WaitlistEntry c = w.copyWith({.preferredTherapistId = clear, .urgency = u"high"_s, .note = std::nullopt});
    EXPECT_EQ(c.preferredTherapistId, std::nullopt);
    EXPECT_EQ(c.appointmentMinutes, 30);
    EXPECT_EQ(c.urgency, u"high"_s);
    EXPECT_EQ(c.note, u"Nur vormittags"_s) << "null keeps";
    EXPECT_EQ(c.availabilitySlots, u"[1]"_s);
    EXPECT_EQ(w.preferredTherapistId, 9);
}

TEST_F(WaitlistEntryExpiryTz, LastDayCountsTheDayOfCreation)
{
    struct Case {
        const char* name;
        DateTime created;
        qint64 days;
        DateTime expires;
    };
    // The last day is the creation date plus the duration minus one, at local midnight: 20
    // December with 14 days gives 2 January, and zero days gives the day before creation. The date
    // is read in the creation time's own zone, so 23:30 UTC on 1 March counts as 1 March even
    // where the local date is already the 2nd.
    const Case cases[] = {
        {"default 14 days", DateTime::local(2025, 3, 1, 10), 14, DateTime::local(2025, 3, 14)},
        {"one day", DateTime::local(2025, 3, 1, 10), 1, DateTime::local(2025, 3, 1)},
        {"over the new year", DateTime::local(2024, 12, 20, 16), 14, DateTime::local(2025, 1, 2)},
        {"zero days", DateTime::local(2025, 3, 1, 10), 0, DateTime::local(2025, 2, 28)},
        {"UTC creation uses its UTC date", DateTime::utc(2025, 3, 1, 23, 30), 1, DateTime::local(2025, 3, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(createdAt(c.created, c.days).expiresAt(), c.expires);
    }

    // The last day still counts in full: the entry is valid at 23:59:59 and expired from the next
    // midnight on.
    const WaitlistEntry oneDay = createdAt(DateTime::local(2025, 3, 1, 10), 1);
    EXPECT_FALSE(oneDay.isExpired(clockAt(DateTime::local(2025, 3, 1, 23, 59, 59))));
    EXPECT_TRUE(oneDay.isExpired(clockAt(DateTime::local(2025, 3, 2))));
    // With zero days the last day is 28 February, so the entry is expired at the very moment it is
    // created.
    const WaitlistEntry zeroDays = createdAt(DateTime::local(2025, 3, 1, 10), 0);
    EXPECT_TRUE(zeroDays.isExpired(clockAt(DateTime::local(2025, 3, 1, 10))));
}
