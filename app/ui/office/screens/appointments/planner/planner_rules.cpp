/*
 * Holds the planner's decisions as plain functions over values: which prescriptions and therapists
 * a plan starts with, how finder answers become calendar entries, which slots are suggested,
 * whether a chosen series collides, and which appointment rows it turns into. Data runs roughly in
 * that order, from FinderPlan through the merged finder result and PlannerSlot to Appointment.
 * Nothing here loads or saves, so callers pass in the loaded rows and the current choices.
 * CalendarHoursClip is the one stateful piece: it remembers the bounds of days it has already met.
 * The comparison operators work on the JSON form of the entities.
 */
#include "app/ui/office/screens/appointments/planner/planner_rules.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "app/data/entities/insurance_type.h"
#include "app/data/services/appointmentfinder/finder_priority_utils.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

// Compares two lists by the JSON form of their rows. The four-iterator form of std::equal returns
// false on different lengths, and order counts: the same rows in another order are unequal. A
// field that toJson() leaves out does not affect the result.
template<class T>
bool sameRows(const std::vector<T>& a, const std::vector<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const T& x, const T& y) { return x.toJson() == y.toJson(); });
}

bool sameTherapist(const Therapist& a, const Therapist& b)
{
    return a.toJson() == b.toJson();
}

std::optional<AppointmentType> prescriptionType(const PrescriptionWithDetails& prescription)
{
    return appointmentTypeFromValue(prescription.prescription.therapyType);
}

} // namespace

// Empty in two cases: the slot has no prescription, or its prescription has no id yet. Code that
// must tell these apart has to look at the prescription member, as seriesRows does.
std::optional<qint64> PlannerSlot::prescriptionId() const
{
    return prescription ? prescription->prescription.id : std::nullopt;
}

// A therapist without an id becomes therapistId 0 here, while a missing prescription id stays
// empty.
ConfirmedSlot PlannerSlot::toConfirmedSlot() const
{
    return ConfirmedSlot{.range = range, .therapistId = therapist.id.value_or(0), .prescriptionId = prescriptionId()};
}

bool PlannerSlot::operator==(const PlannerSlot& other) const
{
    // Both sides must agree on having a prescription before either is dereferenced; the return
    // below relies on this and only checks its own side.
    if (range != other.range || !sameTherapist(therapist, other.therapist)
        || prescription.has_value() != other.prescription.has_value())
        return false;
    return !prescription || samePrescription(*prescription, *other.prescription);
}

// Therapists and treatments are compared in order, so moving another therapist to the front makes
// the plan different. That matters because columnPlans gives the first therapist the column.
bool FinderPlan::operator==(const FinderPlan& other) const
{
    return samePrescription(prescription, other.prescription) && sameTherapists(selectedTherapists, other.selectedTherapists)
           && selectedFrequency == other.selectedFrequency && selectedAmount == other.selectedAmount
           && selectedDuration == other.selectedDuration && sameTreatments(selectedTreatments, other.selectedTreatments);
}

// Reordering otherTherapists also counts as a change, since the lists are compared row by row.
bool FinderColumnPlan::operator==(const FinderColumnPlan& other) const
{
    return prescriptionId == other.prescriptionId && sameTherapist(therapist, other.therapist)
           && sameTherapists(otherTherapists, other.otherTherapists) && durationMinutes == other.durationMinutes;
}

bool sameTherapists(const std::vector<Therapist>& a, const std::vector<Therapist>& b)
{
    return sameRows(a, b);
}

bool sameTreatments(const std::vector<Treatment>& a, const std::vector<Treatment>& b)
{
    return sameRows(a, b);
}

// Covers the appointments, treatments and treatment counts as well as the prescription row, so a
// newly booked appointment makes an otherwise unchanged prescription unequal.
bool samePrescription(const PrescriptionWithDetails& a, const PrescriptionWithDetails& b)
{
    return a.prescription.toJson() == b.prescription.toJson() && sameRows(a.appointments, b.appointments)
           && sameRows(a.treatments, b.treatments) && a.treatmentCounts == b.treatmentCounts;
}

