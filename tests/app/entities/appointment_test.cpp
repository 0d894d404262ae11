/*
 * Fixes how appointments and their companion values are read, judged against the clock, copied and
 * written back. Reading turns a row that lacks a required field into a deleted appointment, but
 * throws on values of the wrong kind. Writing encrypts the note, report and status reason, so the
 * fixture sets up a test key first and its plain() helper decrypts the written row for comparison.
 * The timing rules take the clock as an argument, which lets the tests place it exactly on a
 * boundary. Tests that neither read nor write appointment rows do without the key.
 */
#include <chrono>
#include <concepts>
#include <optional>

#include <QSet>
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_frequency.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/appointments_amount.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/preview_calendar_event.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"
#include "tests/support/date_time_printer.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// These entities offer no ==, which is why the tests compare single fields. Adding the operator
// stops the build here, so it has to be a deliberate decision.
static_assert(!std::equality_comparable<Appointment>);
static_assert(!std::equality_comparable<AppointmentTreatment>);
static_assert(!std::equality_comparable<AppointmentHeilpraktikerItem>);

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

// GoogleTest builds a new fixture for each test, so the guard is in place before the body runs and
// is destroyed after it. A test that calls fromJson or toJson on an appointment belongs in this
// fixture.
class AppointmentEntity : public ::testing::Test {
protected:
    KeyConfigGuard config_{kTestMasterKey};

    // Just the fields a row needs to read as a live appointment. The tests drop or overwrite one
    // of them at a time, so a different outcome can be traced to that field.
    static Row validRow()
    {
        return Row{{"office_id", 12},
                   {"patient_id", 44},
                   {"therapist_id", 9},
                   {"start", "2025-03-05T09:00:00Z"},
                   {"end", "2025-03-05T09:30:00Z"}};
    }
    // Takes the row by value, so erasing the key does not touch the caller's row.
    static Row without(Row row, const char* key)
    {
        row.erase(key);
        return row;
    }
    // Writes the appointment and decrypts the result, so that expectations can name the plain
    // values.
    static Row plain(const Appointment& a) { return decryptEntityJson(u"appointment"_s, a.toJson()); }
};

FakeClock clockAt(const DateTime& t)
{
    return FakeClock(t.microsecondsSinceEpoch());
}

} // namespace

