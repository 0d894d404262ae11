// The four detail aggregates: what each field holds when built from live lists, and their copy rules.
#include <gtest/gtest.h>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/therapist_with_details.h"

using namespace Qt::StringLiterals;

namespace {

// Fixed moment from which the appointments are offset, so that "before" and "after" do not depend
// on when the tests run.
const DateTime kNow = DateTime::utc(2024, 5, 6, 10, 0);

// The id is part of the last name, which keeps patients apart in failure output. Without a
// therapistId the patient is assigned to nobody.
Patient patient(qint64 id, std::optional<qint64> therapistId = std::nullopt)
{
    Patient patient;
    patient.id = id;
    patient.firstName = u"Erika"_s;
    patient.lastName = u"Muster %1"_s.arg(id);
    patient.officeId = 1;
    patient.therapistId = therapistId;
    return patient;
}

Therapist therapist(qint64 id)
{
    Therapist therapist;
    therapist.id = id;
    therapist.firstName = u"Tom"_s;
    therapist.lastName = u"Kraft %1"_s.arg(id);
    therapist.officeId = 1;
    return therapist;
}

// Each appointment belongs to therapist 7 unless a test changes it, and lasts 30 minutes, so one
// starting at kNow ends at 10:30. The pain area test relies on that end.
Appointment appointment(qint64 id, qint64 patientId, DateTime start, const QString& status = u"planned"_s)
{
    Appointment appointment;
    appointment.id = id;
    appointment.officeId = 1;
    appointment.patientId = patientId;
    appointment.therapistId = 7;
    appointment.start = start;
    appointment.end = start.add(std::chrono::minutes(30));
    appointment.status = status;
    return appointment;
}

Treatment treatment(qint64 id, const QString& name)
{
    Treatment treatment;
    treatment.id = id;
    treatment.name = name;
    treatment.officeId = 1;
    return treatment;
}

// Dereferences the optional id, so the appointments passed in must have one.
std::vector<qint64> idsOf(const std::vector<Appointment>& appointments)
{
    std::vector<qint64> ids;
    for (const Appointment& a : appointments)
        ids.push_back(*a.id);
    return ids;
}

} // namespace

TEST(PatientWithDetails, NextAppointmentIsThePlannedOneThatStartsFirstAfterNow)
{
    struct Case {
        const char* name;
        std::vector<Appointment> appointments;
        std::optional<qint64> want;
    };
    // Planned and an hour ahead, so only the deleted flag can keep it from being chosen.
    Appointment deleted = appointment(5, 1, kNow.add(std::chrono::hours(1)));
    deleted.deleted = true;
    // The start must lie strictly after now; one at exactly 10:00 is already too late. Of the
    // starts at 13:00 and 11:00 the second wins although it is listed later, so the input order
    // does not decide.
    const Case cases[] = {
        {"only planned one started a minute ago", {appointment(1, 1, kNow.subtract(std::chrono::minutes(1)))}, std::nullopt},
        {"starting exactly now", {appointment(1, 1, kNow)}, std::nullopt},
        {"the earliest future one", {appointment(1, 1, kNow.add(std::chrono::hours(3))), appointment(2, 1, kNow.add(std::chrono::hours(1)))}, 2},
        {"cancelled and completed ones do not count",
         {appointment(1, 1, kNow.add(std::chrono::hours(1)), u"canceledByPatient"_s),
          appointment(2, 1, kNow.add(std::chrono::hours(2)), u"completed"_s), appointment(3, 1, kNow.add(std::chrono::hours(3)))},
         3},
        {"deleted ones do not count", {deleted}, std::nullopt},
        {"another patient's", {appointment(1, 2, kNow.add(std::chrono::hours(1)))}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PatientWithDetails> list = combinePatientsWithDetails({patient(1)}, {}, c.appointments, kNow);
        ASSERT_EQ(list.size(), 1u);
        // The appointment and its id are both optional; this folds "no appointment" into an empty
        // id that can be compared directly.
        EXPECT_EQ(list[0].nextAppointment ? list[0].nextAppointment->id : std::nullopt, c.want);
    }
}

TEST(PatientWithDetails, TherapistByTheTherapistIdAndCopyRules)
{
    // Covers a therapist that is found, an id 8 that is not in the list, and no id at all. The
    // last two leave the therapist empty, but the patient stays in the result.
    const std::vector<PatientWithDetails> list =
        combinePatientsWithDetails({patient(1, 7), patient(2, 8), patient(3)}, {therapist(7)},
                                   {appointment(9, 1, kNow.add(std::chrono::hours(1)))}, kNow);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].therapist->id, 7);
    EXPECT_FALSE(list[1].therapist.has_value());
    EXPECT_FALSE(list[2].therapist.has_value());

    const PatientWithDetails renamed = list[0].copyWith(patient(1, 7).copyWith({.lastName = u"Neu"_s}));
    EXPECT_EQ(renamed.patient.lastName, u"Neu"_s);
    EXPECT_EQ(renamed.therapist->id, 7); // kept on null
    EXPECT_EQ(renamed.nextAppointment->id, 9);
    // A therapist that is passed replaces the old one as given. It is not looked up by the
    // patient's therapistId, which is unset here.
    EXPECT_EQ(list[0].copyWith(patient(1), therapist(8)).therapist->id, 8);
}

