#pragma once

// Patients together with what lists and headers show beside them (their therapist and next planned
// appointment), and the patient record's special writes: the location of a postal code, the avatar photo
// and the merge of a duplicate. Plain field edits go through the generic entity service. No operation
// throws to its caller: failures are logged and end in an empty result or false.

#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/patient_with_details.h"
#include "platform/reactive/stream.h"

class PatientService {
public:
    virtual ~PatientService() = default;

    // Every patient of the practice with details, patients with a next appointment first (by its start),
    // then by last name in lower case. One shared stream: a late listener first gets the latest list.
    virtual Stream<std::vector<PatientWithDetails>> observePatientsWithDetails() = 0;
    // One patient with details; empty while the patient does not exist or is deleted. A new stream per call.
    virtual Stream<std::optional<PatientWithDetails>> observePatientWithDetailsById(qint64 patientId) = 0;
    // The location text the backend knows for the postal code, or empty.
    virtual QCoro::Task<std::optional<QString>> geocodeZip(QString zip) = 0;
    // Stores the photo and sets it as the patient's picture; its public address, or empty on failure. The
    // previous photo's file stays.
    virtual QCoro::Task<std::optional<QString>> uploadAvatar(QByteArray bytes, qint64 patientId) = 0;
    // Clears the patient's picture (the file stays); true when the row was updated.
    virtual QCoro::Task<bool> removeAvatar(qint64 patientId) = 0;
    // Merges the source patient into the target in the backend, then reloads the tables the merge touched;
    // true when the backend merged them.
    virtual QCoro::Task<bool> mergePatient(qint64 sourceId, qint64 targetId) = 0;
};
