#pragma once

// The order in which the calendar's quick view steps through a day's appointments, and the appointment it
// lands on when it changes the day.

#include <vector>

#include <QList>

#include "app/data/entities/appointment_with_details.h"

// The position of the tile's therapist in the column order; a therapist without column counts as the
// order's length (after every listed column).
int quickViewColumn(const AppointmentWithDetails& tile, const QList<qint64>& columnOrder);

// The tiles that are no blocker, not deleted and have a prescription, by start, then by column.
std::vector<AppointmentWithDetails> orderedQuickViewTiles(const std::vector<AppointmentWithDetails>& tiles,
                                                          const QList<qint64>& columnOrder);

// The index of the tile whose start (as minute of the day) is nearest to `targetMinuteOfDay`; on a tie
// the earlier one in the list. -1 for an empty list.
int nearestQuickViewTile(const std::vector<AppointmentWithDetails>& tiles, int targetMinuteOfDay);
