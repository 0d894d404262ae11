// The calendar's appointment rules: the status cycle and its refusals, the day's bulk completion, why a
// resize is refused and the texts of refused moves and blockers.
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/office/screens/calendar/calendar_appointment_rules.h"
#include "platform/errors/errors.h"
#include "tests/support/date_time_printer.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace calendar_appointment_rules;

namespace {

// Builds a local wall-clock time. Hour and minute default to 0, so a call with only a date means
// local midnight, as the absence dates and the new dates in the change-mail checks do.
DateTime rulesAt(int year, int month, int day, int hour = 0, int minute = 0)
{
    return DateTime::local(year, month, day, hour, minute);
}

// Fills in just the fields the rules here read. Prescription, blocker, deleted and note keep their
// defaults, so a test that needs them sets them afterwards. The status is the database text, not
// the enum.
Appointment ruleAppointment(qint64 id, qint64 therapistId, const DateTime& start, int minutes, const char* status = "planned")
{
    Appointment a;
    a.id = id;
    a.therapistId = therapistId;
    a.start = start.toUtc();
    // The length is added to the local start and the sum then converted, so both ends are stored
    // in UTC: 09:05 local plus 40 minutes is shown again as 09:45.
    a.end = start.add(std::chrono::minutes(minutes)).toUtc();
    a.status = QString::fromUtf8(status);
    return a;
}

} // namespace

TEST(CalendarAppointmentRules, StatusCycleAndItsRefusals)
{
    // An empty `concluded` means the status does not stop the appointment from being moved.
    struct Case {
        AppointmentStatus from;
        AppointmentStatus next;
        bool crossesCancelled;
        std::optional<QString> concluded;
    };
    // Planned, completed and didNotShowUp form a closed loop of three. The three cancelled
    // statuses and requested lead into it at planned, but no step of the cycle leads back to them.
    const Case cases[] = {
        {AppointmentStatus::planned, AppointmentStatus::completed, false, std::nullopt},
        {AppointmentStatus::completed, AppointmentStatus::didNotShowUp, false,
         u"Termine mit Status \"Stattgefunden\" können nicht verschoben werden."_s},
        {AppointmentStatus::didNotShowUp, AppointmentStatus::planned, false,
         u"Termine mit Status \"Nicht erschienen\" können nicht verschoben werden."_s},
        {AppointmentStatus::canceledLate, AppointmentStatus::planned, true,
         u"Termine mit Status \"Zu spät abgesagt\" können nicht verschoben werden."_s},
        {AppointmentStatus::canceledByOffice, AppointmentStatus::planned, true, std::nullopt},
        {AppointmentStatus::canceledByPatient, AppointmentStatus::planned, true, std::nullopt},
        {AppointmentStatus::requested, AppointmentStatus::planned, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dbValue(c.from).toStdString());
        EXPECT_EQ(nextCycleStatus(c.from), c.next);
        // Takes the expected next status from the table rather than the computed one, so a wrong
        // cycle step fails in the line above and does not disturb this check.
        EXPECT_EQ(crossesCancelledGroup(c.from, c.next), c.crossesCancelled);
        EXPECT_EQ(concludedBlockMessage(c.from), c.concluded);
    }
    // Both statuses lie in the cancelled group, so nothing is crossed. The table has only pairs
    // that end outside the group.
    EXPECT_FALSE(crossesCancelledGroup(AppointmentStatus::canceledLate, AppointmentStatus::canceledByOffice));

    const DateTime monday = rulesAt(2025, 3, 10, 8);
    // Planned and completed appointments use up a prescription, a cancelled one does not, so the
    // count here is 2. A limit of 2 is reached; with a limit of 3 one is still free, which would
    // fail if the cancelled one counted.
    const std::vector<Appointment> twoActiveOneCancelled{ruleAppointment(1, 1, monday, 30),
                                                          ruleAppointment(2, 1, monday, 30, "completed"),
                                                          ruleAppointment(3, 1, monday, 30, "canceledByPatient")};
    EXPECT_TRUE(prescriptionIsFull(2, twoActiveOneCancelled));
    EXPECT_FALSE(prescriptionIsFull(3, twoActiveOneCancelled));
    EXPECT_FALSE(prescriptionIsFull(0, twoActiveOneCancelled)) << "0 means no limit";
}

