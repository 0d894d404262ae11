#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A patient list read from a file: the header texts of its first non-blank row (trimmed, without trailing
// empty ones; 1 to 100) and the data rows, each with exactly one trimmed cell per header.
struct PatientImportTable {
    QString fileName;
    QStringList headers;
    QList<QStringList> rows;

    bool operator==(const PatientImportTable&) const = default;
};
