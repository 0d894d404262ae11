#pragma once

// When a patient's postal code has to be turned into a location, and fetching it through the patient
// service. Used when a patient is saved, when proposed changes are applied and when fields are copied from
// a prescription to the patient.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/patient.h"
#include "platform/values/row.h"

class PatientService;

// The new postal code (trimmed) is exactly five digits, and the patient is new, had another postal code
// or has no location yet.
bool needsZipGeocoding(const std::optional<Patient>& existing, const std::optional<QString>& newZip);

// The location for the new postal code when it needs one and a patient service is given; else empty.
QCoro::Task<std::optional<QString>> geocodedLocationFor(std::optional<Patient> existing, std::optional<QString> newZip,
                                                        std::shared_ptr<PatientService> patients);

// `fields` (patient columns to new values) with "location" set when they hold a "zip" that needs a
// location and one was found; otherwise unchanged (an existing "location" stays).
QCoro::Task<Row> addGeocodedLocationToFields(Row fields, std::optional<Patient> existing,
                                             std::shared_ptr<PatientService> patients);
