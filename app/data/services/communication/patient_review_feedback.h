#pragma once

// What patients answered to the satisfaction question of invoice e-mails (backend table
// "patient_review_feedback", read straight from the backend: it is not mirrored). The query has no
// practice filter of its own; both backends keep practices apart by their row rules.

#include <memory>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/values/date_time.h"

class BackendClient;

struct PatientReviewFeedbackEntry {
    qint64 id = 0;
    DateTime createdAt; // local
    QString message;    // empty when the column is null
    bool operator==(const PatientReviewFeedbackEntry&) const = default;
};

// The newest 100 rows not deleted, newest first, decrypted. Fails with the backend's or the decryption's error.
QCoro::Task<std::vector<PatientReviewFeedbackEntry>> loadPatientReviewFeedback(std::shared_ptr<BackendClient> client);
// Soft-deletes the row with this id. Fails with the backend's error.
QCoro::Task<void> dismissPatientReviewFeedback(std::shared_ptr<BackendClient> client, qint64 id);
