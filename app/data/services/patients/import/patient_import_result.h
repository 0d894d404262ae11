#pragma once

// The outcome of an import: patients stored, and rows skipped (rows without a name plus patients that
// existed already).
struct PatientImportResult {
    int imported = 0;
    int skipped = 0;

    bool operator==(const PatientImportResult&) const = default;
};
