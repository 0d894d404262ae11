/*
 * Derives the deadline warnings of a statutory prescription from its form type, issue date and
 * appointment dates, and decides when its billing counts as closed. deadlineWarningsFor() first
 * drops prescriptions the rules do not apply to, then reduces the values to calendar days and
 * sorts the appointments. On these it runs the checks for start, validity, interruption, frequency
 * and exemption, and the warnings keep that order. The helpers rely on the sorted days and do not
 * sort again. The closing check stands apart: it works on the appointments of
 * PrescriptionWithDetails and compares full date-times.
 */
#include "app/data/billing/gkv/gkv_deadlines.h"

#include <algorithm>
#include <map>

#include <QStringList>

#include "app/data/billing/gkv/gkv_enums.h"
#include "app/utils/date_helpers.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

// Exactly seven days left already warns, eight do not.
constexpr qint64 kWarnDaysAhead = 7;
// A gap of 14 days is still allowed; 15 is the first that counts as an interruption.
constexpr qint64 kMaxInterruptionDays = 14;

// The calendar date of a value, its fields read as they stand, as local midnight.
DateTime dayOf(const DateTime& value)
{
    return DateTime::local(value.year(), value.month(), value.day());
}

// Calendar dates from `from` to `to`.
qint64 daysBetween(const DateTime& from, const DateTime& to)
{
    // Negative once `to` lies before `from`, so a limit that has passed also gets through the
    // "more than kWarnDaysAhead left" tests.
    return from.toQDate().daysTo(to.toQDate());
}

// `months` calendar months later, the day clamped to the target month's last day (31 January + 6 months is
// 31 July, + 3 months 30 April).
DateTime addMonthsClamped(const DateTime& day, int months)
{
    // A negative count turns the subtraction into an addition, so month ends are clamped by the
    // same helper the closing check uses.
    return monthsAgoClamped(day, -months);
}

QString text(const DateTime& day)
{
    return DateTimeFormatting::formattedDate(day);
}

GkvDeadlineWarning expired(QString title, QString message)
{
    return GkvDeadlineWarning{GkvDeadlineSeverity::expired, std::move(title), std::move(message)};
}

GkvDeadlineWarning warning(QString title, QString message)
{
    return GkvDeadlineWarning{GkvDeadlineSeverity::warning, std::move(title), std::move(message)};
}

// Checks that treatment begins in time, by the first appointment or, without one, by today. The
// limit day itself is still in time: issued on 1 March with 28 days, the limit is 29 March and 30
// March is the first day too late.
std::optional<GkvDeadlineWarning> startWarning(const Prescription& prescription, PrescriptionFormType formType,
                                               const DateTime& issueDay, const DateTime& today,
                                               const std::vector<DateTime>& dates)
{
    // Discharge management is tested first, so its 7 days hold even when the prescription is
    // marked urgent.
    const int allowedDays = formType == PrescriptionFormType::dischargeManagement ? 7 : prescription.urgent ? 14 : 28;
    const DateTime limit = issueDay.addCalendarDays(allowedDays);
    const bool missed = today.isAfter(limit);
    const QString title = missed ? u"Behandlungsbeginn versäumt"_s : u"Behandlungsbeginn läuft ab"_s;
    // Both builders have the same signature, so one function pointer carries the severity through
    // all the branches below.
    const auto make = missed ? expired : warning;
    if (dates.empty()) {
        // Without appointments it stays quiet until a week before the limit: for 29 March the
        // warning starts on 22 March.
        if (daysBetween(today, limit) > kWarnDaysAhead)
            return std::nullopt;
        if (missed)
            return make(title, u"Die Behandlung hätte bis zum "_s + text(limit)
                                   + u" beginnen müssen. Die Verordnung ist damit ungültig — beim Arzt eine neue anfordern."_s);
        return make(title, u"Die Behandlung muss bis zum "_s + text(limit)
                               + u" beginnen, sonst verliert die Verordnung ihre Gültigkeit."_s);
    }
    const DateTime& first = dates.front();
    // The days are sorted, so the first one decides. If it lies after the limit, the warning comes
    // at once, however far off the limit still is, because the plan already misses it.
    if (!first.isAfter(limit))
        return std::nullopt;
    if (missed)
        return make(title, u"Die Behandlung hätte bis zum "_s + text(limit) + u" beginnen müssen, der erste Termin liegt aber am "_s
                               + text(first) + u". Die Verordnung ist damit ungültig — beim Arzt eine neue anfordern."_s);
    return make(title, u"Der erste Termin liegt am "_s + text(first) + u" und damit nach dem "_s + text(limit)
                           + u" — bis dahin muss die Behandlung begonnen haben, sonst verliert die Verordnung ihre Gültigkeit."_s);
}

