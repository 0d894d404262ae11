/*
 * Feeds prescriptions, appointment dates and a fixed current time to the deadline check and
 * compares the warnings it returns, in order, with the wanted ones. Small helpers build a
 * statutory prescription and vary copies of it, and one shared routine runs each table row. The
 * rows sit on both sides of a limit, so that a shift by one day fails. The last two tests cover
 * when billing closes and which form types and interruption marks are recognised.
 */
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/gkv/gkv_deadlines.h"
#include "app/utils/date_time_formatting.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using Severity = GkvDeadlineSeverity;

// Local time, midnight unless an hour is given. The hours in the tables show that limits count
// calendar days and not elapsed time.
DateTime day(int year, int month, int dayOfMonth, int hour = 0)
{
    return DateTime::local(year, month, dayOfMonth, hour);
}

// Leaves urgency, frequency, interruption mark and co-payment status untouched, so each test sets
// just the fields its rule reads. Only the issue date is filled, not the separate date field.
Prescription statutory(const DateTime& issued, std::optional<qint64> units = 10, const QString& formType = u"statutory"_s)
{
    Prescription prescription;
    prescription.id = 1;
    prescription.formType = formType;
    prescription.issueDate = issued;
    prescription.numberOfAppointments = units;
    return prescription;
}

// Order matters: entry i is compared with warning i.
struct Expected {
    Severity severity;
    QString title;
    QString message; // empty: only severity and title are checked
};

// The last two members have defaults, so a row can stop after the wanted warnings. A row that sets
// gkvEnabled has to spell out exemptUntil before it.
struct Case {
    const char* name;
    Prescription prescription;
    std::vector<DateTime> dates;
    DateTime now;
    std::vector<Expected> want;
    std::optional<DateTime> exemptUntil = std::nullopt;
    bool gkvEnabled = true;
};

void check(const Case& c)
{
    SCOPED_TRACE(c.name);
    const std::vector<GkvDeadlineWarning> got = deadlineWarningsFor(
        c.prescription,
        {.appointmentDates = c.dates, .coPaymentExemptUntil = c.exemptUntil, .gkvEnabled = c.gkvEnabled, .now = c.now});
    // A wrong count has to end this function here, since the loop indexes both lists with the same
    // i. The caller still goes on to its next row.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].severity, c.want[i].severity) << i;
        EXPECT_EQ(got[i].title, c.want[i].title) << i;
        if (!c.want[i].message.isEmpty()) {
            EXPECT_EQ(got[i].message, c.want[i].message) << i;
        }
    }
}

// Works on its own copy, so one base prescription can serve many rows without one change leaking
// into the next.
Prescription with(Prescription prescription, const std::function<void(Prescription&)>& change)
{
    change(prescription);
    return prescription;
}

} // namespace