TEST(CalendarAppointmentRulesTz, BulkCompletionTakesTheDaysEndedPlannedAppointments)
{
    const QDate day(2025, 3, 10);
    const DateTime now = rulesAt(2025, 3, 10, 12);
    // Ids start at 1 and vector indexes at 0, so `all[5]` below is the appointment with id 6.
    std::vector<Appointment> all{
        ruleAppointment(1, 1, rulesAt(2025, 3, 10, 0, 0), 30),       // at midnight: counts
        ruleAppointment(2, 1, rulesAt(2025, 3, 10, 11, 30), 30),     // ended at noon exactly: not yet
        ruleAppointment(3, 1, rulesAt(2025, 3, 10, 9), 30, "completed"),
        ruleAppointment(4, 2, rulesAt(2025, 3, 10, 9), 30),          // another therapist
        ruleAppointment(5, 1, rulesAt(2025, 3, 9, 9), 30),           // the day before
        ruleAppointment(6, 1, rulesAt(2025, 3, 10, 10), 30),
        ruleAppointment(7, 1, rulesAt(2025, 3, 10, 10), 30),
        ruleAppointment(8, 1, rulesAt(2025, 3, 10, 10), 30),
        ruleAppointment(9, 1, rulesAt(2025, 3, 10, 10), 30),
    };
    // Ids 6 to 9 share therapist, time and status and differ only in the field set here, so each
    // exclusion can be traced to one rule. Id 7 is the counterpart to id 6: it has a prescription
    // too, but one that is not in the billed set {50}.
    all[5].prescriptionId = 50; // billed
    all[6].prescriptionId = 51;
    all[7].blocker = true;
    all[8].deleted = true;
    QList<qint64> ids;
    for (const Appointment& a : bulkCompletionTargets(all, {1}, {50}, day, now))
        ids.append(*a.id);
    // The list comparison also fixes the order, which follows the input. Id 1 ended at 00:30 and
    // qualifies; id 2 ends at 11:30 plus 30 minutes, exactly `now`, and an end must lie strictly
    // before `now`.
    EXPECT_EQ(ids, (QList<qint64>{1, 7}));
    // An empty set of therapists selects nobody; it does not stand for all of them.
    EXPECT_TRUE(bulkCompletionTargets(all, {}, {}, day, now).empty());

    EXPECT_EQ(completedCountText(1), u"1 Termin als stattgefunden markiert."_s);
    EXPECT_EQ(completedCountText(2), u"2 Termine als stattgefunden markiert."_s);
    EXPECT_EQ(failedCountText(1), u"1 Termin konnte nicht aktualisiert werden."_s);
    EXPECT_EQ(failedCountText(3), u"3 Termine konnten nicht aktualisiert werden."_s);
}

