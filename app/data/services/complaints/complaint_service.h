#pragma once

// The only writer of a patient's complaints (backend table "pain_areas"): each call writes the backend
// first and then mirrors what it answered into the local table, so the local list is current as soon as
// the call returns. Failures are logged and end in none or an empty list, never in an exception.

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/data/entities/complaint.h"
#include "platform/reactive/stream.h"
#include "platform/values/row.h"

class ComplaintService {
public:
    virtual ~ComplaintService() = default;

    // A new live, not completed complaint; `drawing` is the body-map drawing map. The stored row, or none
    // on any error (then nothing is stored locally).
    virtual QCoro::Task<std::optional<Complaint>> create(qint64 officeId, qint64 patientId, QString description,
                                                         QString complaintDuration, qint64 painLevel,
                                                         QStringList painCharacter, Row drawing,
                                                         bool operated = false) = 0;
    // The patient's live complaints from the backend, newest first, also stored locally; empty on error.
    virtual QCoro::Task<std::vector<Complaint>> loadForPatient(qint64 patientId) = 0;
    // The patient's local complaints that are not deleted, newest first, live.
    virtual Stream<std::vector<Complaint>> observeForPatient(qint64 patientId) = 0;
    // Completes or reopens the complaint; true when the row was changed.
    virtual QCoro::Task<bool> markCompleted(qint64 id, bool completed) = 0;
    // Marks the complaint deleted (rows are never removed); true when the row was changed.
    virtual QCoro::Task<bool> softDelete(qint64 id) = 0;
};
