#pragma once

// The backend's own guard against double bookings, so that two devices booking the same slot at once cannot
// both succeed: an appointment that occupies its time (not deleted, status "planned" or "requested", no
// status counting as "planned") may not overlap another such appointment of the same patient, with any
// therapist, nor one of the same therapist unless that therapist is a sport therapist (who may be booked in
// parallel). Touching spans do not overlap.

#include <QSet>
#include <QString>

#include "platform/values/row.h"

class SqliteDatabase;

// The columns whose change can make an existing appointment collide.
const QSet<QString>& appointmentSlotColumns();

// Checks `appointment` (the full row as written, inside the writer's transaction) against the others of its
// practice. Throws BackendError "23P01" whose text contains "Overlapping" ("... for patient" in the patient
// case), so the writer's transaction rolls back and nothing is written.
void refuseOverlappingAppointment(SqliteDatabase& database, const Row& appointment);

// The indices the check reads through; part of the backend's schema.
void createAppointmentOverlapIndices(SqliteDatabase& database);
