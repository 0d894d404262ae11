/*
 * Works out which hints an appointment carries, how urgent each one is for the person looking, and
 * which number and colour a badge shows. indicatorsFor builds the full list from the appointment's
 * details, and visibleIndicatorsFor thins it out. showsRedBadge decides by viewer and date whether
 * the appointment may be red at all, and showsIndicatorRed narrows that to one indicator; the
 * tones and counts build on these two. Time comes from an IndicatorMoment, so rules given the same
 * moment agree on "now" and on "today".
 */
#include "app/ui/shared/views/calendar/appointment_indicators.h"

#include <algorithm>

#include "app/data/services/appointmentfinder/rotation_week.h"
#include "app/data/services/prescriptions/prescription_reports.h"

using namespace Qt::StringLiterals;

namespace {

// The comparison is strict: an appointment ending exactly at `now` is not past yet.
bool pastPlanned(const Appointment& appointment, const DateTime& now)
{
    return appointment.appointmentStatus() == AppointmentStatus::planned && appointment.end.isBefore(now);
}

// With no therapist signed in each icon counts; with one, only the icons isTherapistActionIcon
// names.
bool countsForViewer(AppointmentIndicatorIcon icon, const IndicatorViewer& viewer)
{
    return !viewer.activeTherapistId || AppointmentIndicators::isTherapistActionIcon(icon);
}

// One match is enough to keep the appointment out of the red counts, whatever its list of
// indicators would say.
bool outOfCount(const Appointment& appointment)
{
    return appointment.deleted || appointment.wasCanceled() || appointment.blocker;
}

// Each condition adds 0 or 1, so the result lies between 0 and 2. A planned appointment past its
// end counts twice when the report rule also applies to it.
int therapistTasks(const AppointmentWithDetails& details, const IndicatorMoment& now, const IndicatorViewer& viewer)
{
    const Appointment& a = details.appointment;
    return int(pastPlanned(a, now.now()) && countsForViewer(AppointmentIndicatorIcon::missingStatus, viewer))
        + int(appointmentNeedsReport(a, now) && countsForViewer(AppointmentIndicatorIcon::reportMissing, viewer));
}

} // namespace

IndicatorMoment::IndicatorMoment(const DateTime& now) : now_(now), today_(now.toLocal().toQDate())
{
    // Every tile of every frame asks on the same day: its midnight is worked out once.
    thread_local QDate lastDay;
    // Cached per thread, so no lock is needed. `lastDay` starts as a null date, which differs from
    // a real day, so the first call on a thread fills the cache.
    thread_local DateTime lastStart;
    if (today_ != lastDay) {
        lastStart = DateTime::local(today_.year(), today_.month(), today_.day());
        lastDay = today_;
    }
    todayStart_ = lastStart;
}

IndicatorMoment::IndicatorMoment(const Clock& clock) : IndicatorMoment(DateTime::now(clock)) {}

// Compares local calendar dates, so an instant later today counts as well as one already past.
bool IndicatorMoment::isToday(const DateTime& instant) const
{
    return instant.toLocal().toQDate() == today_;
}

bool AppointmentIndicators::appointmentNeedsReport(const Appointment& appointment, const Clock& clock)
{
    // The leading `::` picks the free function. Without it the name would resolve to this method,
    // which would call itself endlessly.
    return ::appointmentNeedsReport(appointment, clock);
}

