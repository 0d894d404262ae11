#pragma once

// A planned series written all-or-nothing: the backend's create_appointment_series stores every
// appointment and its treatment links in one transaction, or nothing; the stored rows are mirrored locally
// at once as this device's own writes.

#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/appointment.h"

class BackendClient;
class UniversalEntityService;

// The stored appointments in the order of `appointments`; `treatmentIds` holds per appointment the ids of
// its treatments. Throws the backend's error (an overlap names "Overlapping"); then nothing is stored.
QCoro::Task<std::vector<Appointment>> createAppointmentSeries(BackendClient& client, UniversalEntityService& entities,
                                                              std::vector<Appointment> appointments,
                                                              std::vector<std::vector<qint64>> treatmentIds);
