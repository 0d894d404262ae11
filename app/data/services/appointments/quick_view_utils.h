#pragma once

// The order in which the calendar's quick view steps through a day's appointments, and the appointment it
// lands on when it changes the day.

#include <vector>

#include <QList>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/prescription_with_details.h"

// The position of the tile's therapist in the column order; a therapist without column counts as the
// order's length (after every listed column).
int quickViewColumn(const AppointmentWithDetails& tile, const QList<qint64>& columnOrder);

// The tiles that are no blocker, not deleted and have a prescription, by start, then by column.
std::vector<AppointmentWithDetails> orderedQuickViewTiles(const std::vector<AppointmentWithDetails>& tiles,
                                                          const QList<qint64>& columnOrder);

// The index of the tile whose start (as minute of the day) is nearest to `targetMinuteOfDay`; on a tie
// the earlier one in the list. -1 for an empty list.
int nearestQuickViewTile(const std::vector<AppointmentWithDetails>& tiles, int targetMinuteOfDay);

// A row of the quick view's list: `appointment` with the therapist of `therapists` whose id it names (else
// the shown appointment's therapist) and the patient and context of the shown appointment.
AppointmentWithDetails quickViewWithDetails(const Appointment& appointment, const AppointmentWithDetails& shown,
                                            const QList<Therapist>& therapists);

// The prescription's appointments that are not deleted, by start.
std::vector<Appointment> quickViewSortedAppointments(const PrescriptionWithDetails& prescription);

// "Rezept vom 01.03.2025 · Physiotherapie · 9 von 10 Terminen": the date only when there is one, the count
// only when the prescription names a number above 0; it counts the listed appointments not cancelled.
QString quickViewSummaryLine(const PrescriptionWithDetails& prescription);