// The fixed presets ignore both treatments and slot length. Only basedOnTreatments leaves the
// switch and sums the treatment durations.
int resolvePresetDuration(AppointmentDurationPreset preset, const std::vector<Treatment>& treatments, int slotLength)
{
    switch (preset) {
    case AppointmentDurationPreset::alwaysHour: return 60;
    case AppointmentDurationPreset::alwaysHalfHour: return 30;
    case AppointmentDurationPreset::always20Minutes: return 20;
    case AppointmentDurationPreset::basedOnTreatments: break;
    }
    qint64 sum = 0;
    for (const Treatment& treatment : treatments)
        sum += treatment.duration;
    // Without any treatment time one slot is used. The slotLength test also keeps the division
    // below from dividing by zero.
    if (sum <= 0 || slotLength <= 0)
        return slotLength;
    // Rounds up to whole slots through integer division. With 50 minutes of treatment and
    // 30-minute slots, (50 + 29) / 30 gives 2, so 60 minutes; exactly 60 minutes gives 89 / 30 = 2
    // and stays at 60.
    return int((sum + slotLength - 1) / slotLength * slotLength);
}

std::optional<AppointmentsAmount> remainingAmount(const PrescriptionWithDetails& prescription)
{
    const qint64 total = prescription.prescription.numberOfAppointments.value_or(0);
    // The size is cast to a signed type before subtracting, so more active appointments than
    // prescribed give a negative count instead of a huge unsigned one. A missing
    // numberOfAppointments counts as 0.
    return appointmentsAmountFromCount(total - qint64(prescription.activeAppointments().size()));
}

QString frequencyName(AppointmentFrequency frequency)
{
    switch (frequency) {
    case AppointmentFrequency::everyTwoWeeks: return u"everyTwoWeeks"_s;
    case AppointmentFrequency::weeklyOnce: return u"weeklyOnce"_s;
    case AppointmentFrequency::weeklyTwice: return u"weeklyTwice"_s;
    case AppointmentFrequency::weeklyThrice: return u"weeklyThrice"_s;
    case AppointmentFrequency::weeklyFourTimes: return u"weeklyFourTimes"_s;
    // The last value leaves the switch and is returned after it, so every path returns a name
    // while the compiler can still warn about an unhandled enumerator.
    case AppointmentFrequency::weeklyFiveTimes: break;
    }
    return u"weeklyFiveTimes"_s;
}

// Inverse of frequencyName, found by comparing against its output, so the spellings live in one
// place. A new frequency must also be added to this list, or its name reads back as weeklyOnce,
// the fallback for a missing or unknown name.
AppointmentFrequency frequencyFromName(const std::optional<QString>& name)
{
    for (AppointmentFrequency frequency :
         {AppointmentFrequency::everyTwoWeeks, AppointmentFrequency::weeklyOnce, AppointmentFrequency::weeklyTwice,
          AppointmentFrequency::weeklyThrice, AppointmentFrequency::weeklyFourTimes, AppointmentFrequency::weeklyFiveTimes}) {
        if (name && *name == frequencyName(frequency))
            return frequency;
    }
    return AppointmentFrequency::weeklyOnce;
}

QString frequencyPreferenceKey(qint64 patientId)
{
    return u"add_appt_frequency_"_s + QString::number(patientId);
}

// Sorts by the position of each id in planOrder. Prescriptions that are not listed or have no id
// share the position after the last one and, the sort being stable, keep their order among
// themselves. With planOrder 7, 3 and prescriptions 3, 5, 7 the result is 7, 3, 5.
std::vector<PrescriptionWithDetails> applyChosenOrder(std::vector<PrescriptionWithDetails> prescriptions,
                                                      const QList<qint64>& planOrder)
{
    if (planOrder.isEmpty() || prescriptions.size() < 2)
        return prescriptions;
    const auto position = [&](const PrescriptionWithDetails& p) {
        const qsizetype index = p.prescription.id ? planOrder.indexOf(*p.prescription.id) : -1;
        return index < 0 ? planOrder.size() : index;
    };
    std::ranges::stable_sort(prescriptions, {}, position);
    return prescriptions;
}

