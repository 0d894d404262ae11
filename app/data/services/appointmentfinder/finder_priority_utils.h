#pragma once

// Which therapist takes a slot when a plan is made for several therapists ranked by the user: a
// higher-ranked therapist's time is never offered for a lower-ranked one.

#include <map>
#include <optional>
#include <vector>

#include <QList>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/therapist.h"
#include "platform/values/date_time_range.h"

// Therapist id -> ranges (bookable, or blocked).
using TherapistRanges = std::map<qint64, QList<DateTimeRange>>;

// Each therapist of `priority` keeps only the time no higher-ranked one has; one entry per ranked id.
TherapistRanges cutAvailabilityByPriority(const QList<qint64>& priority, const TherapistRanges& availability);
// `base` with `remove` cut out (an overlapped range keeps its parts before and after).
QList<DateTimeRange> subtractRanges(const QList<DateTimeRange>& base, const QList<DateTimeRange>& remove);
// The range starts no later and ends no earlier than the slot.
bool rangeCovers(const DateTimeRange& range, const DateTimeRange& slot);

// The first candidate whose availability covers the slot, else the first not blocked at it, else the first;
// none without candidates. Candidates without id are passed over in the first two rounds.
std::optional<Therapist> resolveTherapistForSlot(const DateTimeRange& slot, const std::vector<Therapist>& candidates,
                                                 const TherapistRanges& availability, const TherapistRanges& blocked);
// One of the therapist's blocked ranges overlaps the slot; false for a therapist without id.
bool isTherapistBlockedForSlot(const DateTimeRange& slot, const Therapist& therapist, const TherapistRanges& blocked);
// The column's therapist when free at the slot; otherwise the resolved one if that one is free; else none
// (the drop is refused).
std::optional<Therapist> therapistForDroppedSlot(const DateTimeRange& slot, const Therapist& columnTherapist,
                                                 const std::vector<Therapist>& candidates,
                                                 const TherapistRanges& availability, const TherapistRanges& blocked);

// The therapist's roles fit the type (physiotherapist, sport therapist, Heilpraktiker).
bool therapistMatchesType(const Therapist& therapist, AppointmentType type);
// The therapists that fit the type, in order; all of them without a type.
std::vector<Therapist> therapistsForPrescriptionType(const std::vector<Therapist>& therapists,
                                                     std::optional<AppointmentType> type);
