#pragma once

#include <vector>

#include "app/data/entities/patient.h"

// The patients built from a table (not stored yet, no ids) and the number of rows that gave none.
struct PatientImportBuildResult {
    std::vector<Patient> patients;
    int skipped = 0;
};