// Therapists are chosen in steps: those from the wizard as they are, else the patient's own
// therapist, else the first suitable one. If none fits, selectedTherapists stays empty, which
// later makes columnPlans return no columns.
FinderPlan defaultPlanFor(const PrescriptionWithDetails& prescription, const DefaultPlanInputs& inputs)
{
    FinderPlan plan{.prescription = prescription};
    const std::optional<AppointmentType> type = prescription.prescription.therapyType ? prescriptionType(prescription)
                                                                                      : std::nullopt;
    // A prescription without a therapy type puts no limit on the therapist.
    const auto fits = [&](const Therapist& t) { return !type || therapistMatchesType(t, *type); };
    if (!inputs.wizardTherapists.empty()) {
        plan.selectedTherapists = inputs.wizardTherapists;
    } else {
        const qint64 ownId = inputs.patient ? inputs.patient->therapistId.value_or(0) : 0;
        // Id 0 stands for "no own therapist". Therapists without an id also read as 0 here, so the
        // ownId != 0 test keeps them from matching. The patient's gender preference is not asked
        // for the own therapist, only in the fallback search below.
        const auto own = std::ranges::find_if(inputs.allTherapists, [&](const Therapist& t) {
            return ownId != 0 && t.id.value_or(0) == ownId && t.active && fits(t);
        });
        if (own != inputs.allTherapists.end()) {
            plan.selectedTherapists = {*own};
        } else {
            const auto first = std::ranges::find_if(inputs.allTherapists, [&](const Therapist& t) {
                return t.active && (!inputs.patient || inputs.patient->acceptsTherapistGender(t.gender)) && fits(t);
            });
            if (first != inputs.allTherapists.end())
                plan.selectedTherapists = {*first};
        }
    }
    plan.selectedFrequency = inputs.frequency;
    plan.selectedAmount = remainingAmount(prescription);
    plan.selectedDuration = resolvePresetDuration(inputs.preset, prescription.treatments, inputs.slotLength);
    plan.selectedTreatments = prescription.treatments;
    return plan;
}

std::vector<PrescriptionWithDetails> firstPerTherapyType(const std::vector<PrescriptionWithDetails>& open)
{
    std::vector<PrescriptionWithDetails> kept;
    std::set<AppointmentType> seen;
    for (const PrescriptionWithDetails& prescription : open) {
        // insert() reports true only the first time a type is seen, so the earliest prescription
        // of each type is kept and the input order decides which one that is.
        if (seen.insert(*prescriptionType(prescription)).second)
            kept.push_back(prescription);
    }
    return kept;
}

// Prescriptions of the same therapy type as the plan's, without the plan's own. Ids are compared
// as optionals, so if the plan's prescription has no id, others without an id are left out too.
std::vector<PrescriptionWithDetails> alternativePrescriptions(const std::vector<PrescriptionWithDetails>& open,
                                                              const PrescriptionWithDetails& planPrescription)
{
    std::vector<PrescriptionWithDetails> result;
    for (const PrescriptionWithDetails& prescription : open) {
        if (prescription.prescription.id != planPrescription.prescription.id
            && prescriptionType(prescription) == prescriptionType(planPrescription))
            result.push_back(prescription);
    }
    return result;
}

// Inactive therapists and those the patient does not accept are removed first, then the type
// filter runs on the rest. Without a patient the gender check falls away.
std::vector<Therapist> selectableTherapists(const std::vector<Therapist>& all, const std::optional<Patient>& patient,
                                            std::optional<AppointmentType> type)
{
    std::vector<Therapist> candidates;
    for (const Therapist& therapist : all) {
        if (therapist.active && (!patient || patient->acceptsTherapistGender(therapist.gender)))
            candidates.push_back(therapist);
    }
    return therapistsForPrescriptionType(candidates, type);
}