// A missing office, therapist, start, end or patient marks the appointment as deleted instead of
// failing the read. Blockers are exempt from the patient rule, whether the key is absent or null.
TEST_F(AppointmentEntity, IncompleteRowsReadAsDeleted)
{
    const DateTime epoch = DateTime::fromMicrosecondsSinceEpoch(0);
    struct Case {
        const char* name;
        Row row;
        bool deleted;
    };
    // The blocker row is also a valid row without its patient, so the flag alone separates it from
    // the "no patient" case, which reads as deleted.
    Row blocker = without(validRow(), "patient_id");
    blocker["blocker"] = true;
    Row blockerWithNullPatient = blocker;
    blockerWithNullPatient["patient_id"] = nullptr;
    Row deletedInRow = validRow();
    deletedInRow["deleted"] = true;
    const Case cases[] = {
        {"complete", validRow(), false},
        {"no office", without(validRow(), "office_id"), true},
        {"no therapist", without(validRow(), "therapist_id"), true},
        {"no start", without(validRow(), "start"), true},
        {"no end", without(validRow(), "end"), true},
        {"no patient", without(validRow(), "patient_id"), true},
        {"blocker without patient", blocker, false},
        {"blocker with null patient", blockerWithNullPatient, false},
        {"deleted in the row", deletedInRow, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Appointment a = Appointment::fromJson(c.row);
        EXPECT_EQ(a.deleted, c.deleted);
    }

    // The gaps are filled with placeholders, 0 for an id and the epoch for a time, while the
    // fields that were present keep their values. Code that uses such an appointment has to look
    // at `deleted` first, since 0 is no sign of a real office.
    const Appointment noOffice = Appointment::fromJson(without(validRow(), "office_id"));
    EXPECT_EQ(noOffice.officeId, 0);
    EXPECT_EQ(noOffice.therapistId, 9);
    const Appointment noStart = Appointment::fromJson(without(validRow(), "start"));
    EXPECT_EQ(noStart.start, epoch);
    EXPECT_FALSE(noStart.start.isUtc()) << "the epoch held as a local value";
    EXPECT_EQ(Appointment::fromJson(blocker).patientId, 0);

    // Values of the wrong kind still fail.
    Row numericStart = validRow();
    // Wrong kinds are not treated like missing values: a number or an unparsable word as start
    // throws, and so does the therapist id "9" as text. The fee items further down do accept ids
    // as text, so the two readers must not be assumed to behave alike.
    numericStart["start"] = 1741165200000;
    EXPECT_THROW(Appointment::fromJson(numericStart), RowReadError);
    Row textStart = validRow();
    textStart["start"] = "morgen";
    EXPECT_THROW(Appointment::fromJson(textStart), RowReadError);
    Row textTherapist = validRow();
    textTherapist["therapist_id"] = "9";
    EXPECT_THROW(Appointment::fromJson(textTherapist), RowReadError);
}

TEST_F(AppointmentEntity, WrittenRow)
{
    Row blockerRow = without(validRow(), "patient_id");
    blockerRow["blocker"] = true;
    EXPECT_EQ(plain(Appointment::fromJson(blockerRow))["patient_id"], nullptr);

    // This row still carries patient 44, but the blocker flag wins when the row is written.
    Row blockerWithPatient = validRow();
    blockerWithPatient["blocker"] = true;
    EXPECT_EQ(plain(Appointment::fromJson(blockerWithPatient))["patient_id"], nullptr) << "a blocker has no patient";

    const Row row = plain(Appointment::fromJson(validRow()));
    EXPECT_EQ(row["patient_id"], 44);
    // Two unset times are written differently: created_at is left out of the row, while
    // report_updated_at is present with null.
    EXPECT_FALSE(row.contains("created_at")) << "left out while unset";
    // Presence is asserted before the value is read, because [] on a const JSON object must not be
    // used with a missing key.
    ASSERT_TRUE(row.contains("report_updated_at"));
    EXPECT_EQ(row["report_updated_at"], nullptr);
    // Times are written in UTC with milliseconds, so "09:00:00Z" comes back as "09:00:00.000Z".
    // Status and type were not in the row and show the defaults.
    EXPECT_EQ(row["start"], "2025-03-05T09:00:00.000Z");
    EXPECT_EQ(row["status"], "planned");
    EXPECT_EQ(row["type"], "physiotherapie");

    Row created = validRow();
    created["created_at"] = "2025-02-20T14:12:30Z";
    EXPECT_EQ(plain(Appointment::fromJson(created))["created_at"], "2025-02-20T14:12:30.000Z");
}

// The row goes in with plain text and comes out encrypted. Decrypting with a separate FieldCrypto
// from the same key shows that the written values are real cipher text for it, and the last line
// shows that fromJson reads the encrypted form as well as the plain one.
TEST_F(AppointmentEntity, ReasonNoteAndReportAreEncrypted)
{
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    Row row = validRow();
    row["note"] = "Knie links";
    row["report"] = "Beweglichkeit verbessert";
    row["status_reason"] = "krank";
    const Row written = Appointment::fromJson(row).toJson();
    EXPECT_EQ(crypto.decrypt(rowString(written["note"])), u"Knie links"_s);
    EXPECT_EQ(crypto.decrypt(rowString(written["report"])), u"Beweglichkeit verbessert"_s);
    EXPECT_EQ(crypto.decrypt(rowString(written["status_reason"])), u"krank"_s);
    EXPECT_EQ(Appointment::fromJson(written).note, u"Knie links"_s);
}

// The raw status text and its enum view are separate. An unknown text counts as planned for the
// rules but is written back as it came, so reading and saving a row does not overwrite a status
// this code does not know.
TEST_F(AppointmentEntity, UnknownStatusTextSurvives)
{
    Row row = validRow();
    row["status"] = "canceled";
    const Appointment a = Appointment::fromJson(row);
    EXPECT_EQ(a.appointmentStatus(), AppointmentStatus::planned);
    EXPECT_EQ(plain(a)["status"], "canceled");
}

// An appointment runs from its start inclusive to its end exclusive, and its status is overdue
// strictly after the end. For 10:00 to 10:30 that leaves 10:30:00.000 itself as neither, so the
// label there is the plain "Geplant"; one millisecond later it is "Status fehlt".
TEST(AppointmentTiming, RunningAndPastPlannedBoundaries)
{
    Appointment a;
    a.start = DateTime::local(2025, 3, 5, 10);
    a.end = DateTime::local(2025, 3, 5, 10, 30);
    struct Case {
        const char* name;
        DateTime now;
        bool running;
        bool pastPlanned;
        QString label;
    };
    const Case cases[] = {
        {"before", DateTime::local(2025, 3, 5, 9, 59, 59), false, false, u"Geplant"_s},
        {"at the start", DateTime::local(2025, 3, 5, 10), true, false, u"Findet gerade statt"_s},
        {"at the end", DateTime::local(2025, 3, 5, 10, 30), false, false, u"Geplant"_s},
        {"1 ms after the end", DateTime::local(2025, 3, 5, 10, 30, 0, 1), false, true, u"Status fehlt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeClock clock = clockAt(c.now);
        EXPECT_EQ(a.isRunningNow(clock), c.running);
        EXPECT_EQ(a.isPastPlanned(clock), c.pastPlanned);
        EXPECT_EQ(a.displayStatusLabel(clock), c.label);
    }

    // Once an outcome is recorded, the time no longer matters: well after the end, the label comes
    // from the status.
    const FakeClock later = clockAt(DateTime::local(2025, 3, 6));
    a.status = u"completed"_s;
    EXPECT_FALSE(a.isPastPlanned(later));
    EXPECT_EQ(a.displayStatusLabel(later), u"Stattgefunden"_s);
    a.status = u"canceledLate"_s;
    EXPECT_EQ(a.displayStatusLabel(later), u"Zu spät abgesagt"_s);
}

// The limit is exclusive: 89 min 59 s after creation still counts as recent, 90 min does not. A
// creation time ahead of the clock, here by three hours, counts as recent too, and a missing one
// does not.
TEST(AppointmentTiming, RecentlyCreatedWithinNinetyMinutes)
{
    Appointment a;
    const DateTime created = DateTime::utc(2025, 3, 5, 9);
    EXPECT_FALSE(a.isRecentlyCreated(clockAt(created))) << "no creation time";
    a.createdAt = created;
    EXPECT_TRUE(a.isRecentlyCreated(clockAt(created.add(89min + 59s))));
    EXPECT_FALSE(a.isRecentlyCreated(clockAt(created.add(90min))));
    EXPECT_TRUE(a.isRecentlyCreated(clockAt(created.subtract(3h)))) << "created in the future";
}

// Checks the yes/no questions that are derived from the status text, side by side, since they
// overlap without being the same.
TEST(AppointmentStatusRules, DerivedGetters)
{
    struct Case {
        const char* status;
        bool wasCanceled;
        bool incursNoShowFee;
        bool hasRecordedOutcome;
        bool didNotTakePlace;
    };
    // A late cancellation is both a cancellation and a fee case, whereas not showing up incurs the
    // fee without being a cancellation. "requested" has no outcome yet. "CANCELEDLATE" answers no
    // throughout because status texts are case-sensitive, unlike the type texts below.
    const Case cases[] = {
        {"planned", false, false, false, false},        {"completed", false, false, true, false},
        {"canceledByOffice", true, false, false, true}, {"canceledByPatient", true, false, false, true},
        {"canceledLate", true, true, true, true},       {"didNotShowUp", false, true, true, true},
        {"requested", false, false, false, false},      {"CANCELEDLATE", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Appointment a;
        a.status = QString::fromLatin1(c.status);
        EXPECT_EQ(a.wasCanceled(), c.wasCanceled);
        EXPECT_EQ(a.incursNoShowFee(), c.incursNoShowFee);
        EXPECT_EQ(a.hasRecordedOutcome(), c.hasRecordedOutcome);
        EXPECT_EQ(didNotTakePlace(a.appointmentStatus()), c.didNotTakePlace);
    }
    EXPECT_EQ(dbValue(AppointmentStatus::canceledByPatient), u"canceledByPatient"_s);
    EXPECT_EQ(label(AppointmentStatus::requested), u"Anfrage"_s);
}

// Type texts are trimmed and matched without regard to case, so " Heilpraktiker " is recognised.
// Empty, missing and unknown texts fall back to physiotherapie.
TEST(AppointmentTypeRules, FromValueAndRoles)
{
    EXPECT_EQ(appointmentTypeFromValue(u" Heilpraktiker "_s), AppointmentType::heilpraktiker);
    EXPECT_EQ(appointmentTypeFromValue(u"SPORTTHERAPIE"_s), AppointmentType::sporttherapie);
    EXPECT_EQ(appointmentTypeFromValue(u""_s), AppointmentType::physiotherapie);
    EXPECT_EQ(appointmentTypeFromValue(std::nullopt), AppointmentType::physiotherapie);
    EXPECT_EQ(appointmentTypeFromValue(u"ergotherapie"_s), AppointmentType::physiotherapie);

    // The order of the roles matters: a therapist with sport first and physio second gets
    // sporttherapie. Without roles the same default applies as for texts.
    EXPECT_EQ(appointmentTypeFromTherapistRoles({}), AppointmentType::physiotherapie);
    EXPECT_EQ(appointmentTypeFromTherapistRoles({TherapistRole::sportTherapist, TherapistRole::physiotherapist}),
              AppointmentType::sporttherapie)
        << "the first role decides";
    EXPECT_EQ(appointmentTypeFromTherapistRoles({TherapistRole::heilpraktiker}), AppointmentType::heilpraktiker);

    Prescription p;
    p.therapyType = u"Sporttherapie"_s;
    EXPECT_EQ(p.appointmentType(), AppointmentType::sporttherapie);
    EXPECT_EQ(Prescription().appointmentType(), AppointmentType::physiotherapie);
}

// copyWith treats null in two ways, depending on the field. The room can be emptied with `clear`,
// but a null therapist means "keep", so this call cannot take the therapist away from an
// appointment.
TEST(AppointmentCopy, ClearableAndKeepOnNullFields)
{
    Appointment a;
    a.therapistId = 9;
    a.roomId = 5;
    a.note = u"Knie"_s;
    a.prescriptionId = 901;
    a.report = u"Bericht"_s;
    const Appointment cleared = a.copyWith({.therapistId = std::nullopt, .roomId = clear});
    EXPECT_EQ(cleared.roomId, std::nullopt) << "null clears the room";
    EXPECT_EQ(cleared.therapistId, 9) << "null keeps the therapist";
    EXPECT_EQ(cleared.note, u"Knie"_s) << "left out keeps";
    EXPECT_EQ(cleared.prescriptionId, 901);

    const Appointment moved =
        a.copyWith({.therapistId = 3, .start = DateTime::local(2025, 3, 6, 8), .status = u"completed"_s});
    EXPECT_EQ(moved.therapistId, 3);
    EXPECT_EQ(moved.start, DateTime::local(2025, 3, 6, 8));
    EXPECT_EQ(moved.status, u"completed"_s);
    EXPECT_EQ(moved.report, u"Bericht"_s) << "copied unchanged";
    EXPECT_EQ(a.therapistId, 9);
    // The extra parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(a.asDateTimeRange(), (DateTimeRange{a.start, a.end}));
}

// Counts below 1 give no amount, and counts above the largest amount are capped: 25 reads as
// twentyTimes. Converting a count to an amount and back can therefore lose appointments.
TEST(AppointmentAmounts, FromCountAndLabel)
{
    EXPECT_EQ(appointmentsAmountFromCount(0), std::nullopt);
    EXPECT_EQ(appointmentsAmountFromCount(-3), std::nullopt);
    EXPECT_EQ(appointmentsAmountFromCount(1), AppointmentsAmount::oneTime);
    EXPECT_EQ(appointmentsAmountFromCount(7), AppointmentsAmount::sevenTimes);
    EXPECT_EQ(appointmentsAmountFromCount(20), AppointmentsAmount::twentyTimes);
    EXPECT_EQ(appointmentsAmountFromCount(25), AppointmentsAmount::twentyTimes);
    EXPECT_EQ(label(AppointmentsAmount::oneTime), u"1 Termin"_s);
    EXPECT_EQ(label(AppointmentsAmount::twelveTimes), u"12 Termine"_s);
    EXPECT_EQ(count(AppointmentsAmount::twentyTimes), 20);

    // The two numbers belong together: everyTwoWeeks is an interval of 2 with 1 time per week,
    // meaning one appointment in every second week. timesPerWeek alone would count twice as many.
    EXPECT_EQ(weekInterval(AppointmentFrequency::everyTwoWeeks), 2);
    EXPECT_EQ(timesPerWeek(AppointmentFrequency::everyTwoWeeks), 1);
    EXPECT_EQ(weekInterval(AppointmentFrequency::weeklyThrice), 1);
    EXPECT_EQ(timesPerWeek(AppointmentFrequency::weeklyFiveTimes), 5);
}

// Events are used as set members, so equal values must also have equal hashes; otherwise a QSet
// could hold both.
TEST(PreviewCalendarEventValue, EqualsAndHashesByValue)
{
    const PreviewCalendarEvent a{9, CalendarEntryType::appointmentSuggestion, 901};
    const PreviewCalendarEvent b{9, CalendarEntryType::appointmentSuggestion, 901};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (PreviewCalendarEvent{9, CalendarEntryType::patientNew, 901}));
    EXPECT_NE(a, (PreviewCalendarEvent{9, CalendarEntryType::appointmentSuggestion, std::nullopt}));
    // An id of 0 and no id are different events, so a missing id must not be replaced by 0 before
    // comparing.
    EXPECT_NE((PreviewCalendarEvent{0, CalendarEntryType::patientOld, {}}),
              (PreviewCalendarEvent{std::nullopt, CalendarEntryType::patientOld, {}}));
    // Three values go in, but a and b are equal and collapse into one, which leaves two.
    const QSet<PreviewCalendarEvent> set{a, b, {std::nullopt, CalendarEntryType::therapistBlocked, {}}};
    EXPECT_EQ(set.size(), 2);
}

// Covers the two rows that hang on an appointment. The treatment link insists on its creation
// time, even when its three ids are present.
TEST(AppointmentLinkRows, TreatmentLinkAndFeeItem)
{
    EXPECT_THROW(AppointmentTreatment::fromJson(Row{{"office_id", 1}, {"appointment_id", 2}, {"treatment_id", 3}}),
                 RowReadError);
    const AppointmentTreatment link = AppointmentTreatment::fromJson(
        Row{{"created_at", "2025-02-20T14:12:31Z"}, {"office_id", 1}, {"appointment_id", 2}, {"treatment_id", 3}});
    EXPECT_TRUE(link.createdAt.isUtc());
    EXPECT_EQ(link.toJson()["created_at"], "2025-02-20T14:12:31.000Z");

    // Ids given as text are converted, and a numeric code becomes text. The price "12.5" is not a
    // whole number and reads 0 rather than being rounded or failing the row. Missing name and sort
    // order get an empty text and 0.
    const AppointmentHeilpraktikerItem item = AppointmentHeilpraktikerItem::fromJson(
        Row{{"id", "15"}, {"appointment_id", "701"}, {"office_id", 12}, {"code", 20.1}, {"price_cents", "12.5"}});
    EXPECT_EQ(item.id, 15);
    EXPECT_EQ(item.appointmentId, 701);
    EXPECT_EQ(item.code, u"20.1"_s) << "any text";
    EXPECT_EQ(item.name, QString());
    EXPECT_EQ(item.priceCents, 0) << "an unusable price reads 0";
    EXPECT_EQ(item.sortOrder, 0);
    // Leniency ends at the links to the appointment and the office: a word as id or a missing
    // office throws. The is_analog flag has to be a real boolean, so 1 is refused.
    EXPECT_THROW(AppointmentHeilpraktikerItem::fromJson(Row{{"appointment_id", "x"}, {"office_id", 12}}), RowReadError);
    EXPECT_THROW(AppointmentHeilpraktikerItem::fromJson(Row{{"appointment_id", 1}}), RowReadError);
    EXPECT_THROW(AppointmentHeilpraktikerItem::fromJson(Row{{"appointment_id", 1}, {"office_id", 2}, {"is_analog", 1}}),
                 RowReadError);
}
