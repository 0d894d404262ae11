#pragma once

// All appointments of the practice with their details, read once from the local tables through the
// generic entity service. A stand-in until the appointment data service exists: it builds the aggregates
// with the same combination that service uses, so switching to it changes no result.

#include <functional>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/appointment_with_details.h"

class AppointmentTreatmentDao;
class UniversalEntityService;

using AppointmentsWithDetailsSource = std::function<QCoro::Task<std::vector<AppointmentWithDetails>>()>;

// Reads the appointments, therapists, patients, treatments, complaints, rooms and the practice (soft-deleted
// rows left out) and the appointment-treatment links, then combines them.
AppointmentsWithDetailsSource localAppointmentsWithDetailsSource(std::shared_ptr<UniversalEntityService> entities,
                                                                std::shared_ptr<AppointmentTreatmentDao> links);