// One column per plan, in plan order. For the plan being edited the therapists and duration come
// from the arguments, because its stored values may lag behind the current selection; the other
// plans use their own.
std::vector<FinderColumnPlan> columnPlans(const std::vector<FinderPlan>& plans, std::optional<qint64> activePrescriptionId,
                                          const std::vector<Therapist>& activeTherapists,
                                          std::optional<int> activeDuration)
{
    // Columns only exist to tell several plans apart, so a single plan yields none.
    if (plans.size() < 2)
        return {};
    std::vector<FinderColumnPlan> result;
    for (const FinderPlan& plan : plans) {
        const bool active = plan.prescription.prescription.id == activePrescriptionId;
        const std::vector<Therapist>& therapists = active ? activeTherapists : plan.selectedTherapists;
        // One plan without a therapist drops all columns, including those already collected, so a
        // caller sees either a column for each plan or none.
        if (therapists.empty())
            return {};
        // The first therapist owns the column and the rest become alternatives; begin() + 1 is
        // valid because the list was just found not to be empty. Without a duration, 60 minutes
        // are used.
        result.push_back(FinderColumnPlan{
            .prescriptionId = plan.prescription.prescription.id,
            .therapist = therapists.front(),
            .otherTherapists = std::vector<Therapist>(therapists.begin() + 1, therapists.end()),
            .durationMinutes = (active ? activeDuration : plan.selectedDuration).value_or(60),
        });
    }
    return result;
}

// Splits the confirmed slots into those of the given prescription, kept with their therapist, and
// those of other plans, reduced to bare ranges. With fewer than two plans every slot counts as
// own, even if its prescription id differs.
OwnPairsAndForeign ownPairsAndForeignRanges(const std::vector<PlannerSlot>& confirmed, std::size_t planCount,
                                            std::optional<qint64> prescriptionId)
{
    OwnPairsAndForeign result;
    for (const PlannerSlot& slot : confirmed) {
        if (planCount < 2 || slot.prescriptionId() == prescriptionId)
            result.ownPairs.push_back(slot.toConfirmedSlot());
        else
            result.foreignRanges.append(slot.range);
    }
    return result;
}

SearchCadence searchCadence(std::optional<AppointmentsAmount> amount, std::optional<AppointmentFrequency> frequency)
{
    SearchCadence cadence;
    if (amount)
        cadence.amount = count(*amount);
    // A one-time search, or one without a frequency, leaves timesPerWeek and weekInterval at the
    // defaults of SearchCadence; the amount has already been set.
    if (amount == AppointmentsAmount::oneTime || !frequency)
        return cadence;
    cadence.timesPerWeek = timesPerWeek(*frequency);
    cadence.weekInterval = weekInterval(*frequency);
    return cadence;
}

// Merges one answer per therapist. The order of answers is the priority and the first is the
// primary therapist: only that answer supplies the patient's own entries, the suggested ranges and
// availability entries in their original extent. Blocked times are taken from every answer.
PlanFinderResult mergeFinderAnswers(const std::vector<TherapistFinderAnswer>& answers, std::optional<qint64> prescriptionId)
{
    PlanFinderResult result;
    std::vector<CalendarEntry> patientEntries;
    std::vector<CalendarEntry> otherEntries;
    std::vector<CalendarEntry> primaryEntries;
    TherapistRanges free;
    QList<qint64> priority;
    const auto tagged = [&](CalendarEntry entry, qint64 therapistId) {
        entry.therapist = therapistId;
        entry.prescriptionId = prescriptionId;
        return entry;
    };
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const TherapistFinderAnswer& answer = answers[i];
        priority.append(answer.therapistId);
        // Indexing creates the lists even when the answer has no matching entry, so each therapist
        // who answered has a key in both maps.
        QList<DateTimeRange>& available = free[answer.therapistId];
        QList<DateTimeRange>& blocked = result.blocked[answer.therapistId];
        for (const CalendarEntry& entry : answer.entries) {
            switch (entry.type) {
            case CalendarEntryType::patientAvailable:
            case CalendarEntryType::appointmentSuggestion:
                available.append(entry.range);
                if (i == 0)
                    primaryEntries.push_back(tagged(entry, answer.therapistId));
                if (i == 0 && entry.type == CalendarEntryType::appointmentSuggestion)
                    result.suggested.append(entry.range);
                break;
            case CalendarEntryType::therapistBlocked:
                blocked.append(entry.range);
                otherEntries.push_back(tagged(entry, answer.therapistId));
                break;
            case CalendarEntryType::patientOld:
            case CalendarEntryType::patientNew:
                // The patient's appointments are read from the first answer only and stay
                // untagged, keeping the therapist and prescription they came with.
                if (i == 0)
                    patientEntries.push_back(entry);
                break;
            }
        }
    }
    // The cut needs the availability of all therapists, so it can only run once the loop has
    // collected every answer.
    result.available = cutAvailabilityByPriority(priority, free);
    // Entries are joined in a fixed order: patient appointments, blocked times, the primary
    // therapist's availability, then that of the others.
    result.entries = std::move(patientEntries);
    result.entries.insert(result.entries.end(), otherEntries.begin(), otherEntries.end());
    result.entries.insert(result.entries.end(), primaryEntries.begin(), primaryEntries.end());
    for (std::size_t i = 1; i < answers.size(); ++i) {
        // The other therapists are shown with their availability after the cut, not with their raw
        // entries. A suggestion in their answers therefore ends up as plain patientAvailable.
        for (const DateTimeRange& range : result.available[answers[i].therapistId]) {
            result.entries.push_back(CalendarEntry{.type = CalendarEntryType::patientAvailable,
                                                   .range = range,
                                                   .therapist = answers[i].therapistId,
                                                   .prescriptionId = prescriptionId});
        }
    }
    return result;
}