TEST(PrescriptionWithDetails, JoinsAppointmentsAndLinkedTreatments)
{
    Prescription prescription;
    prescription.id = 4;
    Prescription other;
    other.id = 5;
    Appointment completed = appointment(1, 1, kNow, u"completed"_s);
    Appointment cancelled = appointment(2, 1, kNow.add(std::chrono::hours(1)), u"canceledByPatient"_s);
    Appointment planned = appointment(3, 1, kNow.add(std::chrono::hours(2)));
    // Has no prescriptionId, so it must not appear under either prescription.
    Appointment elsewhere = appointment(6, 1, kNow);
    // The link is set through pointers because the appointments are copied into the argument list
    // only at the call below.
    for (Appointment* a : {&completed, &cancelled, &planned})
        a->prescriptionId = 4;
    PrescriptionTreatment kg;
    kg.prescriptionId = 4;
    kg.treatmentId = 20;
    kg.count = 6;
    // Points at treatment 99, which is missing from the catalogue in both calls below.
    PrescriptionTreatment unknown = kg;
    unknown.treatmentId = 99;

    // The second prescription has no links at all and must still come back, with empty lists.
    const std::vector<PrescriptionWithDetails> list = combinePrescriptionsWithDetails(
        {prescription, other}, {kg, unknown}, {treatment(20, u"KG"_s)}, {completed, cancelled, elsewhere, planned});

    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(idsOf(list[0].appointments), (std::vector<qint64>{1, 2, 3}));
    // Active leaves out the cancelled appointment but keeps the completed one.
    EXPECT_EQ(idsOf(list[0].activeAppointments()), (std::vector<qint64>{1, 3}));
    ASSERT_EQ(list[0].treatments.size(), 1u);
    EXPECT_EQ(list[0].treatments[0].name, u"KG"_s);
    // The list view drops the count of treatment 99 along with the unknown treatment; the single
    // view further down keeps it.
    EXPECT_EQ(list[0].treatmentCounts, (std::map<qint64, qint64>{{20, 6}}));
    EXPECT_TRUE(list[1].appointments.empty());
    EXPECT_TRUE(list[1].treatments.empty());
    EXPECT_TRUE(list[1].treatmentCounts.empty());

    // An empty vector is a set value, not a null one, so it clears the treatments. The counts are
    // stored separately and stay as they were.
    const PrescriptionWithDetails changed = list[0].copyWith({.treatments = std::vector<Treatment>{}});
    EXPECT_TRUE(changed.treatments.empty());
    EXPECT_EQ(changed.treatmentCounts.size(), 1u);
    EXPECT_EQ(changed.appointments.size(), 3u);

    // The single view: catalogue order, each treatment once, and the count of a treatment the catalogue
    // does not have.
    PrescriptionTreatment mt = kg;
    mt.treatmentId = 21;
    // A second link to treatment 20. The later count replaces the earlier one, so the result is 8
    // and not the sum 14.
    PrescriptionTreatment kgAgain = kg;
    kgAgain.count = 8;
    const std::optional<PrescriptionWithDetails> single = combinePrescriptionWithDetails(
        prescription, {kg, mt, unknown, kgAgain},
        {treatment(21, u"MT"_s), treatment(20, u"KG"_s), treatment(22, u"Fango"_s)}, {completed, cancelled, elsewhere, planned});
    ASSERT_TRUE(single);
    EXPECT_EQ(idsOf(single->appointments), (std::vector<qint64>{1, 2, 3}));
    ASSERT_EQ(single->treatments.size(), 2u);
    // MT comes first because the catalogue lists it first, although the KG link was passed before
    // it. Fango is in the catalogue but not linked, so it is left out.
    EXPECT_EQ(single->treatments[0].name, u"MT"_s);
    EXPECT_EQ(single->treatments[1].name, u"KG"_s);
    EXPECT_EQ(single->treatmentCounts, (std::map<qint64, qint64>{{20, 8}, {21, 6}, {99, 6}}));
    // Without a prescription there is no aggregate, even when links and appointments are passed.
    EXPECT_FALSE(combinePrescriptionWithDetails(std::nullopt, {kg}, {}, {completed}));
}

