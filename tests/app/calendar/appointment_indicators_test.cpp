// The hints on an appointment's tile, who they are urgent for, and the calendar tab's badge share.
#include <gtest/gtest.h>

#include "app/ui/shared/views/calendar/appointment_indicators.h"

using namespace Qt::StringLiterals;

namespace appointment_indicators_test {

using Icon = AppointmentIndicatorIcon;

// Thursday 15 May 2025, 12:00 local; this week's Monday is 12 May.
DateTime noon()
{
    return DateTime::local(2025, 5, 15, 12);
}

// By default a planned half-hour visit of therapist 1. The creation date lies months before
// noon(), so the visit does not count as newly made; a test that wants that sets createdAt itself.
AppointmentWithDetails appointment(int month, int day, int hour, const char* status = "planned", qint64 therapist = 1)
{
    AppointmentWithDetails d;
    d.appointment.id = 1;
    d.appointment.therapistId = therapist;
    d.appointment.start = DateTime::local(2025, month, day, hour);
    d.appointment.end = DateTime::local(2025, month, day, hour, 30);
    d.appointment.status = QString::fromUtf8(status);
    d.appointment.createdAt = DateTime::local(2025, 1, 1);
    d.patient.firstName = u"Anna"_s;
    d.patient.lastName = u"Berg"_s;
    return d;
}

// Keeps the order of the list, so comparisons check the sequence as well as the content.
QList<Icon> icons(const QList<AppointmentIndicator>& list)
{
    QList<Icon> out;
    for (const auto& i : list)
        out << i.icon;
    return out;
}

TEST(AppointmentIndicatorsTz, ListsHintsInOrder)
{
    // A blocker whose note is only blanks gets no hint at all.
    AppointmentWithDetails blank = appointment(5, 15, 14);
    blank.appointment.blocker = true;
    blank.appointment.note = u"  "_s;
    AppointmentWithDetails blockerWithNote = blank;
    blockerWithNote.appointment.note = u" Team "_s;

    AppointmentWithDetails endedFiveMinutesAgo = appointment(5, 15, 11);
    // The default end would be 11:30; 11:55 shows that five minutes after the end the status and
    // report are already missed.
    endedFiveMinutesAgo.appointment.end = DateTime::local(2025, 5, 15, 11, 55);
    AppointmentWithDetails reported = appointment(5, 15, 9, "completed");
    reported.appointment.report = u"Gut"_s;
    AppointmentWithDetails blankReport = reported;
    blankReport.appointment.report = u"  "_s;
    AppointmentWithDetails only = appointment(5, 16, 9);
    // Being first and last at once gives one hint, not two, and a tooltip of its own for the
    // patient's only visit.
    only.isFirstAppointment = only.isLastAppointment = true;
    AppointmentWithDetails everything = appointment(5, 16, 9);
    everything.hasHeldMail = true;
    everything.appointment.homeVisit = true;
    everything.appointment.note = u"Bitte klingeln"_s;
    // The birthday falls on 16 May, the day of the visit, while noon() is on the 15th: the hint
    // goes by the appointment's day, not by today.
    everything.patient.birthDate = DateTime::local(1980, 5, 16);
    everything.anamnesisMissing = everything.patientHasUnsignedDocuments = everything.prescriptionIncomplete = true;
    everything.isLastAppointment = true;

    struct Case {
        const char* name;
        AppointmentWithDetails details;
        QList<Icon> want;
    };
    // The expected lists fix the order in which hints are shown. A visit that ended without a
    // status also lacks its report, so it gets two hints. A report of blanks counts as missing.
    const Case cases[] = {
        {"blank blocker note", blank, {}},
        {"blocker note", blockerWithNote, {Icon::note}},
        {"planned, ended 5 minutes ago", endedFiveMinutesAgo, {Icon::missingStatus, Icon::reportMissing}},
        {"completed with a report", reported, {}},
        {"completed with a blank report", blankReport, {Icon::reportMissing}},
        {"the patient's only appointment", only, {Icon::firstAppointment}},
        {"every hint", everything,
         {Icon::mailNotSent, Icon::homeVisit, Icon::note, Icon::birthday, Icon::anamnesis, Icon::documents,
          Icon::prescription, Icon::lastAppointment}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(icons(AppointmentIndicators::indicatorsFor(c.details, noon())), c.want);
    }
    const auto list = AppointmentIndicators::indicatorsFor(blockerWithNote, noon());
    // The note " Team " is trimmed before it becomes the tooltip.
    EXPECT_EQ(list.first().tooltip, u"Team"_s);
    EXPECT_EQ(AppointmentIndicators::indicatorsFor(only, noon()).first().tooltip, u"Einziger Termin dieses Patienten"_s);
    // With no hints to count, the badge stays at 0.
    EXPECT_EQ(AppointmentIndicators::badgeCountOf({}, blank, FakeClock(noon().microsecondsSinceEpoch()), {}), 0);
}

TEST(AppointmentIndicatorsTz, TileHidesWhatNoLongerMatters)
{
    const FakeClock clock(noon().microsecondsSinceEpoch());
    // A cancelled visit shows nothing on its tile, not even its note.
    AppointmentWithDetails cancelled = appointment(5, 15, 9, "canceledByPatient");
    cancelled.appointment.note = u"Notiz"_s;
    EXPECT_TRUE(AppointmentIndicators::visibleIndicatorsFor(cancelled, clock).isEmpty());

    AppointmentWithDetails older = appointment(5, 13, 9);
    // Two days past and still planned. The home visit and the missing anamnesis no longer matter
    // and are hidden, while the missing status, the missing report and the unsent e-mail still
    // need someone to act.
    older.hasHeldMail = true;
    older.appointment.homeVisit = true;
    older.anamnesisMissing = true;
    EXPECT_EQ(icons(AppointmentIndicators::visibleIndicatorsFor(older, clock)),
              (QList<Icon>{Icon::missingStatus, Icon::reportMissing, Icon::mailNotSent}));
}

TEST(AppointmentIndicatorsTz, UrgentOnlyForWhoMustAct)
{
    // A viewer without an active therapist sees the calendar as the office does.
    const IndicatorViewer office{};
    const IndicatorViewer therapist{.activeTherapistId = 1};
    AppointmentWithDetails own = appointment(5, 15, 9);
    own.patient.birthDate = DateTime::local(1980, 5, 15);
    AppointmentWithDetails foreign = own;
    foreign.appointment.therapistId = 2;
    // The indicators are built by hand, so the tone is tested apart from the rules that decide
    // whether a hint is listed.
    const AppointmentIndicator birthday{Icon::birthday, AppointmentIndicatorPriority::critical, {}};
    const AppointmentIndicator status{Icon::missingStatus, AppointmentIndicatorPriority::critical, {}};
    const AppointmentIndicator home{Icon::homeVisit, AppointmentIndicatorPriority::normal, {}};
    struct Case {
        const char* name;
        AppointmentIndicator indicator;
        // Points to the local own or foreign above, both of which live until the end of the test.
        const AppointmentWithDetails* details;
        IndicatorViewer viewer;
        IndicatorTone want;
    };
    // The tone depends on hint and viewer. A critical birthday is urgent for the office but only
    // pending for a therapist, even on their own visit, while a missing status is urgent for the
    // therapist whose visit it is. A hint of normal priority stays normal.
    const Case cases[] = {
        {"birthday today, office", birthday, &own, office, IndicatorTone::urgent},
        {"birthday on a foreign appointment", birthday, &foreign, therapist, IndicatorTone::pending},
        {"birthday on the own appointment", birthday, &own, therapist, IndicatorTone::pending},
        {"missing status on the own appointment", status, &own, therapist, IndicatorTone::urgent},
        {"normal hints stay green", home, &own, office, IndicatorTone::normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppointmentIndicators::indicatorToneFor(c.indicator, *c.details, noon(), c.viewer), c.want);
    }
}

TEST(AppointmentIndicatorsTz, CountsTheCalendarBadge)
{
    const IndicatorViewer therapist{.activeTherapistId = 1};
    AppointmentWithDetails yesterday = appointment(5, 14, 9);
    // From 2 May to Monday, 12 May, are 10 days, which is inside the two weeks before this week.
    // The 20 days from 22 April are outside.
    AppointmentWithDetails twoWeeksBefore = appointment(5, 2, 9); // ended 10 days before this Monday
    AppointmentWithDetails longAgo = appointment(4, 22, 9);       // 20 days before this Monday
    AppointmentWithDetails cancelledYesterday = appointment(5, 14, 9, "canceledLate");
    AppointmentWithDetails futureWithMail = appointment(5, 20, 9);
    futureWithMail.hasHeldMail = true;
    AppointmentWithDetails foreign = appointment(5, 14, 9, "planned", 2);
    struct Case {
        const char* name;
        AppointmentWithDetails details;
        IndicatorViewer viewer;
        int want;
    };
    // A past planned visit counts 2, matching its two hints for the missing status and the missing
    // report. A therapist gets a count for their own visits only, and an unsent e-mail counts for
    // the office but not for the therapist. Cancelled visits and those older than the two weeks
    // count 0.
    const Case cases[] = {
        {"own planned appointment of yesterday", yesterday, therapist, 2},
        {"ended in the two weeks before this week", twoWeeksBefore, therapist, 2},
        {"ended 20 days before this week's Monday", longAgo, therapist, 0},
        {"cancelled", cancelledYesterday, {}, 0},
        {"future with an unsent e-mail, office", futureWithMail, {}, 1},
        {"future with an unsent e-mail, therapist", futureWithMail, therapist, 0},
        {"another therapist's", foreign, therapist, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppointmentIndicators::navBadgeRedIndicatorCount(c.details, noon(), c.viewer), c.want);
    }
}

// "Today" follows the moment asked about, also when the moments jump between days back and forth.
TEST(AppointmentIndicatorsTz, TodayFollowsNowAcrossMidnight)
{
    AppointmentWithDetails morning = appointment(5, 15, 9);
    morning.appointment.homeVisit = true; // a hint the tile drops once the day is over
    struct Case {
        const char* name;
        DateTime now;
        bool olderPast;
        bool red;
    };
    // The visit becomes older at the midnight after its day, not when it ends. The red badge
    // appears at the midnight that starts its day, hours before the visit, and remains afterwards.
    // The last moment is given in UTC and must be turned into local time before days are compared.
    // The moments are out of order on purpose: a remembered "today" that is not renewed would give
    // wrong answers here.
    const Case cases[] = {
        {"last minute of its day", DateTime::local(2025, 5, 15, 23, 59), false, true},
        {"midnight after it", DateTime::local(2025, 5, 16), true, true},
        {"the evening before", DateTime::local(2025, 5, 14, 23, 59, 59), false, false},
        {"midnight starting its day", DateTime::local(2025, 5, 15), false, true},
        {"a week later, given in UTC", DateTime::local(2025, 5, 22, 12).toUtc(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppointmentIndicators::isOlderPast(morning, c.now), c.olderPast);
        EXPECT_EQ(AppointmentIndicators::showsRedBadge(morning, c.now, {}), c.red);
        const FakeClock clock(c.now.microsecondsSinceEpoch());
        // The tile uses the same boundary: the home visit is shown exactly as long as the visit is
        // not older.
        EXPECT_EQ(icons(AppointmentIndicators::visibleIndicatorsFor(morning, clock)).contains(Icon::homeVisit), !c.olderPast);
    }
}

TEST(AppointmentIndicatorsTz, BadgeCountsRedThenCriticalThenAll)
{
    const FakeClock clock(noon().microsecondsSinceEpoch());
    AppointmentWithDetails future = appointment(5, 20, 9);
    future.anamnesisMissing = true;
    future.appointment.homeVisit = true;
    const auto futureList = AppointmentIndicators::indicatorsFor(future, noon());
    // The list holds a critical hint for the anamnesis and a normal one for the home visit.
    // Nothing is red yet for a visit next week, so only the critical one is counted and the tone
    // is pending.
    EXPECT_EQ(AppointmentIndicators::badgeCountOf(futureList, future, clock, {}), 1); // critical, not red
    EXPECT_EQ(AppointmentIndicators::badgeToneOf(futureList, future, noon(), {}), IndicatorTone::pending);

    AppointmentWithDetails fresh = appointment(5, 20, 9);
    fresh.appointment.homeVisit = true;
    // Created an hour before noon(). Only the home visit is set besides, yet two hints are
    // counted, so the recent creation adds one of its own.
    fresh.appointment.createdAt = DateTime::local(2025, 5, 15, 11);
    const auto freshList = AppointmentIndicators::indicatorsFor(fresh, noon());
    // With nothing red or critical, all hints are counted and the tone is normal.
    EXPECT_EQ(AppointmentIndicators::badgeCountOf(freshList, fresh, clock, {}), 2);
    EXPECT_EQ(AppointmentIndicators::badgeToneOf(freshList, fresh, noon(), {}), IndicatorTone::normal);

    // Three hours past and still planned, so the missing status and report are red. Red hints come
    // first, which gives 2 and the urgent tone.
    AppointmentWithDetails today = appointment(5, 15, 9);
    const auto todayList = AppointmentIndicators::indicatorsFor(today, noon());
    EXPECT_EQ(AppointmentIndicators::badgeCountOf(todayList, today, clock, {}), 2);
    EXPECT_EQ(AppointmentIndicators::badgeToneOf(todayList, today, noon(), {}), IndicatorTone::urgent);
}

} // namespace appointment_indicators_test