QList<AppointmentIndicator> AppointmentIndicators::indicatorsFor(const AppointmentWithDetails& details, const IndicatorMoment& now)
{
    using enum AppointmentIndicatorIcon;
    constexpr auto critical = AppointmentIndicatorPriority::critical;
    constexpr auto normal = AppointmentIndicatorPriority::normal;
    const Appointment& a = details.appointment;
    // A note made only of spaces is trimmed to nothing and treated like no note.
    const QString noteText = a.note.value_or(QString()).trimmed();
    // A blocker leaves here with its note at most, so none of the status, report, mail or patient
    // checks below apply to it.
    if (a.blocker)
        return noteText.isEmpty() ? QList<AppointmentIndicator>{} : QList<AppointmentIndicator>{{note, normal, noteText}};

    // The checks are independent, and the order in which they append is the order of the returned
    // list.
    QList<AppointmentIndicator> list;
    if (!a.deleted && pastPlanned(a, now.now()))
        list.append({missingStatus, critical,
                     u"Termin liegt in der Vergangenheit und hat noch keinen Status — bitte eintragen, ob er stattgefunden hat."_s});
    // `now` is itself a Clock, so the report rule reads the same stopped instant as the checks
    // around it.
    if (appointmentNeedsReport(a, now))
        list.append({reportMissing, critical, u"Der Termin hat stattgefunden, aber noch keinen Bericht."_s});
    if (details.hasHeldMail)
        list.append({mailNotSent, critical,
                     u"E-Mail mit den Terminen wurde noch nicht an den Patienten geschickt — unter Nachrichten › Freigabe senden."_s});
    if (a.appointmentStatus() == AppointmentStatus::requested)
        list.append({request, critical, u"Online-Terminanfrage – bitte bestätigen oder ablehnen."_s});
    if (a.homeVisit)
        list.append({homeVisit, normal, u"Hausbesuch — findet beim Patienten statt"_s});
    if (!noteText.isEmpty())
        list.append({note, normal, noteText});
    if (const auto& birth = details.patient.birthDate) {
        const QDate born = birth->toQDate();
        const QDate on = a.start.toLocal().toQDate();
        // Only month and day are compared, and with the day of the appointment rather than today:
        // born on 3 May 1980, the hint appears on an appointment on 3 May of any year.
        if (born.month() == on.month() && born.day() == on.day())
            list.append({birthday, critical, u"Hat an diesem Tag Geburtstag 🥳"_s});
    }
    if (details.anamnesisMissing)
        list.append({anamnesis, critical, u"Anamnesebogen wurde noch nicht ausgefüllt"_s});
    if (details.patientHasUnsignedDocuments)
        list.append({documents, critical, u"Aktuelle Dokumente wurden noch nicht unterschrieben"_s});
    if (details.prescriptionIncomplete)
        list.append({prescription, critical, u"Rezept ist unvollständig, muss gescannt werden"_s});
    // The combined case must come first. An only appointment then gets one indicator instead of
    // both a first and a last one.
    if (details.isFirstAppointment && details.isLastAppointment)
        list.append({firstAppointment, normal, u"Einziger Termin dieses Patienten"_s});
    else if (details.isFirstAppointment)
        list.append({firstAppointment, normal, u"Erster Termin dieses Patienten"_s});
    else if (details.isLastAppointment)
        list.append({lastAppointment, normal, u"Letzter Termin dieses Patienten"_s});
    return list;
}

// Appointments that did not take place show nothing. Those that ended before today keep only what
// can still be settled: status, report and unsent mail. A past appointment with a note and a
// missing report therefore shows just the report hint.
QList<AppointmentIndicator> AppointmentIndicators::visibleIndicatorsFor(const AppointmentWithDetails& details,
                                                                        const IndicatorMoment& now)
{
    if (didNotTakePlace(details.appointment.appointmentStatus()))
        return {};
    QList<AppointmentIndicator> list = indicatorsFor(details, now);
    if (isOlderPast(details, now)) {
        list.removeIf([](const AppointmentIndicator& i) {
            return i.icon != AppointmentIndicatorIcon::missingStatus && i.icon != AppointmentIndicatorIcon::reportMissing
                && i.icon != AppointmentIndicatorIcon::mailNotSent;
        });
    }
    return list;
}

bool AppointmentIndicators::isOlderPast(const AppointmentWithDetails& details, const IndicatorMoment& now)
{
    return now.isBeforeToday(details.appointment.end);
}

bool AppointmentIndicators::isTherapistActionIcon(AppointmentIndicatorIcon icon)
{
    return icon == AppointmentIndicatorIcon::missingStatus || icon == AppointmentIndicatorIcon::reportMissing;
}

bool AppointmentIndicators::isForeignForActiveTherapist(const AppointmentWithDetails& details, const IndicatorViewer& viewer)
{
    // With no therapist signed in the first test fails, so no appointment is foreign.
    return viewer.activeTherapistId && *viewer.activeTherapistId != details.appointment.therapistId;
}

bool AppointmentIndicators::showsRedBadge(const AppointmentWithDetails& details, const IndicatorMoment& now, const IndicatorViewer& viewer)
{
    if (isForeignForActiveTherapist(details, viewer))
        return false;
    // Held mail qualifies on any date. Otherwise the appointment must have ended before today or
    // start today, so open items of future days stay out of the red.
    return details.hasHeldMail || isOlderPast(details, now) || now.isToday(details.appointment.start);
}

bool AppointmentIndicators::showsIndicatorRed(const AppointmentWithDetails& details, const AppointmentIndicator& indicator,
                                              const IndicatorMoment& now, const IndicatorViewer& viewer)
{
    return indicator.priority == AppointmentIndicatorPriority::critical && showsRedBadge(details, now, viewer)
        && countsForViewer(indicator.icon, viewer);
}