TEST(CalendarAppointmentRulesTz, ResizeIsRefusedOutsideTheWorkingDay)
{
    // Monday 10 March 2025: works 8–12 and 13–17, a meeting 12:30–13:00, away Tuesday and Wednesday (the
    // absence's last day counts whole).
    TherapistWithDetails therapist;
    therapist.therapist.id = 1;
    for (const auto& [start, end] : {std::pair{TimeOfDay{8, 0}, TimeOfDay{12, 0}}, std::pair{TimeOfDay{13, 0}, TimeOfDay{17, 0}}}) {
        TherapistWorkingHour hour;
        // Weekdays count from 0 for Monday, the weekday of 10 March 2025.
        hour.weekday = 0;
        hour.startTime = start;
        hour.endTime = end;
        therapist.workingHours.push_back(hour);
    }
    // The meeting lies in the gap between the two periods. The case from 12:15 to 12:45 is
    // therefore both outside working hours and inside the meeting, and the expected text shows
    // that the meeting is named first.
    TherapistMeeting meeting;
    meeting.weekday = 0;
    meeting.startTime = {12, 30};
    meeting.endTime = {13, 0};
    therapist.meetings.push_back(meeting);
    TherapistAbsence absence;
    absence.startDate = rulesAt(2025, 3, 11);
    absence.endDate = rulesAt(2025, 3, 12);
    absence.reason = u"Urlaub"_s;
    therapist.absences.push_back(absence);

    struct Case {
        const char* name;
        DateTime start;
        DateTime end;
        std::optional<QString> want;
    };
    // Ending exactly at 12:00 still fits the morning period, while 12:15 runs past it. Thursday 13
    // March has no periods at all and is then unrestricted, even at 20:00. Tuesday has none
    // either, but the absence still refuses it and its reason becomes the text.
    const Case cases[] = {
        {"inside a period", rulesAt(2025, 3, 10, 9), rulesAt(2025, 3, 10, 12), std::nullopt},
        {"beyond the period", rulesAt(2025, 3, 10, 11), rulesAt(2025, 3, 10, 12, 15), u"Keine Arbeitszeit"_s},
        {"into the meeting", rulesAt(2025, 3, 10, 12, 15), rulesAt(2025, 3, 10, 12, 45), u"Meeting"_s},
        {"ending as the meeting starts", rulesAt(2025, 3, 10, 11, 30), rulesAt(2025, 3, 10, 12, 0), std::nullopt},
        {"absent", rulesAt(2025, 3, 11, 9), rulesAt(2025, 3, 11, 10), u"Urlaub"_s},
        {"a day without periods", rulesAt(2025, 3, 13, 20), rulesAt(2025, 3, 13, 21), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The times go in as UTC while periods and meetings are wall-clock times, so the rule has
        // to compare in local time.
        EXPECT_EQ(resizeBlockReason(&therapist, c.start.toUtc(), c.end.toUtc(), SchedulingMode::fixed), c.want);
    }
    // Without a therapist there are no hours to check against, so even 20:00 is not refused.
    EXPECT_EQ(resizeBlockReason(nullptr, rulesAt(2025, 3, 10, 20), rulesAt(2025, 3, 10, 21), SchedulingMode::fixed), std::nullopt);
}

TEST(CalendarAppointmentRulesTz, TextsOfRefusedMovesBlockersAndChangeMails)
{
    // The message of a BackendError is put after the general text. The text of another exception,
    // here "x", is left out, so the user gets only the general sentence.
    EXPECT_EQ(rescheduleErrorMessage(std::make_exception_ptr(BackendError(u"Zeitüberschreitung"_s))),
              u"Fehler beim Verschieben des Termins: Zeitüberschreitung"_s);
    EXPECT_EQ(rescheduleErrorMessage(std::make_exception_ptr(std::runtime_error("x"))),
              u"Fehler beim Verschieben des Termins."_s);
    const QString overlap = rescheduleErrorMessage(
        std::make_exception_ptr(BackendError(u"Overlapping appointment for therapist"_s, u"P0001"_s)));
    EXPECT_NE(overlap, u"Fehler beim Verschieben des Termins: Overlapping appointment for therapist"_s)
        << "the overlap refusal gets its own text";

    AppointmentWithDetails blocker;
    blocker.therapist.firstName = u"Anna"_s;
    blocker.therapist.lastName = u"Berg"_s;
    blocker.appointment = ruleAppointment(1, 1, rulesAt(2025, 3, 7, 9, 5), 40);
    blocker.appointment.blocker = true;
    const QString tail = u"Der Zeitraum ist blockiert, ohne dass ein Patient eingetragen ist."_s;
    // Uses `formattedName()` for the expected text, so this test does not fix how a name is
    // written. It does fix the local date and the time range.
    const QString head = blocker.therapist.formattedName() + u" · 07.03.2025, 09:05 – 09:45 Uhr\n\n"_s;
    EXPECT_EQ(blockerDialogText(blocker), head + tail);
    // A note becomes a paragraph of its own between head and tail; without one the paragraph is
    // missing altogether.
    blocker.appointment.note = u"Fortbildung"_s;
    EXPECT_EQ(blockerDialogText(blocker), head + u"„Fortbildung\"\n\n"_s + tail);

    // Only the address changes over the first three checks, with the new time fixed at the next
    // day. The last check keeps the valid address and moves the time to 11:00, one hour before
    // `now`.
    Patient patient;
    const DateTime now = rulesAt(2025, 3, 7, 12);
    EXPECT_FALSE(changeMailDue(patient, rulesAt(2025, 3, 8), now)) << "no address";
    patient.email = u"  "_s;
    EXPECT_FALSE(changeMailDue(patient, rulesAt(2025, 3, 8), now)) << "only spaces";
    patient.email = u"a@example.org"_s;
    EXPECT_TRUE(changeMailDue(patient, rulesAt(2025, 3, 8), now));
    EXPECT_FALSE(changeMailDue(patient, rulesAt(2025, 3, 7, 11), now)) << "already over";
}