// Builds a clipper for a single entry, so no day is remembered between calls. For a long list,
// keep one CalendarHoursClip and reuse it.
std::optional<CalendarEntry> clipToCalendarHours(const CalendarEntry& entry, int openingHour, int closingHour)
{
    return CalendarHoursClip(openingHour, closingHour)(entry);
}

// Finds the local day that contains start, or works it out and stores it. Days are keyed by their
// local midnight in microseconds, which saves the time zone conversion for further entries of the
// same day.
const CalendarHoursClip::Day& CalendarHoursClip::dayOf(const DateTime& start)
{
    const qint64 at = start.microsecondsSinceEpoch();
    // upper_bound gives the first known midnight after the instant, so the one before it is the
    // only day that can contain it. Days in between may be missing, hence the check against
    // nextMidnight.
    const auto after = days_.upper_bound(at);
    if (after != days_.begin()) {
        const auto known = std::prev(after);
        if (at < known->second.nextMidnight)
            return known->second;
    }
    const DateTime local = start.toLocal();
    const int year = local.year();
    const int month = local.month();
    const int day = local.day();
    // The next midnight is taken from the calendar rather than by adding 24 hours, so days of 23
    // or 25 hours at a clock change get the right end. On the last day of a month, day + 1 relies
    // on DateTime::local carrying over into the next month.
    Day bounds{
        .nextMidnight = DateTime::local(year, month, day + 1).microsecondsSinceEpoch(),
        .open = DateTime::local(year, month, day, opening_),
        .close = DateTime::local(year, month, day, closing_),
    };
    return days_.insert_or_assign(DateTime::local(year, month, day).microsecondsSinceEpoch(), bounds).first->second;
}

// Cuts an entry to the opening hours of the local day it starts on; anything after that day's
// closing is dropped, including a part after midnight. With opening at 7, an entry from 6:30 to
// 8:00 becomes 7:00 to 8:00.
std::optional<CalendarEntry> CalendarHoursClip::operator()(const CalendarEntry& entry)
{
    const Day& day = dayOf(entry.range.start);
    const DateTime& dayOpen = day.open;
    const DateTime& dayClose = day.close;
    if (!entry.range.overlaps(DateTimeRange{dayOpen, dayClose}))
        return std::nullopt;
    CalendarEntry clipped = entry;
    clipped.range.start = std::max(entry.range.start, dayOpen);
    clipped.range.end = std::min(entry.range.end, dayClose);
    // Guards against an empty remainder: an entry from 18:00 to 19:00 with closing at 18 would be
    // cut to 18:00 to 18:00.
    if (!clipped.range.start.isBefore(clipped.range.end))
        return std::nullopt;
    return clipped;
}

