#pragma once

// The planner's rules that need no services: plan values, their defaults and order, the durations, the
// calendar hours, the slots placed alone, the occupancy check over loaded rows and the rows of a series.

#include <map>
#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_duration_preset.h"
#include "app/data/entities/appointment_frequency.h"
#include "app/data/entities/appointments_amount.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/entities/treatment.h"
#include "app/data/services/appointmentfinder/calendar_entry.h"
#include "app/data/services/appointmentfinder/confirmed_slot.h"
#include "app/data/services/appointmentfinder/finder_pairing_utils.h"

// A slot the user accepted in the planner: when, who treats, and the prescription it will belong to.
struct PlannerSlot {
    DateTimeRange range;
    Therapist therapist;
    std::optional<PrescriptionWithDetails> prescription;

    std::optional<qint64> prescriptionId() const;
    // The finder's view of the slot (ids only).
    ConfirmedSlot toConfirmedSlot() const;
    bool operator==(const PlannerSlot& other) const;
};

// One open prescription's choices; the active plan's live in the planner state instead.
struct FinderPlan {
    PrescriptionWithDetails prescription;
    std::vector<Therapist> selectedTherapists;
    std::optional<AppointmentFrequency> selectedFrequency;
    std::optional<AppointmentsAmount> selectedAmount;
    std::optional<int> selectedDuration;
    std::vector<Treatment> selectedTreatments;

    bool operator==(const FinderPlan& other) const;
};

// A plan as the planner calendar lays out its columns.
struct FinderColumnPlan {
    std::optional<qint64> prescriptionId;
    Therapist therapist;
    std::vector<Therapist> otherTherapists;
    int durationMinutes = 60;

    bool operator==(const FinderColumnPlan& other) const;
};

// Entities compare by their stored fields.
bool sameTherapists(const std::vector<Therapist>& a, const std::vector<Therapist>& b);
bool sameTreatments(const std::vector<Treatment>& a, const std::vector<Treatment>& b);
bool samePrescription(const PrescriptionWithDetails& a, const PrescriptionWithDetails& b);

// Fixed presets give their minutes; from treatments: the sum rounded up to whole slots, the slot length
// when the sum is not positive.
int resolvePresetDuration(AppointmentDurationPreset preset, const std::vector<Treatment>& treatments, int slotLength);

// The appointments still open on the prescription (its number minus those not cancelled) as an amount.
std::optional<AppointmentsAmount> remainingAmount(const PrescriptionWithDetails& prescription);

// The name a frequency is remembered under ("weeklyTwice"), and back; an unknown or missing name gives
// `weeklyOnce`.
QString frequencyName(AppointmentFrequency frequency);
AppointmentFrequency frequencyFromName(const std::optional<QString>& name);
// The preference key of a patient's remembered frequency.
QString frequencyPreferenceKey(qint64 patientId);

// Prescriptions ordered by their place in `planOrder` (unlisted ones last), stable; unchanged while the
// order is empty or fewer than two are given.
std::vector<PrescriptionWithDetails> applyChosenOrder(std::vector<PrescriptionWithDetails> prescriptions,
                                                      const QList<qint64>& planOrder);

struct DefaultPlanInputs {
    std::vector<Therapist> wizardTherapists;   // chosen for this prescription before the planner opened
    std::optional<Patient> patient;
    std::vector<Therapist> allTherapists;       // every therapist of the practice
    std::optional<AppointmentFrequency> frequency;
    AppointmentDurationPreset preset = AppointmentDurationPreset::basedOnTreatments;
    int slotLength = 60;
};
// The wizard's therapists, else the patient's own fitting therapist, else the first active one the patient
// accepts that fits; the amount left, the preset duration and the prescription's treatments.
FinderPlan defaultPlanFor(const PrescriptionWithDetails& prescription, const DefaultPlanInputs& inputs);

// Open prescriptions oldest first -> the first of each therapy type.
std::vector<PrescriptionWithDetails> firstPerTherapyType(const std::vector<PrescriptionWithDetails>& open);
// The open prescriptions other than the plan's with its therapy type.
std::vector<PrescriptionWithDetails> alternativePrescriptions(const std::vector<PrescriptionWithDetails>& open,
                                                              const PrescriptionWithDetails& planPrescription);

// Active therapists the patient accepts by gender, narrowed to the type.
std::vector<Therapist> selectableTherapists(const std::vector<Therapist>& all, const std::optional<Patient>& patient,
                                            std::optional<AppointmentType> type);

// One column plan per plan (the active one with the live choices); empty with fewer than two plans or when
// a plan has no therapist.
std::vector<FinderColumnPlan> columnPlans(const std::vector<FinderPlan>& plans, std::optional<qint64> activePrescriptionId,
                                          const std::vector<Therapist>& activeTherapists,
                                          std::optional<int> activeDuration);

struct OwnPairsAndForeign {
    std::vector<ConfirmedSlot> ownPairs;
    QList<DateTimeRange> foreignRanges;
};
// With one plan every confirmed slot is the plan's own; with more, only those of the prescription, the
// others' ranges are foreign.
OwnPairsAndForeign ownPairsAndForeignRanges(const std::vector<PlannerSlot>& confirmed, std::size_t planCount,
                                            std::optional<qint64> prescriptionId);