TEST(AppointmentWithDetails, RoomPainAreaAndTheFirstAndLastFlags)
{
    Appointment first = appointment(1, 1, kNow);
    first.roomId = 3;
    // Starts a day before all the others, so it would take the first flag if cancelled
    // appointments counted.
    Appointment cancelled = appointment(2, 1, kNow.subtract(std::chrono::hours(24)), u"canceledByOffice"_s);
    Appointment last = appointment(3, 1, kNow.add(std::chrono::hours(24)));
    // Shares its start with the appointment before it; on such a tie the higher id gets the last
    // flag.
    Appointment sameStartHigherId = appointment(4, 1, kNow.add(std::chrono::hours(24)));
    Room room;
    room.id = 3;
    room.name = u"Raum 3"_s;
    room.officeId = 1;
    Complaint early;
    early.id = 10;
    early.patientId = 1;
    early.officeId = 1;
    early.createdAt = kNow.subtract(std::chrono::hours(48));
    // Three complaints surround the end of the first appointment at 10:30: one two days before its
    // start, one exactly at the end, and one a second after it. The newest that is not later than
    // the end wins, so the limit itself is included and id 11 is expected.
    Complaint atEnd = early;
    atEnd.id = 11;
    atEnd.createdAt = first.end;
    Complaint later = early;
    later.id = 12;
    later.createdAt = first.end.add(std::chrono::seconds(1));
    AppointmentTreatment link;
    link.appointmentId = 1;
    link.treatmentId = 20;

    struct Case {
        const char* name;
        std::optional<bool> roomManagement;
        bool wantRoom;
    };
    // A setting that was never made behaves like one switched off: the room stays empty although
    // the appointment has a roomId that matches.
    for (const Case& c : {Case{"room management on", true, true}, Case{"off", false, false}, Case{"not set", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        Office office;
        office.roomManagementEnabled = c.roomManagement;
        // The complaints are passed out of time order, so the choice cannot rest on their
        // position.
        const std::vector<AppointmentWithDetails> list = combineAppointmentsWithDetails(
            {first, cancelled, last, sameStartHigherId}, {therapist(7)}, {patient(1)}, {link},
            {treatment(20, u"KG"_s)}, {later, early, atEnd}, {room}, office);
        ASSERT_EQ(list.size(), 4u);
        EXPECT_EQ(list[0].room.has_value(), c.wantRoom);
        EXPECT_EQ(list[0].painArea->id, 11);
        ASSERT_EQ(list[0].treatments.size(), 1u);
        EXPECT_EQ(list[0].treatments[0].name, u"KG"_s);
        EXPECT_EQ(list[0].therapist.id, 7);
        // Pairs of first and last flag, in the order the appointments were passed. The cancelled
        // one gets neither.
        const bool want[][2] = {{true, false}, {false, false}, {false, false}, {false, true}};
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].isFirstAppointment, want[i][0]) << i;
            EXPECT_EQ(list[i].isLastAppointment, want[i][1]) << i;
        }
    }
}