// The last valid day. Two form types count from the issue day: from 1 March, 112 days lead to 21
// June and 12 days to 13 March. The others count from the first appointment and have no end while
// there is none.
std::optional<DateTime> validityEnd(const Prescription& prescription, PrescriptionFormType formType,
                                    const DateTime& issueDay, const std::vector<DateTime>& dates)
{
    if (formType == PrescriptionFormType::statutoryBlanko)
        return issueDay.addCalendarDays(112);
    if (formType == PrescriptionFormType::dischargeManagement)
        return issueDay.addCalendarDays(12);
    if (dates.empty())
        return std::nullopt;
    // A first appointment on 10 March ends on 10 June with 6 units and on 10 September with 7. A
    // missing number reads as 0 and gets the three months.
    return addMonthsClamped(dates.front(), prescription.numberOfAppointments.value_or(0) > 6 ? 6 : 3);
}

std::optional<GkvDeadlineWarning> validityWarning(const Prescription& prescription, PrescriptionFormType formType,
                                                  const DateTime& issueDay, const DateTime& today,
                                                  const std::vector<DateTime>& dates)
{
    const std::optional<DateTime> end = validityEnd(prescription, formType, issueDay, dates);
    if (!end || daysBetween(today, *end) > kWarnDaysAhead)
        return std::nullopt;
    // Planned appointments count as used, not just past ones. With more appointments than units
    // this goes negative, which the texts below treat like 0.
    const qint64 open = prescription.numberOfAppointments.value_or(0) - qint64(dates.size());
    if (today.isAfter(*end))
        return expired(u"Verordnung abgelaufen"_s,
                       u"Die Verordnung war bis zum "_s + text(*end) + u" gültig. "_s
                           + (open > 0 ? u"Die "_s + QString::number(open) + u" offenen Einheiten verfallen."_s
                                       : u"Weitere Termine sind nicht mehr abrechenbar."_s));
    return warning(u"Verordnung läuft ab"_s,
                   u"Die Verordnung ist bis zum "_s + text(*end) + u" gültig. "_s
                       + (open > 0 ? u"Es sind noch "_s + QString::number(open) + u" Einheiten offen."_s
                                   : u"Alle Termine sind geplant."_s));
}

// Needs at least one day in `dates`, since it reads the last one. Gaps between appointments are
// looked at first, then the time since the last one.
std::optional<GkvDeadlineWarning> interruptionWarning(const Prescription& prescription, const DateTime& today,
                                                      const std::vector<DateTime>& dates)
{
    for (std::size_t i = 1; i < dates.size(); ++i) {
        const DateTime& earlier = dates[i - 1];
        const DateTime& later = dates[i];
        const qint64 gap = daysBetween(earlier, later);
        // The earliest gap that is too long ends the search, so at most one interruption is
        // reported.
        if (gap <= kMaxInterruptionDays)
            continue;
        // Once the later appointment has been reached the gap is a fact; before that it can still
        // be closed. Between 3 and 20 March lie 17 days: on 10 March this warns, from 20 March on
        // it reads as expired.
        if (!later.isAfter(today))
            return expired(u"Unterbrechung über 14 Tage"_s,
                           u"Zwischen dem "_s + text(earlier) + u" und dem "_s + text(later) + u" liegen "_s
                               + QString::number(gap)
                               + u" Tage. Ohne Kennbuchstabe (T, K oder F) auf der Verordnung verliert sie für die restlichen Einheiten ihre Gültigkeit."_s);
        return warning(u"Unterbrechung droht"_s,
                       u"Zwischen dem "_s + text(earlier) + u" und dem geplanten Termin am "_s + text(later) + u" lägen "_s
                           + QString::number(gap)
                           + u" Tage. Ohne Kennbuchstabe (T, K oder F) auf der Verordnung verliert sie damit für die restlichen Einheiten ihre Gültigkeit — Termin vorziehen oder Kennbuchstabe eintragen."_s);
    }
    const DateTime& last = dates.back();
    // Waiting for a next appointment matters only while units are open and none is planned after
    // today. A missing number reads as 0 and ends the check here.
    if (qint64(dates.size()) >= prescription.numberOfAppointments.value_or(0) || last.isAfter(today))
        return std::nullopt;
    const qint64 since = daysBetween(last, today);
    if (since > kMaxInterruptionDays)
        return expired(u"Unterbrechung über 14 Tage"_s,
                       u"Der letzte Termin war am "_s + text(last) + u", das sind "_s + QString::number(since)
                           + u" Tage. Ohne Kennbuchstabe (T, K oder F) auf der Verordnung verliert sie für die restlichen Einheiten ihre Gültigkeit."_s);
    // With the last appointment on 3 March, the warning runs from 10 to 17 March and names 17
    // March as the latest day; on 18 March the branch above takes over.
    if (since >= 7)
        return warning(u"Unterbrechung droht"_s,
                       u"Der nächste Termin muss bis zum "_s + text(last.addCalendarDays(int(kMaxInterruptionDays)))
                           + u" stattfinden, sonst gilt die Behandlung als unterbrochen."_s);
    return std::nullopt;
}

