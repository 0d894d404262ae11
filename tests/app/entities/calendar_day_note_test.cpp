/*
 * Checks how a calendar day note turns loosely typed row values into a local calendar day and
 * timestamps, and what it writes back. The fixture supplies a test key and a fixed clock; tests
 * read a row with fromJson, compare fields, then decrypt the toJson result to see the written
 * text. The date is treated as a day as written, while created_at is treated as an instant.
 * Unreadable dates fall back to the clock, and only office_id and deleted can make reading fail in
 * these cases.
 */
#include <concepts>

#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"
#include "tests/support/date_time_printer.h"

using namespace Qt::StringLiterals;

// Adding an equality operator to the note breaks the build here; the tests below compare field by
// field instead.
static_assert(!std::equality_comparable<CalendarDayNote>);

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

class CalendarDayNoteTz : public ::testing::Test {
protected:
    KeyConfigGuard config_{kTestMasterKey};
    // Shortly after midnight UTC, a different calendar day in some of the test zones.
    FakeClock clock_{DateTime::utc(2025, 6, 1, 0, 30).microsecondsSinceEpoch()};

    // The entity name passed for decryption has to match the one toJson encrypts under.
    static Row plain(const CalendarDayNote& n) { return decryptEntityJson(u"calendar_day_note"_s, n.toJson()); }
};

} // namespace

TEST_F(CalendarDayNoteTz, DateIsTheWrittenDayAtLocalMidnight)
{
    struct Case {
        const char* name;
        Row date;
    };
    // The day comes from the text, not from the instant: 23:30Z is already 6 March east of UTC,
    // and 00:30+02:00 is still 4 March in UTC, yet both give 5 March. The integer 20250305 is
    // split into year, month and day.
    const Case cases[] = {
        {"late in UTC", "2025-03-05T23:30:00Z"},
        {"early with an offset", "2025-03-05T00:30:00+02:00"},
        {"date only", "2025-03-05"},
        {"local date-time", "2025-03-05T18:00:00"},
        {"compact", 20250305},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CalendarDayNote note = CalendarDayNote::fromJson(Row{{"office_id", 12}, {"date", c.date}}, clock_);
        EXPECT_EQ(note.date, DateTime::local(2025, 3, 5));
        EXPECT_EQ(plain(note)["date"], "2025-03-05");
    }
}

TEST_F(CalendarDayNoteTz, MissingOrUnreadableDatesAreNow)
{
    const DateTime now = DateTime::now(clock_);
    // Built from the local parts of now, since the written date is the local day and may differ
    // from the UTC one.
    const QString today = QString::asprintf("%d-%02d-%02d", now.year(), now.month(), now.day());
    for (const Row& date : {Row(nullptr), Row(""), Row("morgen")}) {
        SCOPED_TRACE(date.dump());
        const CalendarDayNote note =
            CalendarDayNote::fromJson(Row{{"office_id", 12}, {"date", date}, {"created_at", "keine Zeit"}}, clock_);
        // The fallback keeps the time of day; it is not cut to midnight like a date that was read.
        EXPECT_EQ(note.date, now);
        EXPECT_EQ(plain(note)["date"], rowValue(today));
        EXPECT_EQ(note.createdAt, now);
        EXPECT_EQ(note.updatedAt, now);
    }
    const CalendarDayNote stamped = CalendarDayNote::fromJson(
        Row{{"office_id", 12}, {"created_at", "2025-03-01T08:00:00Z"}, {"note", 42}}, clock_);
    // The instant is held in local time and written back in UTC with milliseconds.
    EXPECT_EQ(stamped.createdAt, DateTime::utc(2025, 3, 1, 8).toLocal());
    EXPECT_EQ(stamped.note, u"42"_s) << "any text";
    EXPECT_EQ(plain(stamped)["created_at"], "2025-03-01T08:00:00.000Z");
}

TEST_F(CalendarDayNoteTz, FailsOnlyOnOfficeAndDeleted)
{
    EXPECT_THROW(CalendarDayNote::fromJson(Row{{"date", "2025-03-05"}}, clock_), RowReadError);
    EXPECT_THROW(CalendarDayNote::fromJson(Row{{"office_id", "12"}}, clock_), RowReadError);
    EXPECT_THROW(CalendarDayNote::fromJson(Row{{"office_id", 12}, {"deleted", 1}}, clock_), RowReadError);
    // A boolean date and a numeric updated_at are tolerated, whereas a numeric deleted throws.
    EXPECT_NO_THROW(CalendarDayNote::fromJson(Row{{"office_id", 12}, {"date", true}, {"updated_at", 5}}, clock_));
}
