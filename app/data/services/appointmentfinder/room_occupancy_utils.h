#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/appointment.h"
#include "platform/values/date_time.h"

// Room id -> "Belegt 09:00–09:45 · Anna Berg" for the rooms an occupying appointment overlaps in [start, end);
// the appointment being edited does not count, a later appointment in the same room replaces an earlier
// one's hint, and the name is left out for a therapist not in `therapistNames`.
std::map<qint64, QString> occupiedRoomHintsFor(const std::vector<Appointment>& appointments,
                                               std::optional<qint64> editingAppointmentId, const DateTime& start,
                                               const DateTime& end, const std::map<qint64, QString>& therapistNames);