// The sentence is put together from parts, so `finding` has to begin with the verb and end with a
// full stop.
GkvDeadlineWarning frequencyWarning(const QString& title, const QString& finding, const std::vector<DateTime>& weeks,
                                    const QString& label)
{
    QStringList mondays;
    for (const DateTime& monday : weeks)
        mondays << u"ab "_s + text(monday);
    const QString prefix = weeks.size() == 1 ? u"In der Woche"_s : u"In "_s + QString::number(weeks.size()) + u" Wochen"_s;
    return warning(title, prefix + u" ("_s + mondays.join(u", "_s) + u") "_s + finding + u" Verordnet sind "_s + label
                              + u" pro Woche — Abweichungen nur nach Absprache mit dem Arzt und mit Vermerk auf der Verordnung."_s);
}

std::vector<GkvDeadlineWarning> frequencyWarnings(const Prescription& prescription, const std::vector<DateTime>& dates)
{
    const qint64 minimum = prescription.frequencyPerWeekMin.value_or(0);
    // A missing or zero minimum means no frequency to compare with, and a single appointment says
    // nothing about a rhythm.
    if (minimum <= 0 || dates.size() < 2)
        return {};
    // A missing maximum makes the minimum a fixed frequency. A maximum below the minimum is no
    // usable range and gives no warning.
    const qint64 maximum = prescription.frequencyPerWeekMax.value_or(minimum);
    if (maximum < minimum)
        return {};

    // Dates per week, the week keyed by its Monday.
    std::map<DateTime, qint64> perWeek;
    // Moves each day back to the Monday of its week: Thursday 6 March 2025 has weekday 4, so three
    // days back is 3 March.
    for (const DateTime& day : dates)
        ++perWeek[day.addCalendarDays(1 - day.weekday())];
    // The map is ordered by date, so its ends are the first and last week. It cannot be empty
    // after the check for two appointments.
    const DateTime firstWeek = perWeek.begin()->first;
    const DateTime lastWeek = perWeek.rbegin()->first;
    std::vector<DateTime> over;
    std::vector<DateTime> under;
    for (const auto& [monday, count] : perWeek) {
        // The edge weeks are included here, since a partial week can still hold too many
        // appointments.
        if (count > maximum)
            over.push_back(monday);
        // The first and last week of the series may be partial.
        if (count < minimum && monday != firstWeek && monday != lastWeek)
            under.push_back(monday);
    }
    const QString label = minimum == maximum ? QString::number(minimum) + u"×"_s
                                             : QString::number(minimum) + u"–"_s + QString::number(maximum) + u"×"_s;
    std::vector<GkvDeadlineWarning> warnings;
    if (!over.empty())
        warnings.push_back(frequencyWarning(u"Frequenz überschritten"_s, u"sind mehr Termine geplant als verordnet."_s,
                                            over, label));
    if (!under.empty())
        warnings.push_back(frequencyWarning(u"Frequenz unterschritten"_s,
                                            u"sind weniger Termine geplant als verordnet."_s, under, label));
    return warnings;
}

// Applies to patients marked exempt whose appointments reach into a later calendar year. The size
// check comes before front() and back(), which need a filled list.
std::optional<GkvDeadlineWarning> exemptionWarning(const Prescription& prescription, const GkvDeadlineInputs& inputs,
                                                   const DateTime& today, const std::vector<DateTime>& dates)
{
    if (prescription.coPaymentStatus != dbValue(GkvCoPaymentStatus::exempt) || dates.size() < 2
        || dates.back().year() <= dates.front().year())
        return std::nullopt;
    // The new year before the last appointment: a series from November 2024 to February 2025 gives
    // 1 January 2025.
    const DateTime turn = DateTime::local(dates.back().year(), 1, 1);
    // An exemption that ends on 31 December does not cover the turn, one that ends on 1 January or
    // later does. A missing end date counts as not covered.
    const bool covered = inputs.coPaymentExemptUntil && !dayOf(*inputs.coPaymentExemptUntil).isBefore(turn);
    // For 1 January the warning begins on 25 December. It has no end of its own and stays until
    // the exemption date covers the turn or the appointments change.
    if (covered || today.isBefore(turn.addCalendarDays(-7)))
        return std::nullopt;
    return warning(u"Befreiung zum Jahreswechsel prüfen"_s,
                   u"Die Behandlung läuft über den 1. Januar, der Befreiungsausweis gilt aber je Kalenderjahr. Zum "_s
                       + text(turn)
                       + u" den neuen Ausweis zeigen lassen und die Gültigkeit beim Patienten eintragen — sonst ist die Zuzahlung ab dann fällig."_s);
}

} // namespace