// How a plan's series is searched: its number, the appointments per week and the weeks between them. A
// single appointment needs no rhythm.
struct SearchCadence {
    std::optional<int> amount;
    std::optional<int> timesPerWeek;
    int weekInterval = 1;
    bool operator==(const SearchCadence&) const = default;
};
SearchCadence searchCadence(std::optional<AppointmentsAmount> amount, std::optional<AppointmentFrequency> frequency);

// What the finder answered for one therapist of a plan.
struct TherapistFinderAnswer {
    qint64 therapistId = 0;
    std::vector<CalendarEntry> entries;
};
// A plan's search result over all its therapists.
struct PlanFinderResult {
    TherapistRanges blocked;
    TherapistRanges available; // after the priority cut
    std::vector<CalendarEntry> entries;
    QList<DateTimeRange> suggested;
};
// Merges the answers (the first is the main therapist's): blocked and free time per therapist, the free
// time cut by priority, the calendar entries tagged with therapist and prescription, and the main
// therapist's suggestions.
PlanFinderResult mergeFinderAnswers(const std::vector<TherapistFinderAnswer>& answers, std::optional<qint64> prescriptionId);

// The entry cut to the calendar hours of its start day; none when nothing of it is left.
std::optional<CalendarEntry> clipToCalendarHours(const CalendarEntry& entry, int openingHour, int closingHour);

// clipToCalendarHours for many entries: one search clips thousands of them over a few dozen days, so each
// day's bounds are worked out once.
class CalendarHoursClip {
public:
    CalendarHoursClip(int openingHour, int closingHour) : opening_(openingHour), closing_(closingHour) {}
    std::optional<CalendarEntry> operator()(const CalendarEntry& entry);

private:
    struct Day {
        qint64 nextMidnight = 0;
        DateTime open;
        DateTime close;
    };
    const Day& dayOf(const DateTime& start);

    int opening_;
    int closing_;
    std::map<qint64, Day> days_; // by the day's local midnight
};

struct StandaloneRequest {
    TherapistRanges available;
    int durationMinutes = 60;
    int remaining = 0;
    QList<DateTimeRange> occupied;
    QList<DateTimeRange> suggested;
    std::vector<Therapist> therapists;
};
// Slots for a plan placed on its own suggestions, or near them on the same day in 15-minute steps, never
// over a taken range; the first therapist with room wins.
QList<SuggestionPair> standalonePairs(const StandaloneRequest& request);

struct CalendarHours {
    int opening = 7;
    int closing = 18;
    bool operator==(const CalendarHours&) const = default;
};
// Opening and closing hours of the candidates' weekly hours (and shifts in roster mode); none without rows
// or when the closing hour would not come after the opening one.
std::optional<CalendarHours> workingHoursSpan(const std::vector<TherapistWithDetails>& candidates, SchedulingMode mode);
// The hours widened to the patient's appointments.
CalendarHours widenedHours(CalendarHours hours, const std::vector<Appointment>& appointments);
// Weekend days are shown: the practice shows them and a considered therapist works on one.
bool showsWeekends(bool officeShowsWeekends, const std::vector<TherapistWithDetails>& considered, SchedulingMode mode);

// Ranges that only touch do not overlap.
bool overlaps(const DateTime& startA, const DateTime& endA, const DateTime& startB, const DateTime& endB);
// The slots that take part in the occupancy check (therapist with id, not a sport therapist).
bool takesPartInOccupancy(const PlannerSlot& slot);
// The window to load a therapist's rows for: a day around its slots; none when none of them takes part.
std::optional<DateTimeRange> occupancyWindow(const std::vector<PlannerSlot>& series, qint64 therapistId);
// The first slot that collides with a loaded row of its therapist or an earlier slot of the same one.
std::optional<PlannerSlot> findOccupiedSlot(const std::vector<PlannerSlot>& series,
                                            const std::map<qint64, std::vector<Appointment>>& loaded);
// "🚫 12.03.2025, 09:30–10:00 ist bei Anna Berg schon belegt. …"
QString occupiedSlotMessage(const PlannerSlot& slot);
// "3 Termine erstellt.", "1 Termin erstellt."
QString createdMessage(qsizetype count);

// The treatments to link: the active prescription's (or a slot without one) take the live choice, another
// plan's its own.
std::vector<Treatment> treatmentsFor(std::optional<qint64> prescriptionId, std::optional<qint64> activePrescriptionId,
                                     const std::vector<Treatment>& selectedTreatments, const std::vector<FinderPlan>& plans);

// Per slot, in order, the ids of the treatments to link to its appointment.
std::vector<std::vector<qint64>> seriesTreatmentIds(const std::vector<PlannerSlot>& series,
                                                    std::optional<qint64> activePrescriptionId,
                                                    const std::vector<Treatment>& selectedTreatments,
                                                    const std::vector<FinderPlan>& plans);
// The price of one appointment of these treatments for the patient's insurance: accident insurance and
// self-payers pay their own price where one is set.
qint64 appointmentPriceCents(const std::vector<Treatment>& treatments, const std::optional<QString>& insuranceType);
// The stored rows booked without a prescription whose start lies in `year` (rows and slots in one order).
qsizetype unprescribedInYear(const std::vector<Appointment>& stored, const std::vector<PlannerSlot>& series, int year);

// One planned row per slot; slots without prescription go on the orphan prescription. Throws
// std::invalid_argument for a therapist without id.
std::vector<Appointment> seriesRows(const std::vector<PlannerSlot>& series, qint64 patientId, qint64 officeId,
                                    std::optional<qint64> orphanPrescriptionId);