IndicatorTone AppointmentIndicators::indicatorToneFor(const AppointmentIndicator& indicator, const AppointmentWithDetails& details,
                                                      const IndicatorMoment& now, const IndicatorViewer& viewer)
{
    if (indicator.priority == AppointmentIndicatorPriority::normal)
        return IndicatorTone::normal;
    // A critical indicator that may not be red for this viewer or date is still marked, as
    // pending.
    return showsIndicatorRed(details, indicator, now, viewer) ? IndicatorTone::urgent : IndicatorTone::pending;
}

// Counts by date. Before today: held mail plus the therapist's tasks. Today: the red entries of
// the full list. Other days: held mail alone. For example, an upcoming appointment today with held
// mail, a missing anamnesis and a home visit gives 2 with no therapist signed in, and 0 for a
// therapist.
int AppointmentIndicators::redIndicatorCount(const AppointmentWithDetails& details, const IndicatorMoment& now, const IndicatorViewer& viewer)
{
    const Appointment& a = details.appointment;
    if (outOfCount(a) || !showsRedBadge(details, now, viewer))
        return 0;
    const int mail = int(details.hasHeldMail && countsForViewer(AppointmentIndicatorIcon::mailNotSent, viewer));
    if (isOlderPast(details, now))
        return mail + therapistTasks(details, now, viewer);
    if (now.isToday(a.start)) {
        // The full list already contains the held mail as an indicator, so `mail` is not added
        // here; adding it would count it twice.
        const QList<AppointmentIndicator> list = indicatorsFor(details, now);
        return int(std::count_if(list.begin(), list.end(),
                                 [&](const AppointmentIndicator& i) { return showsIndicatorRed(details, i, now, viewer); }));
    }
    return mail;
}

int AppointmentIndicators::navBadgeRedIndicatorCount(const AppointmentWithDetails& details, const IndicatorMoment& now,
                                                     const IndicatorViewer& viewer)
{
    const DateTime endUtc = details.appointment.end.toUtc();
    // Cutting the end to its UTC calendar day takes the time of day out of the week comparisons
    // below.
    const DateTime endDate = DateTime::utc(endUtc.year(), endUtc.month(), endUtc.day());
    const DateTime monday = mondayOfWeek(now.now());
    // With `monday` at 00:00 UTC on the 15th, end days from the 15th on get the full count, the
    // 1st to the 14th only the therapist's tasks, and earlier days nothing.
    if (!endDate.isBefore(monday))
        return redIndicatorCount(details, now, viewer);
    if (endDate.isBefore(monday.addCalendarDays(-14)))
        return 0;
    if (outOfCount(details.appointment) || !showsRedBadge(details, now, viewer))
        return 0;
    // Held mail is left out for the two previous weeks, unlike in redIndicatorCount.
    return therapistTasks(details, now, viewer);
}

// The first group that is not empty sets the number: red entries, then critical ones, then the
// whole list. With a missing status, a missing anamnesis and a note on today's tile, the
// appointment's own therapist sees 1, another therapist 2, and so does a viewer without a
// therapist id.
int AppointmentIndicators::badgeCountOf(const QList<AppointmentIndicator>& indicators, const AppointmentWithDetails& details,
                                        const IndicatorMoment& now, const IndicatorViewer& viewer)
{
    const int red = int(std::count_if(indicators.begin(), indicators.end(),
                                      [&](const AppointmentIndicator& i) { return showsIndicatorRed(details, i, now, viewer); }));
    if (red > 0)
        return red;
    const int critical = int(std::count_if(indicators.begin(), indicators.end(), [](const AppointmentIndicator& i) {
        return i.priority == AppointmentIndicatorPriority::critical;
    }));
    if (critical > 0)
        return critical;
    // Being newly created adds one although it has no entry in the list, so the badge can show 1
    // for an empty list.
    return int(indicators.size()) + int(!isOlderPast(details, now) && details.appointment.isRecentlyCreated(now));
}

// Follows the same steps as badgeCountOf: urgent when the number counts red entries, pending when
// it counts critical ones, else normal. Pass both the same arguments, and change them together, or
// number and colour will disagree.
IndicatorTone AppointmentIndicators::badgeToneOf(const QList<AppointmentIndicator>& indicators, const AppointmentWithDetails& details,
                                                 const IndicatorMoment& now, const IndicatorViewer& viewer)
{
    const bool anyCritical = std::any_of(indicators.begin(), indicators.end(), [](const AppointmentIndicator& i) {
        return i.priority == AppointmentIndicatorPriority::critical;
    });
    if (!anyCritical)
        return IndicatorTone::normal;
    const bool anyRed = std::any_of(indicators.begin(), indicators.end(),
                                    [&](const AppointmentIndicator& i) { return showsIndicatorRed(details, i, now, viewer); });
    return anyRed ? IndicatorTone::urgent : IndicatorTone::pending;
}
