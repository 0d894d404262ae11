#pragma once

// Partner slots for paired plans: for every appointment of one plan a slot of the same length, right after
// or before it, with another plan's therapist, so that the patient comes once for both.

#include <vector>

#include <QList>

#include "app/data/entities/therapist.h"
#include "app/data/services/appointmentfinder/finder_priority_utils.h"

struct SuggestionPair {
    DateTimeRange slot;
    Therapist therapist;
};

struct PairingRequest {
    TherapistRanges availability;          // the plan's availability after the priority cut
    QList<DateTime> confirmedStarts;       // the plan's confirmed slots; only their days count
    int slotMinutes = 0;
    int needed = 0;                        // pairs still needed
    QList<DateTimeRange> occupied;         // taken already
    std::vector<Therapist> candidates;     // the plan's therapists in priority order
    QList<DateTimeRange> ownSuggestions;   // the plan's own suggested slots
    QList<DateTimeRange> anchors;          // the other plan's suggestions, then its own pairs
};

// Next to the anchors first (after, then before), then on the plan's own suggestions, then anywhere in the
// availability in 15-minute steps; never over an occupied range, at most one pair per day. Sorted by start.
QList<SuggestionPair> pairSuggestions(const PairingRequest& request);