TEST(GkvDeadlinesTz, NoWarningsOutsideStatutoryBilling)
{
    const DateTime march1 = day(2025, 3, 1);
    // Far past the treatment start limit of 29 March, so a prescription that wrongly got through
    // would report an expired start. That gives the empty lists below their meaning.
    const DateTime late = day(2025, 6, 1);
    const Prescription base = statutory(march1);
    // Form type, placeholder type, the billing switch and a missing start date each silence all
    // warnings. The placeholder is recognised despite its leading space and capital letter. In the
    // last row the date field replaces the issue date: 1 March plus 28 days is 29 March, and 22
    // March is 7 days before it.
    const Case cases[] = {
        {"private form", statutory(march1, 10, u"private"_s), {}, late, {}},
        {"unreadable form type", statutory(march1, 10, u"muster13"_s), {}, late, {}},
        {"no form type", with(base, [](Prescription& p) { p.formType.reset(); }), {}, late, {}},
        {"placeholder", with(base, [](Prescription& p) { p.type = u" Orphan"_s; }), {}, late, {}},
        {"statutory billing off", base, {}, late, {}, std::nullopt, false},
        {"neither issue date nor date", with(base, [](Prescription& p) { p.issueDate.reset(); }), {}, late, {}},
        {"the date stands in for the issue date",
         with(base, [&](Prescription& p) { p.issueDate.reset(); p.date = march1; }), {}, day(2025, 3, 22),
         {{Severity::warning, u"Behandlungsbeginn läuft ab"_s, {}}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(GkvDeadlinesTz, TreatmentStart)
{
    const DateTime march1 = day(2025, 3, 1);
    const Prescription base = statutory(march1);
    // The limit is 28 days after issue, 14 when urgent and 7 for discharge management, which wins
    // over urgent. The warning begins 7 calendar days ahead: on 21 March at 18:00 only 7 days and
    // 6 hours remain until 29 March begins, yet that counts as 8 days and stays quiet. The limit
    // day itself is still in time. A first appointment planned after it warns at once, even on 10
    // March, long before the 7 days begin.
    const Case cases[] = {
        {"8 days before the limit", base, {}, day(2025, 3, 21, 18), {}},
        {"7 days before the limit", base, {}, day(2025, 3, 22, 8),
         {{Severity::warning, u"Behandlungsbeginn läuft ab"_s,
           u"Die Behandlung muss bis zum 29.03.2025 beginnen, sonst verliert die Verordnung ihre Gültigkeit."_s}}},
        {"missed", base, {}, day(2025, 3, 30),
         {{Severity::expired, u"Behandlungsbeginn versäumt"_s,
           u"Die Behandlung hätte bis zum 29.03.2025 beginnen müssen. Die Verordnung ist damit ungültig — beim Arzt eine neue anfordern."_s}}},
        {"urgent: 14 days", with(base, [](Prescription& p) { p.urgent = true; }), {}, day(2025, 3, 16),
         {{Severity::expired, u"Behandlungsbeginn versäumt"_s,
           u"Die Behandlung hätte bis zum 15.03.2025 beginnen müssen. Die Verordnung ist damit ungültig — beim Arzt eine neue anfordern."_s}}},
        {"discharge management: 7 days, before urgent",
         with(statutory(march1, 10, u"discharge_management"_s), [](Prescription& p) { p.urgent = true; }), {},
         day(2025, 3, 9),
         {{Severity::expired, u"Behandlungsbeginn versäumt"_s,
           u"Die Behandlung hätte bis zum 08.03.2025 beginnen müssen. Die Verordnung ist damit ungültig — beim Arzt eine neue anfordern."_s},
          {Severity::warning, u"Verordnung läuft ab"_s,
           u"Die Verordnung ist bis zum 13.03.2025 gültig. Es sind noch 10 Einheiten offen."_s}}},
        {"first appointment on the limit day", base, {day(2025, 3, 29, 17)}, day(2025, 3, 10), {}},
        {"first appointment a day later", base, {day(2025, 3, 30, 9)}, day(2025, 3, 10),
         {{Severity::warning, u"Behandlungsbeginn läuft ab"_s,
           u"Der erste Termin liegt am 30.03.2025 und damit nach dem 29.03.2025 — bis dahin muss die Behandlung begonnen haben, sonst verliert die Verordnung ihre Gültigkeit."_s}}},
        {"first appointment late and missed", base, {day(2025, 4, 2, 9)}, day(2025, 3, 31),
         {{Severity::expired, u"Behandlungsbeginn versäumt"_s,
           u"Die Behandlung hätte bis zum 29.03.2025 beginnen müssen, der erste Termin liegt aber am 02.04.2025. Die Verordnung ist damit ungültig — beim Arzt eine neue anfordern."_s}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(GkvDeadlinesTz, CalendarDaysAcrossClockChanges)
{
    // 28 days after 10 October 2025 is 7 November, whatever the clock does on 26 October.
    const Prescription autumn = statutory(day(2025, 10, 10));
    // Where clocks go back on 26 October, 28 times 24 hours from midnight would end at 23:00 on 6
    // November and name the wrong day.
    check({"limit", autumn, {}, day(2025, 10, 31, 12),
           {{Severity::warning, u"Behandlungsbeginn läuft ab"_s,
             u"Die Behandlung muss bis zum 07.11.2025 beginnen, sonst verliert die Verordnung ihre Gültigkeit."_s}}});
    check({"first appointment on the limit day", autumn, {day(2025, 11, 7, 8)}, day(2025, 11, 7, 12), {}});

    // Fifteen calendar days across the spring change of Europe (30 March) and of America (9 March).
    const std::pair<DateTime, DateTime> gaps[] = {{day(2025, 3, 20, 9), day(2025, 4, 4, 9)},
                                                  {day(2025, 3, 1, 9), day(2025, 3, 16, 9)}};
    // From 20 March 9:00 to 4 April 9:00 only 359 hours pass in Europe. Whole 24-hour blocks would
    // give 14, which is still allowed, and the warning would be lost.
    for (const auto& [earlier, later] : gaps) {
        // Issued two days before the first appointment, so the treatment start is met and only the
        // gap can warn.
        const Prescription spring = statutory(earlier.dateOnly().addCalendarDays(-2));
        // The current time lies after both appointments, which makes the gap a fact and the
        // severity expired.
        check({"gap of 15 days", spring, {earlier, later}, later.addCalendarDays(1),
               {{Severity::expired, u"Unterbrechung über 14 Tage"_s,
                 u"Zwischen dem "_s + DateTimeFormatting::formattedDate(earlier) + u" und dem "_s
                     + DateTimeFormatting::formattedDate(later)
                     + u" liegen 15 Tage. Ohne Kennbuchstabe (T, K oder F) auf der Verordnung verliert sie für die restlichen Einheiten ihre Gültigkeit."_s}}});
    }
}

TEST(GkvDeadlinesTz, Validity)
{
    // Marked, so that the long breaks between these dates warn of nothing else.
    const auto statutory = [](const DateTime& issued, qint64 units, const QString& formType = u"statutory"_s) {
        // The leading :: is needed, because the plain name would mean this lambda itself.
        return with(::statutory(issued, units, formType), [](Prescription& p) { p.interruptionMark = u"T"_s; });
    };
    const DateTime issued = day(2025, 1, 20);
    const DateTime january31 = day(2025, 1, 31, 10);
    // Once treatment has begun, validity runs from the first appointment and not from the issue
    // date: 31 January plus 6 months is 31 July for 10 units, plus 3 months is 30 April for 6, the
    // day being clamped to the month's end. The last day still counts as valid and the warning
    // starts 7 days before. Open units are the prescribed ones less the planned dates, 10 - 1 = 9,
    // and at zero the message changes. The blanko row without dates counts 112 days from issue, 6
    // January to 28 April.
    const Case cases[] = {
        {"10 units: 6 months", statutory(issued, 10), {january31}, day(2025, 7, 24),
         {{Severity::warning, u"Verordnung läuft ab"_s,
           u"Die Verordnung ist bis zum 31.07.2025 gültig. Es sind noch 9 Einheiten offen."_s}}},
        {"10 units: 8 days before the end", statutory(issued, 10), {january31}, day(2025, 7, 23), {}},
        {"6 units: 3 months, day clamped", statutory(issued, 6), {january31}, day(2025, 5, 1),
         {{Severity::expired, u"Verordnung abgelaufen"_s,
           u"Die Verordnung war bis zum 30.04.2025 gültig. Die 5 offenen Einheiten verfallen."_s}}},
        {"all planned", statutory(issued, 1), {january31}, day(2025, 4, 30),
         {{Severity::warning, u"Verordnung läuft ab"_s, u"Die Verordnung ist bis zum 30.04.2025 gültig. Alle Termine sind geplant."_s}}},
        {"ended with nothing open", statutory(issued, 1), {january31}, day(2025, 5, 2),
         {{Severity::expired, u"Verordnung abgelaufen"_s,
           u"Die Verordnung war bis zum 30.04.2025 gültig. Weitere Termine sind nicht mehr abrechenbar."_s}}},
        {"blanko: 112 days without appointments", statutory(day(2025, 1, 6), 10, u"statutory_blanko"_s), {},
         day(2025, 4, 25),
         {{Severity::expired, u"Behandlungsbeginn versäumt"_s, {}},
          {Severity::warning, u"Verordnung läuft ab"_s,
           u"Die Verordnung ist bis zum 28.04.2025 gültig. Es sind noch 10 Einheiten offen."_s}}},
        {"blanko: no interruption check", statutory(day(2025, 1, 6), 10, u"statutory_blanko"_s),
         {day(2025, 1, 7), day(2025, 3, 1)}, day(2025, 3, 2), {}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(GkvDeadlinesTz, Interruption)
{
    const Prescription base = statutory(day(2025, 2, 27), 10);
    const DateTime march1 = day(2025, 3, 1, 9);
    const DateTime march16 = day(2025, 3, 16, 9);
    // Shared ending of two messages. It starts right after the number of days, so each row
    // supplies the text up to "15".
    const QString withoutMark
        = u" Tage. Ohne Kennbuchstabe (T, K oder F) auf der Verordnung verliert sie für die restlichen Einheiten ihre Gültigkeit."_s;
    // More than 14 days between two appointments breaks the treatment unless the mark is a known
    // one; "x" counts as none. A gap whose second date is still ahead is a warning, a past one is
    // expired. With no further date, the last one sets the limit: 1 March plus 14 days is 15
    // March, which warns on 9 March but not yet on 7 March. Once every unit has a date, no next
    // appointment is expected and the rule is silent.
    const Case cases[] = {
        {"mark k", with(base, [](Prescription& p) { p.interruptionMark = u"k"_s; }), {march1, march16},
         day(2025, 3, 17), {}},
        {"unknown mark", with(base, [](Prescription& p) { p.interruptionMark = u"x"_s; }), {march1, march16},
         day(2025, 3, 17),
         {{Severity::expired, u"Unterbrechung über 14 Tage"_s,
           u"Zwischen dem 01.03.2025 und dem 16.03.2025 liegen 15"_s + withoutMark}}},
        {"gap lies ahead", base, {march1, march16}, day(2025, 3, 10),
         {{Severity::warning, u"Unterbrechung droht"_s,
           u"Zwischen dem 01.03.2025 und dem geplanten Termin am 16.03.2025 lägen 15 Tage. Ohne Kennbuchstabe (T, K oder F) auf der Verordnung verliert sie damit für die restlichen Einheiten ihre Gültigkeit — Termin vorziehen oder Kennbuchstabe eintragen."_s}}},
        {"gap of exactly 14 days", base, {march1, day(2025, 3, 15, 9)}, day(2025, 3, 16), {}},
        {"last one 8 days ago", base, {march1}, day(2025, 3, 9),
         {{Severity::warning, u"Unterbrechung droht"_s,
           u"Der nächste Termin muss bis zum 15.03.2025 stattfinden, sonst gilt die Behandlung als unterbrochen."_s}}},
        {"last one 6 days ago", base, {march1}, day(2025, 3, 7), {}},
        {"last one 15 days ago", base, {march1}, day(2025, 3, 16),
         {{Severity::expired, u"Unterbrechung über 14 Tage"_s, u"Der letzte Termin war am 01.03.2025, das sind 15"_s + withoutMark}}},
        {"all units planned", statutory(day(2025, 2, 27), 1), {march1}, day(2025, 3, 16), {}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(GkvDeadlinesTz, Frequency)
{
    // The mark keeps the interruption rule quiet, and 20 units leave some open. Without a maximum,
    // the minimum of 2 also serves as the upper limit.
    const Prescription twice = with(statutory(day(2025, 3, 1), 20), [](Prescription& p) {
        p.frequencyPerWeekMin = 2;
        p.interruptionMark = u"T"_s;
    });
    const Prescription twoToThree = with(twice, [](Prescription& p) { p.frequencyPerWeekMax = 3; });
    const QString rule = u" Verordnet sind 2× pro Woche — Abweichungen nur nach Absprache mit dem Arzt und mit Vermerk auf der Verordnung."_s;
    // Mondays 3, 10, 17 and 24 March 2025.
    const Case cases[] = {
        {"three in one week", twice, {day(2025, 3, 3, 9), day(2025, 3, 4, 9), day(2025, 3, 5, 9)}, day(2025, 3, 3),
         {{Severity::warning, u"Frequenz überschritten"_s,
           u"In der Woche (ab 03.03.2025) sind mehr Termine geplant als verordnet."_s + rule}}},
        {"one in a middle week", twice,
         {day(2025, 3, 3, 9), day(2025, 3, 5, 9), day(2025, 3, 12, 9), day(2025, 3, 17, 9), day(2025, 3, 19, 9)},
         day(2025, 3, 3),
         {{Severity::warning, u"Frequenz unterschritten"_s,
           u"In der Woche (ab 10.03.2025) sind weniger Termine geplant als verordnet."_s + rule}}},
        {"one in the first and the last week", twice,
         {day(2025, 3, 7, 9), day(2025, 3, 10, 9), day(2025, 3, 12, 9), day(2025, 3, 17, 9)}, day(2025, 3, 3), {}},
        {"above before below, weeks counted", twice,
         {day(2025, 3, 3, 9), day(2025, 3, 4, 9), day(2025, 3, 5, 9), day(2025, 3, 12, 9), day(2025, 3, 17, 9),
          day(2025, 3, 18, 9), day(2025, 3, 19, 9), day(2025, 3, 24, 9), day(2025, 3, 25, 9)},
         day(2025, 3, 3),
         {{Severity::warning, u"Frequenz überschritten"_s,
           u"In 2 Wochen (ab 03.03.2025, ab 17.03.2025) sind mehr Termine geplant als verordnet."_s + rule},
          {Severity::warning, u"Frequenz unterschritten"_s, {}}}},
        {"range label", twoToThree,
         {day(2025, 3, 3, 9), day(2025, 3, 4, 9), day(2025, 3, 5, 9), day(2025, 3, 6, 9)}, day(2025, 3, 3),
         {{Severity::warning, u"Frequenz überschritten"_s,
           u"In der Woche (ab 03.03.2025) sind mehr Termine geplant als verordnet. Verordnet sind 2–3× pro Woche — Abweichungen nur nach Absprache mit dem Arzt und mit Vermerk auf der Verordnung."_s}}},
        {"maximum below minimum", with(twice, [](Prescription& p) { p.frequencyPerWeekMax = 1; }),
         {day(2025, 3, 3, 9), day(2025, 3, 4, 9), day(2025, 3, 5, 9)}, day(2025, 3, 3), {}},
        {"one date only", twice, {day(2025, 3, 3, 9)}, day(2025, 3, 3), {}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(GkvDeadlinesTz, ExemptionAtTheTurnOfTheYearAndOrder)
{
    // Both units have dates and the mark covers the 16 days between them, so only the exemption
    // can warn.
    const Prescription exempt = with(statutory(day(2025, 12, 15), 2), [](Prescription& p) {
        p.coPaymentStatus = u"exempt"_s;
        p.interruptionMark = u"F"_s;
    });
    const std::vector<DateTime> dates{day(2025, 12, 20, 9), day(2026, 1, 5, 9)};
    const QString message
        = u"Die Behandlung läuft über den 1. Januar, der Befreiungsausweis gilt aber je Kalenderjahr. Zum 01.01.2026 den neuen Ausweis zeigen lassen und die Gültigkeit beim Patienten eintragen — sonst ist die Zuzahlung ab dann fällig."_s;
    // The check needs an exempt status and treatment that runs into January. It is still quiet on
    // 24 December, 8 days before the new year, and warns on 26 December. A certificate reaching to
    // the end of 2026 settles the matter, while a missing certificate date is treated like one
    // that ends with the year.
    const Case cases[] = {
        {"certificate ends 31 December", exempt, dates, day(2025, 12, 26),
         {{Severity::warning, u"Befreiung zum Jahreswechsel prüfen"_s, message}}, day(2025, 12, 31)},
        {"too early to ask", exempt, dates, day(2025, 12, 24), {}, day(2025, 12, 31)},
        {"certificate of the next year", exempt, dates, day(2025, 12, 26), {}, day(2026, 12, 31)},
        {"no certificate date", exempt, dates, day(2025, 12, 26),
         {{Severity::warning, u"Befreiung zum Jahreswechsel prüfen"_s, message}}},
        {"liable", with(exempt, [](Prescription& p) { p.coPaymentStatus = u"liable"_s; }), dates, day(2025, 12, 26), {},
         day(2025, 12, 31)},
        {"every step in order",
         with(statutory(day(2025, 12, 20), 10, u"discharge_management"_s), [](Prescription& p) {
             p.coPaymentStatus = u"exempt"_s;
             p.frequencyPerWeekMin = 2;
         }),
         {day(2025, 12, 29, 9), day(2025, 12, 30, 9), day(2025, 12, 31, 9), day(2026, 1, 16, 9)}, day(2025, 12, 29),
         {{Severity::expired, u"Behandlungsbeginn versäumt"_s, {}},
          {Severity::warning, u"Verordnung läuft ab"_s,
           u"Die Verordnung ist bis zum 01.01.2026 gültig. Es sind noch 6 Einheiten offen."_s},
          {Severity::warning, u"Unterbrechung droht"_s, {}},
          {Severity::warning, u"Frequenz überschritten"_s, {}},
          {Severity::warning, u"Befreiung zum Jahreswechsel prüfen"_s, message}},
         day(2025, 12, 31)},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(GkvBillingWindow, ClosesSixMonthsAfterTheLastRelevantDate)
{
    // The steps below change one shared object, so each expectation depends on the changes before
    // it and their order matters.
    const DateTime now = DateTime::local(2025, 9, 15, 12);
    const auto appointment = [](const DateTime& start, const QString& status) {
        Appointment a;
        a.start = start;
        a.end = start;
        a.status = status;
        return a;
    };
    PrescriptionWithDetails details;
    details.prescription.createdAt = DateTime::local(2025, 1, 10);
    details.prescription.date = DateTime::local(2025, 1, 8);

    // Without appointments the later of creation and date counts. 10 January plus six months is 10
    // July, which has passed by 15 September; moving the date to 1 April keeps billing open until
    // October.
    EXPECT_EQ(latestBillingRelevantDate(details), DateTime::local(2025, 1, 10)) << "created after its date";
    EXPECT_TRUE(isPrescriptionBillingClosed(details, now));
    details.prescription.date = DateTime::local(2025, 4, 1);
    EXPECT_EQ(latestBillingRelevantDate(details), DateTime::local(2025, 4, 1));
    EXPECT_FALSE(isPrescriptionBillingClosed(details, now));

    details.appointments = {appointment(DateTime::local(2025, 2, 10, 9), u"completed"_s),
                            appointment(DateTime::local(2025, 8, 1, 9), u"canceledByPatient"_s)};
    // As soon as an appointment counts, the prescription's own dates no longer do: 10 February
    // wins although the date field says 1 April. The cancelled one in August would otherwise have
    // kept billing open.
    EXPECT_EQ(latestBillingRelevantDate(details), DateTime::local(2025, 2, 10, 9)) << "cancelled ones are ignored";
    EXPECT_TRUE(isPrescriptionBillingClosed(details, now)) << "7 months ago";
    // Planned appointments count as well as completed ones. This one moves the end to 10 October,
    // a day on which billing is still open.
    details.appointments.push_back(appointment(DateTime::local(2025, 4, 10, 9), u"planned"_s));
    EXPECT_FALSE(isPrescriptionBillingClosed(details, now)) << "5 months ago";
    EXPECT_FALSE(isPrescriptionBillingClosed(details, DateTime::local(2025, 10, 10))) << "exactly six months";
    EXPECT_TRUE(isPrescriptionBillingClosed(details, DateTime::local(2025, 10, 11)));

    // The window is still open at this time, so only the explicit closing date can make the result
    // true.
    details.prescription.billingClosedAt = DateTime::local(2025, 9, 1);
    EXPECT_TRUE(isPrescriptionBillingClosed(details, now)) << "closed explicitly";

    FakeClock clock(DateTime::local(2025, 9, 15).microsecondsSinceEpoch());
    // Has to be cleared first, or the explicit closing would decide both results and the clock
    // would have no effect.
    details.prescription.billingClosedAt.reset();
    EXPECT_FALSE(isPrescriptionBillingClosed(details, clock));
    // Moving the clock past 10 October closes the window with the same data, so the overload reads
    // the time on each call.
    clock.setMicros(DateTime::local(2026, 1, 1).microsecondsSinceEpoch());
    EXPECT_TRUE(isPrescriptionBillingClosed(details, clock));
}

TEST(GkvFormTypes, StatutoryGroupAndInterruptionMarks)
{
    // Dentist and discharge forms belong to the statutory group; private and professional
    // association forms do not, nor does other.
    EXPECT_TRUE(isGkvFormType(PrescriptionFormType::statutory));
    EXPECT_TRUE(isGkvFormType(PrescriptionFormType::statutoryBlanko));
    EXPECT_TRUE(isGkvFormType(PrescriptionFormType::dentist));
    EXPECT_TRUE(isGkvFormType(PrescriptionFormType::dischargeManagement));
    EXPECT_FALSE(isGkvFormType(PrescriptionFormType::private_));
    EXPECT_FALSE(isGkvFormType(PrescriptionFormType::professionalAssociation));
    EXPECT_FALSE(isGkvFormType(PrescriptionFormType::other));
    // Trimmed and matched in either case, but it must be a single letter: "TK" is refused although
    // T and K are each valid.
    EXPECT_TRUE(hasInterruptionMark(u" f "_s));
    EXPECT_FALSE(hasInterruptionMark(u"TK"_s));
    EXPECT_FALSE(hasInterruptionMark(std::nullopt));
}
