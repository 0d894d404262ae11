/*
 * Prints the import's optional field, name, address and result through GoogleTest's PrintTo hook,
 * which it finds by argument type, so a failed comparison shows field names, texts and counts.
 */
#pragma once

// Readable failure output for the import's value types.
#include <optional>
#include <ostream>

#include "app/data/services/patients/import/patient_import_field.h"
#include "app/data/services/patients/import/patient_import_service.h"

inline void PrintTo(const std::optional<PatientImportField>& field, std::ostream* out)
{
    *out << (field ? patientImportFieldName(*field).toStdString() : "none");
}

inline void PrintTo(const PatientImportService::Name& name, std::ostream* out)
{
    *out << "(first \"" << name.firstName.toStdString() << "\", last \"" << name.lastName.toStdString() << "\")";
}

// Quotes stand around present values only, so an empty street prints as "" and a missing one as
// none.
inline void PrintTo(const PatientImportService::StreetAndNumber& address, std::ostream* out)
{
    *out << "(street " << (address.street ? '"' + address.street->toStdString() + '"' : "none") << ", number "
         << (address.houseNumber ? '"' + address.houseNumber->toStdString() + '"' : "none") << ")";
}

inline void PrintTo(const PatientImportResult& result, std::ostream* out)
{
    *out << "(imported " << result.imported << ", skipped " << result.skipped << ")";
}