// Turns suggested ranges into at most `remaining` slot and therapist pairs. A free suggestion goes
// unchanged to the first therapist; an occupied one is moved to a later time on the same day,
// trying the therapists in order. A suggestion that nobody can take is skipped.
QList<SuggestionPair> standalonePairs(const StandaloneRequest& request)
{
    QList<SuggestionPair> pairs;
    if (request.remaining <= 0 || request.therapists.empty())
        return pairs;
    // Starts with the occupied ranges and grows with each pair, so the suggestions do not overlap
    // one another, even with different therapists.
    QList<DateTimeRange> taken = request.occupied;
    const auto isFree = [&](const DateTimeRange& range) {
        return std::ranges::none_of(taken, [&](const DateTimeRange& t) { return t.overlaps(range); });
    };
    const auto length = std::chrono::minutes(request.durationMinutes);
    for (const DateTimeRange& suggestion : request.suggested) {
        if (pairs.size() >= request.remaining)
            break;
        for (const Therapist& therapist : request.therapists) {
            std::optional<DateTimeRange> candidate;
            if (isFree(suggestion)) {
                candidate = suggestion;
            } else if (const auto free = request.available.find(therapist.id.value_or(0));
                       therapist.id && free != request.available.end()) {
                // Reached only for a therapist with an id, so one without cannot pick up ranges
                // stored under 0.
                for (const DateTimeRange& range : free->second) {
                    if (range.start.toLocal().toQDate() != suggestion.start.toLocal().toQDate())
                        continue;
                    // Tries starts every 15 minutes, not before the suggestion and only while the
                    // full length fits the range. For a 60-minute slot suggested at 9:00, with
                    // 9:00 to 9:20 taken and the range open from 8:00 to 12:00, the starts 9:00
                    // and 9:15 collide and 9:30 to 10:30 is chosen.
                    for (DateTime start = std::max(range.start, suggestion.start); !start.add(length).isAfter(range.end);
                         start = start.add(std::chrono::minutes(15))) {
                        const DateTimeRange slot{start, start.add(length)};
                        if (isFree(slot)) {
                            candidate = slot;
                            break;
                        }
                    }
                    if (candidate)
                        break;
                }
            }
            if (candidate) {
                pairs.append(SuggestionPair{.slot = *candidate, .therapist = therapist});
                taken.append(*candidate);
                break;
            }
        }
    }
    return pairs;
}

// The earliest start and latest end over all candidates, as whole hours. Shifts are added to the
// working hours in roster mode; they do not replace them.
std::optional<CalendarHours> workingHoursSpan(const std::vector<TherapistWithDetails>& candidates, SchedulingMode mode)
{
    std::optional<TimeOfDay> earliest;
    std::optional<TimeOfDay> latest;
    const auto take = [&](const TimeOfDay& start, const TimeOfDay& end) {
        if (!earliest || std::pair(start.hour, start.minute) < std::pair(earliest->hour, earliest->minute))
            earliest = start;
        if (!latest || std::pair(end.hour, end.minute) > std::pair(latest->hour, latest->minute))
            latest = end;
    };
    for (const TherapistWithDetails& therapist : candidates) {
        for (const TherapistWorkingHour& hour : therapist.workingHours)
            take(hour.startTime, hour.endTime);
        if (mode == SchedulingMode::roster) {
            for (const TherapistShift& shift : therapist.shifts)
                take(shift.startTime, shift.endTime);
        }
    }
    // take() sets both values on its first call, so testing earliest also covers latest.
    if (!earliest)
        return std::nullopt;
    // Opening is rounded down and closing up, so nothing is cut off: 7:45 to 17:30 gives 7 to 18,
    // while an end at exactly 17:00 stays 17.
    const CalendarHours hours{.opening = earliest->hour, .closing = latest->hour + (latest->minute > 0 ? 1 : 0)};
    if (hours.closing <= hours.opening)
        return std::nullopt;
    return hours;
}

// Only ever widens the hours. With 7 to 18, an appointment from 6:45 to 18:20 gives 6 to 19; with
// no appointments the hours come back unchanged.
CalendarHours widenedHours(CalendarHours hours, const std::vector<Appointment>& appointments)
{
    for (const Appointment& appointment : appointments) {
        const DateTime start = appointment.start.toLocal();
        const DateTime end = appointment.end.toLocal();
        hours.opening = std::min(hours.opening, start.hour());
        hours.closing = std::max(hours.closing, end.hour() + (end.minute() > 0 ? 1 : 0));
    }
    return hours;
}

