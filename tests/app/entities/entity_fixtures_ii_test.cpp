// One backend row per entity of the practice, its users, the catalogue, the calendar and the waitlist.
#include <gtest/gtest.h>

#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/entities/office.h"
#include "app/data/entities/office_device.h"
#include "app/data/entities/office_invitation.h"
#include "app/data/entities/room.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_treatment.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/treatment.h"
#include "app/data/entities/user_profile.h"
#include "app/data/entities/waitlist_entry.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/entities/entity_fixture_cases.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// Builds the step that makes a written row plain again for one table. The lambda holds its own
// copy of the table name, because the returned function is called after the argument, usually a
// temporary, is gone; a captured reference would dangle.
std::function<Row(const Row&)> plainOf(const QString& table)
{
    return [table](const Row& row) { return decrypted(table, row); };
}

} // namespace

TEST(EntityFixturesIITz, ReadWriteReadKeepsEveryField)
{
    // Must be in place before the first row is written and stay until the last is decrypted. As a
    // local of the test it covers the whole call below.
    const KeyConfigGuard config(kTestMasterKey);
    // An entity that writes encrypted columns needs plainOf with its table; with unchanged, the
    // encrypted text would be compared with the plain fixture and fail. The table name isn't
    // always the fixture's name: waitlist_entry.json is decrypted as waitlist_entries. The key
    // lists have to be exact. A column that isn't written back and isn't listed is missing from
    // the written row, while a listed column that is written has been erased from the fixture;
    // either way the two texts differ.
    const EntityCase cases[] = {
        {"office.json", writeEncrypted<Office>, plainOf(u"office"_s),
         {"created_at", "bank_connection_status", "bank_connection_started_at", "email_domain", "email_domain_status",
          "import_running_since", "onboarding_completed_at", "invoice_number_next"}},
        {"user_profile.json", writeEncrypted<UserProfile>, unchanged, {}},
        {"office_invitation.json", writeEncrypted<OfficeInvitation>, unchanged, {}},
        {"room.json", writeEncrypted<Room>, unchanged, {}},
        {"treatment.json", writeEncrypted<Treatment>, unchanged, {}},
        {"accident_insurer.json", writeEncrypted<AccidentInsurer>, unchanged, {}},
        {"appointment.json", writeEncrypted<Appointment>, plainOf(u"appointment"_s), {}},
        {"appointment_treatment.json", writeEncrypted<AppointmentTreatment>, unchanged, {}},
        {"appointment_heilpraktiker_item.json", writeEncrypted<AppointmentHeilpraktikerItem>, unchanged, {}},
        {"therapist.json", writeEncrypted<Therapist>, plainOf(u"therapist"_s),
         {"unlock_pin_hash", "unlock_pin_salt", "unlock_pin_updated_at", "created_at"}},
        {"therapist_treatment.json", writeEncrypted<TherapistTreatment>, unchanged, {}},
        {"therapist_working_hour.json", writeEncrypted<TherapistWorkingHour>, unchanged, {}},
        {"therapist_shift.json", writeEncrypted<TherapistShift>, unchanged, {}},
        {"therapist_absence.json", writeEncrypted<TherapistAbsence>, plainOf(u"therapist_absence"_s), {}},
        {"therapist_meeting.json", writeEncrypted<TherapistMeeting>, unchanged, {}},
        {"waitlist_entry.json", writeEncrypted<WaitlistEntry>, plainOf(u"waitlist_entries"_s), {}},
        {"calendar_day_note.json", writeEncrypted<CalendarDayNote>, plainOf(u"calendar_day_note"_s), {}},
    };
    checkFixtureRoundTrips(cases);
}

// Device rows are only read: the registry writes its own column maps.
TEST(EntityFixturesIITz, DeviceRowReadsEveryKeptColumn)
{
    // Nothing is written or decrypted here, so the test does without a key configuration.
    const OfficeDevice device = OfficeDevice::fromJson(readEntityFixture("office_device.json"));
    EXPECT_EQ(device.id, u"b7e1c2d4-0000-4000-8000-00000000abcd"_s);
    EXPECT_EQ(device.officeId, 12);
    EXPECT_EQ(device.userUuid, u"6f1d2c3b-1111-4a2b-9c3d-123456789abc"_s);
    EXPECT_EQ(device.deviceKey, u"device-4711"_s);
    EXPECT_EQ(device.deviceName, u"Empfang"_s);
    EXPECT_EQ(device.platform, u"macOS"_s);
    EXPECT_EQ(device.appVersion, u"3.8.1"_s);
    // The time is held as local time. Converting the expected 09:00 UTC in the same way keeps the
    // test independent of the time zone it runs in.
    EXPECT_TRUE(device.lastSeenAt == DateTime::utc(2025, 3, 5, 9).toLocal());
    // Both sign-out times are optional, and this device has neither, so they must read as empty
    // rather than as some default time.
    EXPECT_FALSE(device.signOutRequestedAt);
    EXPECT_FALSE(device.signOutAt);
}