bool isGkvFormType(PrescriptionFormType formType)
{
    // Without a default branch, compilers can point out a new form type that is not sorted in
    // here. The return after the switch answers for values outside the enumeration.
    switch (formType) {
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::statutoryBlanko:
    case PrescriptionFormType::dentist:
    case PrescriptionFormType::dischargeManagement:
        return true;
    case PrescriptionFormType::private_:
    case PrescriptionFormType::professionalAssociation:
    case PrescriptionFormType::other:
        return false;
    }
    return false;
}

bool hasInterruptionMark(const std::optional<QString>& mark)
{
    // Text that is no known mark counts as no mark, so the interruption check still runs for it.
    return gkvInterruptionMarkFromDbValue(mark).has_value();
}

std::vector<GkvDeadlineWarning> deadlineWarningsFor(const Prescription& prescription, const GkvDeadlineInputs& inputs)
{
    if (!inputs.gkvEnabled || prescription.isOrphan())
        return {};
    const std::optional<PrescriptionFormType> formType = prescriptionFormTypeFromDbValue(prescription.formType);
    if (!formType || !isGkvFormType(*formType))
        return {};
    // The issue date goes before the general date. With neither there is no day to count from, so
    // no check runs.
    const std::optional<DateTime> issued = prescription.issueDate ? prescription.issueDate : prescription.date;
    if (!issued)
        return {};

    // Whole days keep the time of day out of the comparisons: an appointment at 16:00 on the limit
    // day is still in time.
    const DateTime issueDay = dayOf(*issued);
    const DateTime today = dayOf(inputs.now);
    std::vector<DateTime> dates;
    dates.reserve(inputs.appointmentDates.size());
    for (const DateTime& start : inputs.appointmentDates)
        dates.push_back(dayOf(start));
    // The checks read the first and last day and the gaps between neighbours, so the order is
    // required. Two appointments on one day stay two entries and count as two units.
    std::sort(dates.begin(), dates.end());

    std::vector<GkvDeadlineWarning> warnings;
    if (auto start = startWarning(prescription, *formType, issueDay, today, dates))
        warnings.push_back(std::move(*start));
    if (auto validity = validityWarning(prescription, *formType, issueDay, today, dates))
        warnings.push_back(std::move(*validity));
    // The empty test also protects interruptionWarning(), which reads the last day without
    // checking.
    if (*formType != PrescriptionFormType::statutoryBlanko && !hasInterruptionMark(prescription.interruptionMark)
        && !dates.empty()) {
        if (auto interruption = interruptionWarning(prescription, today, dates))
            warnings.push_back(std::move(*interruption));
    }
    for (GkvDeadlineWarning& frequency : frequencyWarnings(prescription, dates))
        warnings.push_back(std::move(frequency));
    if (auto exemption = exemptionWarning(prescription, inputs, today, dates))
        warnings.push_back(std::move(*exemption));
    return warnings;
}

// The latest start among the appointments not canceled, future ones included. One such appointment
// outweighs the prescription's own dates even if it is older; without one, the later of its date
// and its creation counts.
DateTime latestBillingRelevantDate(const PrescriptionWithDetails& details)
{
    std::optional<DateTime> latest;
    for (const Appointment& appointment : details.appointments) {
        if (!appointment.wasCanceled() && (!latest || appointment.start.isAfter(*latest)))
            latest = appointment.start;
    }
    if (latest)
        return *latest;
    const Prescription& prescription = details.prescription;
    if (prescription.date && prescription.date->isAfter(prescription.createdAt))
        return *prescription.date;
    return prescription.createdAt;
}

bool isPrescriptionBillingClosed(const PrescriptionWithDetails& details, const DateTime& now)
{
    if (details.prescription.billingClosedAt)
        return true;
    // On 15 September, a latest date of 14 March is closed and one of 16 March still open. A
    // future appointment keeps the prescription open unless it was closed explicitly.
    return latestBillingRelevantDate(details).isBefore(monthsAgoClamped(now, 6));
}

bool isPrescriptionBillingClosed(const PrescriptionWithDetails& details, const Clock& clock)
{
    return isPrescriptionBillingClosed(details, DateTime::now(clock));
}
