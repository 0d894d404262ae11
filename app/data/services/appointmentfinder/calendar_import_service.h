#pragma once

// Brings the future appointments of a practice's former calendar in from an iCalendar file: each future
// event is matched to a patient by the patient's name in its summary, and the matched events are stored as
// planned appointments of one therapist, each patient's under one placeholder ("orphan") prescription.
//
// Decided, so that no appointment lands silently at the wrong patient and an import can be repeated:
// a last name (and a first name, for the score) counts only as whole words of the summary, and two
// different patients with the same best score leave the event unmatched. The import skips matches stored
// before (same patient, therapist and start), reuses a patient's existing orphan prescription, leaves out
// matches that overlap an earlier match or a booked appointment of the therapist, and tells the caller how
// many were stored also when a batch fails.

#include <exception>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/entities/patient.h"
#include "app/data/services/appointmentfinder/ics_parser.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class UniversalEntityService;

struct MatchedAppointment {
    qint64 patientId = 0;
    QString patientName; // "first last", trimmed
    DateTime start;
    DateTime end;

    friend bool operator==(const MatchedAppointment&, const MatchedAppointment&) = default;
};

struct CalendarMatchResult {
    QList<MatchedAppointment> matched; // in file order
    int unmatchedCount = 0;            // future events without a patient
};

struct CalendarImportResult {
    int storedCount = 0;        // appointments this run stored (also when it failed on the way)
    int prescriptionCount = 0;  // patients whose appointments were written
    int alreadyStoredCount = 0; // matches stored by an earlier run, not written again
    int skippedCount = 0;       // matches left out because they overlap another appointment
    std::exception_ptr error;   // what ended the run early; null when it went through

    bool succeeded() const { return !error; }
};

class CalendarImportService {
public:
    static constexpr int kBatchSize = 100;
    static constexpr int kDefaultMinutes = 15;

    CalendarImportService(std::shared_ptr<UniversalEntityService> entities, const Clock& clock = Clock::system());

    // The file's text: UTF-8 (a leading byte order mark skipped), or Latin-1 when it is no valid UTF-8.
    static QString decodeBytes(const QByteArray& bytes);
    CalendarMatchResult matchFromBytes(const QByteArray& bytes, const std::vector<Patient>& patients) const;
    // Events from today on, matched in order; earlier events count neither as matched nor as unmatched. An
    // event without a usable end lasts 15 minutes.
    CalendarMatchResult matchEvents(const QList<IcsEvent>& events, const std::vector<Patient>& patients) const;
    // Stores the matches as planned appointments of `therapistId` in batches of 100, then reloads the
    // prescriptions and appointments. Never throws: a failure is in the result's `error`.
    QCoro::Task<CalendarImportResult> importAppointments(QList<MatchedAppointment> matches, qint64 officeId,
                                                         qint64 therapistId);

private:
    std::shared_ptr<UniversalEntityService> entities_;
    const Clock& clock_;
};