TEST(AppointmentWithDetails, BlockersCarryThePlaceholderPatient)
{
    // A blocker has no real patient; its patient id 0 matches nobody in the list passed below.
    Appointment blocker = appointment(1, 0, kNow);
    blocker.blocker = true;
    Appointment second = blocker;
    second.id = 2;
    Appointment withoutTherapist = appointment(3, 2, kNow);
    // No therapist 99 is passed, and an appointment without its therapist is dropped as a whole,
    // not returned half filled.
    withoutTherapist.therapistId = 99;
    Appointment only = appointment(4, 1, kNow.add(std::chrono::hours(1)));

    const std::vector<AppointmentWithDetails> list = combineAppointmentsWithDetails(
        {blocker, second, withoutTherapist, only}, {therapist(7)}, {patient(1), patient(2)}, {}, {}, {}, {}, std::nullopt);

    ASSERT_EQ(list.size(), 3u); // the appointment without its therapist cannot be built
    // Two blockers are checked so that neither counts as the first appointment of the placeholder
    // patient.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list[i].patient.firstName, u"Freier"_s);
        EXPECT_EQ(list[i].patient.lastName, u"Termin"_s);
        EXPECT_EQ(list[i].patient.officeId, 0);
        EXPECT_FALSE(list[i].isFirstAppointment);
    }
    // Equal addresses mean that repeated calls hand out one shared object, not a fresh copy.
    EXPECT_EQ(&blockerPlaceholderPatient(), &blockerPlaceholderPatient());
    // The patient's only counted appointment is both first and last.
    EXPECT_TRUE(list[2].isFirstAppointment);
    EXPECT_TRUE(list[2].isLastAppointment);
    // Combining has no input for these four markers in this call, so they stay false.
    EXPECT_FALSE(list[2].anamnesisMissing || list[2].patientHasUnsignedDocuments || list[2].prescriptionIncomplete
                 || list[2].hasHeldMail);

    Appointment moved = only;
    moved.start = kNow.add(std::chrono::hours(5));
    // Only the appointment is named, so the patient and the last flag are carried over from the
    // original.
    const AppointmentWithDetails copy = list[2].copyWith({.appointment = moved});
    EXPECT_EQ(copy.appointment.start, moved.start);
    EXPECT_EQ(copy.patient.id, 1);
    EXPECT_TRUE(copy.isLastAppointment);
}

TEST(TherapistWithDetails, RowsGroupedPerTherapistAndEveryMeetingForAll)
{
    TherapistTreatment link;
    link.therapistId = 7;
    link.treatmentId = 20;
    TherapistAbsence absence;
    absence.therapistId = 7;
    TherapistWorkingHour hour;
    hour.therapistId = 7;
    TherapistShift shift;
    shift.therapistId = 7;
    // Carries no therapist id, unlike the rows above, and is therefore expected under both
    // therapists.
    TherapistMeeting meeting;
    meeting.title = u"Teamsitzung"_s;

    // Rows are matched by therapistId, and all of them name therapist 7. Therapist 8 must still be
    // returned.
    const std::vector<TherapistWithDetails> list = combineTherapistsWithDetails(
        {therapist(7), therapist(8)}, {link}, {treatment(20, u"KG"_s)}, {absence}, {hour}, {shift}, {meeting});

    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].treatments.size(), 1u);
    EXPECT_EQ(list[0].absences.size(), 1u);
    EXPECT_EQ(list[0].workingHours.size(), 1u);
    EXPECT_EQ(list[0].shifts.size(), 1u);
    // A therapist without rows gets empty lists.
    EXPECT_TRUE(list[1].treatments.empty());
    EXPECT_TRUE(list[1].absences.empty());
    EXPECT_TRUE(list[1].workingHours.empty());
    EXPECT_TRUE(list[1].shifts.empty());
    // The meeting also reaches the therapist who has no other rows.
    EXPECT_EQ(list[1].meetings.size(), 1u);
    EXPECT_EQ(list[0].meetings.size(), 1u);
}