// The office setting can only switch weekends off; when it is on, at least one therapist must also
// work on a weekend. In roster mode shifts alone decide, and the weekly working hours are ignored.
bool showsWeekends(bool officeShowsWeekends, const std::vector<TherapistWithDetails>& considered, SchedulingMode mode)
{
    if (!officeShowsWeekends)
        return false;
    return std::ranges::any_of(considered, [&](const TherapistWithDetails& therapist) {
        if (mode == SchedulingMode::roster) {
            // Two weekday numberings meet in this function: for a shift's date the weekend begins
            // at 6, while in TherapistWorkingHour it is 5 and 6.
            return std::ranges::any_of(therapist.shifts,
                                       [](const TherapistShift& s) { return s.date.toLocal().weekday() >= 6; });
        }
        return std::ranges::any_of(therapist.workingHours,
                                   [](const TherapistWorkingHour& h) { return h.weekday == 5 || h.weekday == 6; });
    });
}

// The ends are exclusive: 9:00 to 10:00 and 10:00 to 11:00 do not overlap, so appointments may
// follow each other directly.
bool overlaps(const DateTime& startA, const DateTime& endA, const DateTime& startB, const DateTime& endB)
{
    return startA.isBefore(endB) && startB.isBefore(endA);
}

// Slots of sport therapists and of therapists without an id are exempt from the collision check.
// findOccupiedSlot dereferences the id on the strength of this test.
bool takesPartInOccupancy(const PlannerSlot& slot)
{
    return slot.therapist.id.has_value() && !slot.therapist.roleList().contains(TherapistRole::sportTherapist);
}

// The span from the therapist's first start to last end in the series, whatever the slot order,
// with 24 hours added on both sides. Slots on Monday 9:00 to 10:00 and Thursday 14:00 to 15:00
// give Sunday 9:00 to Friday 15:00. Empty if no slot of this therapist takes part.
std::optional<DateTimeRange> occupancyWindow(const std::vector<PlannerSlot>& series, qint64 therapistId)
{
    std::optional<DateTimeRange> window;
    for (const PlannerSlot& slot : series) {
        if (!takesPartInOccupancy(slot) || slot.therapist.id != therapistId)
            continue;
        if (!window) {
            window = slot.range;
            continue;
        }
        window->start = std::min(window->start, slot.range.start);
        window->end = std::max(window->end, slot.range.end);
    }
    if (window) {
        window->start = window->start.subtract(std::chrono::hours(24));
        window->end = window->end.add(std::chrono::hours(24));
    }
    return window;
}

// Returns the first slot, in series order, that hits a loaded appointment of its therapist or an
// earlier slot of the series with the same therapist. Of two slots that collide with each other
// the later one is reported. A therapist missing from `loaded` is checked against the series only.
std::optional<PlannerSlot> findOccupiedSlot(const std::vector<PlannerSlot>& series,
                                            const std::map<qint64, std::vector<Appointment>>& loaded)
{
    std::map<qint64, QList<DateTimeRange>> earlier;
    for (const PlannerSlot& slot : series) {
        if (!takesPartInOccupancy(slot))
            continue;
        const qint64 id = *slot.therapist.id;
        const auto rows = loaded.find(id);
        const bool hitsRow = rows != loaded.end() && std::ranges::any_of(rows->second, [&](const Appointment& a) {
                                 return overlaps(slot.range.start, slot.range.end, a.start, a.end);
                             });
        const bool hitsSlot = std::ranges::any_of(earlier[id], [&](const DateTimeRange& r) { return r.overlaps(slot.range); });
        if (hitsRow || hitsSlot)
            return slot;
        // Added after the check, so a slot is not compared with itself.
        earlier[id].append(slot.range);
    }
    return std::nullopt;
}

QString occupiedSlotMessage(const PlannerSlot& slot)
{
    return u"🚫 "_s + DateTimeFormatting::formattedDate(slot.range.start) + u", "_s
           + DateTimeFormatting::formattedTime(slot.range.start) + u"–"_s + DateTimeFormatting::formattedTime(slot.range.end)
           + u" ist bei "_s + slot.therapist.formattedName() + u" schon belegt. Bitte einen anderen Zeitraum wählen."_s;
}

QString createdMessage(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" Termin erstellt."_s : u" Termine erstellt."_s);
}

