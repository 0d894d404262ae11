/*
 * Checks how working hours, shifts, absences and meetings of therapists are read from backend rows
 * and written back, and how a stored absence reason becomes an enum value. Working hours, shifts
 * and meetings throw RowReadError when a required column is gone, while an absence fills in
 * defaults for missing columns. Most failure cases start from a complete row and change or remove
 * one key, so a failure has one cause. The absence tests install the test master key because the
 * reason is encrypted on writing.
 */
#include <concepts>
#include <optional>

#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/absence_reason.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_working_hour.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// These entities have no equality operator, so tests and callers compare single fields or written
// rows. Adding an operator stops the build here.
static_assert(!std::equality_comparable<TherapistWorkingHour>);
static_assert(!std::equality_comparable<TherapistShift>);
static_assert(!std::equality_comparable<TherapistAbsence>);
static_assert(!std::equality_comparable<TherapistMeeting>);

// GoogleTest finds this printer through argument-dependent lookup on TimeOfDay, so it has to stay
// outside the unnamed namespace below.
static void PrintTo(const TimeOfDay& value, std::ostream* out)
{
    *out << value.toHHmm().toStdString();
}

namespace {

using lumrik::test::KeyConfigGuard;

// Makes a row that reads without error as long as both times do. The times are taken as Row so
// that a test can also pass a number or null. There is no week_index, which leaves its default to
// be read.
Row workingHourRow(Row start, Row end)
{
    return Row{{"created_at", "2025-01-02T08:00:00Z"},
               {"therapist_id", 9},
               {"weekday", 2},
               {"start_time", std::move(start)},
               {"end_time", std::move(end)},
               {"office_id", 12}};
}

} // namespace

TEST(TherapistWorkingHourEntity, TimesOfDay)
{
    struct Case {
        const char* name;
        Row stored;
        TimeOfDay read;
        const char* written;
    };
    // Seconds and leading zeros are optional on reading, so "8:5" is five past eight. Writing uses
    // one form with two digits per part and seconds.
    const Case cases[] = {
        {"with seconds", "08:00:00", {8, 0}, "08:00:00"},
        {"half past", "12:30:00", {12, 30}, "12:30:00"},
        {"without seconds", "08:30", {8, 30}, "08:30:00"},
        {"unpadded", "8:5", {8, 5}, "08:05:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TherapistWorkingHour w = TherapistWorkingHour::fromJson(workingHourRow(c.stored, "18:00"));
        EXPECT_EQ(w.startTime, c.read);
        EXPECT_EQ(w.toJson()["start_time"], c.written);
    }
    // A time needs the colon and numeric parts: "0800" and the number 800 are refused, and so is a
    // null under an existing key.
    for (const Row& bad : {Row("0800"), Row("acht:00"), Row(800), Row(nullptr)}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_THROW(TherapistWorkingHour::fromJson(workingHourRow(bad, "18:00")), RowReadError);
    }
}

TEST(TherapistWorkingHourEntity, WeekIndexAndRequiredColumns)
{
    EXPECT_EQ(TherapistWorkingHour::fromJson(workingHourRow("08:00", "12:00")).weekIndex, 0);
    Row oneDotZero = workingHourRow("08:00", "12:00");
    // A whole number stored as a double is accepted for the week index, so 1.0 reads as 1.
    oneDotZero["week_index"] = 1.0;
    EXPECT_EQ(TherapistWorkingHour::fromJson(oneDotZero).weekIndex, 1);

    for (const char* key : {"created_at", "therapist_id", "weekday", "office_id"}) {
        SCOPED_TRACE(key);
        // The row is rebuilt for each key, so exactly one column is missing at a time.
        Row row = workingHourRow("08:00", "12:00");
        row.erase(key);
        EXPECT_THROW(TherapistWorkingHour::fromJson(row), RowReadError);
    }
    Row created = workingHourRow("08:00", "12:00");
    // Nine o'clock at an offset of +01:00 is eight o'clock UTC, the value expected on writing.
    created["created_at"] = "2025-01-02T09:00:00+01:00";
    EXPECT_EQ(TherapistWorkingHour::fromJson(created).toJson()["created_at"], "2025-01-02T08:00:00.000Z")
        << "a zoned value stays UTC";
}

TEST(TherapistShiftEntityTz, DateIsItsOwnCalendarDay)
{
    const Row row{{"created_at", "2025-02-27T16:45:00Z"}, {"therapist_id", 9},      {"date", "2025-03-05"},
                  {"start_time", "13:00"},                {"end_time", "18:00:00"}, {"office_id", 12}};
    const TherapistShift shift = TherapistShift::fromJson(row);
    EXPECT_TRUE(shift.date == DateTime::local(2025, 3, 5)) << "local midnight of that day";
    EXPECT_EQ(shift.toJson()["date"], "2025-03-05");

    TherapistShift built = shift;
    // Only the calendar date of the local value is written. Converting 23:59 to UTC first could
    // move it to another day, depending on the time zone.
    built.date = DateTime::local(2025, 3, 5, 23, 59);
    EXPECT_EQ(built.toJson()["date"], "2025-03-05");
    // The year is padded to four digits, so 987 becomes "0987".
    built.date = DateTime::local(987, 3, 5);
    EXPECT_EQ(built.toJson()["date"], "0987-03-05");

    Row noDate = row;
    noDate.erase("date");
    EXPECT_THROW(TherapistShift::fromJson(noDate), RowReadError);
    Row badDate = row;
    badDate["date"] = "5.3.2025";
    EXPECT_THROW(TherapistShift::fromJson(badDate), RowReadError);
}

TEST(TherapistAbsenceEntity, MissingValuesNeverFail)
{
    const KeyConfigGuard config(lumrik::test::kTestMasterKey);
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    // With an empty row the creation time comes from the clock, but both dates fall back to the
    // epoch, and an unset status stays distinct from an empty reason.
    const TherapistAbsence a = TherapistAbsence::fromJson(Row::object(), clock);
    EXPECT_EQ(a.therapistId, 0);
    EXPECT_EQ(a.officeId, 0);
    EXPECT_TRUE(a.createdAt == DateTime::now(clock));
    EXPECT_TRUE(a.startDate == DateTime::fromMicrosecondsSinceEpoch(0));
    EXPECT_TRUE(a.endDate == DateTime::fromMicrosecondsSinceEpoch(0));
    EXPECT_EQ(a.reason, QString());
    EXPECT_EQ(a.status, std::nullopt);

    // Defaults apply to missing values only. A date in another format or an id given as text still
    // fails.
    EXPECT_THROW(TherapistAbsence::fromJson(Row{{"start_date", "10.03.2025"}}), RowReadError);
    EXPECT_THROW(TherapistAbsence::fromJson(Row{{"therapist_id", "9"}}), RowReadError);
}

TEST(TherapistAbsenceEntity, ReasonIsEncryptedAndCopyKeepsOrClears)
{
    const KeyConfigGuard config(lumrik::test::kTestMasterKey);
    const FieldCrypto crypto = FieldCrypto::fromHex(lumrik::test::kTestMasterKey);
    TherapistAbsence a;
    a.reason = u"Urlaub"_s;
    a.status = u"requested"_s;
    const Row row = a.toJson();
    // The reason has to be decrypted to be compared, while the status is written as plain text.
    // Reading the row back decrypts the reason without further help.
    EXPECT_EQ(crypto.decrypt(rowString(row["reason"])), u"Urlaub"_s);
    EXPECT_EQ(row["status"], "requested");
    EXPECT_EQ(TherapistAbsence::fromJson(row).reason, u"Urlaub"_s);

    // For reason, nullopt means no change; status has to be emptied with the explicit clear
    // marker. A field left out of the argument keeps its value, as the last check shows.
    const TherapistAbsence approved = a.copyWith({.reason = std::nullopt, .status = clear});
    EXPECT_EQ(approved.status, std::nullopt) << "null clears the request";
    EXPECT_EQ(approved.reason, u"Urlaub"_s) << "null keeps the reason";
    EXPECT_EQ(a.copyWith({}).status, u"requested"_s);
}

TEST(AbsenceReasonParsing, ToleratesBlanksAndCase)
{
    struct Case {
        std::optional<QString> stored;
        AbsenceReason want;
    };
    // Blanks at the ends, including a tab, and letter case are ignored. A text without an enum
    // value of its own, such as "Elternzeit", and an absent reason both give other.
    const Case cases[] = {
        {u" Fortbildung Bezahlt "_s, AbsenceReason::trainingPaid},
        {u"fortbildung unbezahlt"_s, AbsenceReason::trainingUnpaid},
        {u"URLAUB"_s, AbsenceReason::vacation},
        {u"Krankheit\t"_s, AbsenceReason::sickness},
        {u"Sonstiges"_s, AbsenceReason::other},
        {u"Kein Grund angegeben"_s, AbsenceReason::other},
        {u"Elternzeit"_s, AbsenceReason::other},
        {std::nullopt, AbsenceReason::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(absenceReasonFromStored(c.stored), c.want);
    }
}

TEST(TherapistMeetingEntity, OptionalTherapistAndStrictCreation)
{
    const Row row{{"created_at", "2025-01-15T12:00:00Z"}, {"office_id", 12}, {"weekday", 0},
                  {"start_time", "12:00"},                {"end_time", "12:45"}};
    const TherapistMeeting m = TherapistMeeting::fromJson(row);
    EXPECT_EQ(m.therapistId, std::nullopt);
    EXPECT_EQ(m.title, QString());
    const Row written = m.toJson();
    // This tells a key written as null from a key left out; a meeting without a therapist must
    // still carry the column.
    ASSERT_TRUE(written.contains("therapist_id"));
    EXPECT_EQ(written["therapist_id"], nullptr);
    EXPECT_EQ(written["created_at"], "2025-01-15T12:00:00.000Z");

    Row noCreation = row;
    noCreation.erase("created_at");
    EXPECT_THROW(TherapistMeeting::fromJson(noCreation), RowReadError);
}