// The active prescription and slots without one use the current selection, since the stored plan
// may be behind it. A prescription id that matches no plan also falls back to the current
// selection.
std::vector<Treatment> treatmentsFor(std::optional<qint64> prescriptionId, std::optional<qint64> activePrescriptionId,
                                     const std::vector<Treatment>& selectedTreatments, const std::vector<FinderPlan>& plans)
{
    if (!prescriptionId || prescriptionId == activePrescriptionId)
        return selectedTreatments;
    const auto plan = std::ranges::find_if(plans, [&](const FinderPlan& p) { return p.prescription.prescription.id == prescriptionId; });
    return plan == plans.end() ? selectedTreatments : plan->selectedTreatments;
}

std::vector<std::vector<qint64>> seriesTreatmentIds(const std::vector<PlannerSlot>& series,
                                                    std::optional<qint64> activePrescriptionId,
                                                    const std::vector<Treatment>& selectedTreatments,
                                                    const std::vector<FinderPlan>& plans)
{
    std::vector<std::vector<qint64>> ids;
    ids.reserve(series.size());
    for (const PlannerSlot& slot : series) {
        // A list is added for each slot even if it stays empty, so index i in the result belongs
        // to slot i of the series. Treatments without an id are left out.
        std::vector<qint64>& own = ids.emplace_back();
        for (const Treatment& treatment : treatmentsFor(slot.prescriptionId(), activePrescriptionId, selectedTreatments, plans)) {
            if (treatment.id)
                own.push_back(*treatment.id);
        }
    }
    return ids;
}

// Sums the price that applies to the insurance type. A treatment without its own professional
// association or self-payer price counts with priceCents, as it does for any other type or none.
qint64 appointmentPriceCents(const std::vector<Treatment>& treatments, const std::optional<QString>& insuranceType)
{
    const std::optional<InsuranceType> type = insuranceTypeFromDbValue(insuranceType);
    qint64 sum = 0;
    for (const Treatment& treatment : treatments) {
        if (type == InsuranceType::professionalAssociation)
            sum += treatment.bgPriceCents.value_or(treatment.priceCents);
        else if (type == InsuranceType::selfPayer)
            sum += treatment.selfPayPriceCents.value_or(treatment.priceCents);
        else
            sum += treatment.priceCents;
    }
    return sum;
}

// Matches stored[i] with series[i], so both must be in the same order; the loop stops at the
// shorter one. The year is read in local time, which matters for appointments around New Year.
qsizetype unprescribedInYear(const std::vector<Appointment>& stored, const std::vector<PlannerSlot>& series, int year)
{
    qsizetype count = 0;
    for (std::size_t i = 0; i < stored.size() && i < series.size(); ++i) {
        if (!series[i].prescription && stored[i].start.toLocal().year() == year)
            ++count;
    }
    return count;
}

// Builds one planned row per slot, in series order, so row i belongs to slot i as
// unprescribedInYear expects.
std::vector<Appointment> seriesRows(const std::vector<PlannerSlot>& series, qint64 patientId, qint64 officeId,
                                    std::optional<qint64> orphanPrescriptionId)
{
    std::vector<Appointment> rows;
    rows.reserve(series.size());
    for (const PlannerSlot& slot : series) {
        // A row cannot be built without a therapist id. The exception leaves before anything is
        // returned, so a caller gets either all rows or none.
        if (!slot.therapist.id)
            throw std::invalid_argument("slot therapist without id");
        Appointment row;
        row.patientId = patientId;
        row.therapistId = *slot.therapist.id;
        row.officeId = officeId;
        // orphanPrescriptionId applies only to slots without a prescription. If there is a
        // prescription but it has no id, the row's prescriptionId stays empty.
        row.prescriptionId = slot.prescription ? slot.prescription->prescription.id : orphanPrescriptionId;
        row.start = slot.range.start;
        row.end = slot.range.end;
        row.status = u"planned"_s;
        // The therapy type of the prescription decides the appointment type; without one it is
        // derived from the therapist's roles.
        const bool typed = slot.prescription && slot.prescription->prescription.therapyType.has_value();
        row.type = dbValue(typed ? appointmentTypeFromValue(slot.prescription->prescription.therapyType)
                                 : appointmentTypeFromTherapistRoles(slot.therapist.roleList()));
        rows.push_back(std::move(row));
    }
    return rows;
}
