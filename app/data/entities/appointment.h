#pragma once

#include <optional>

#include <QString>

#include "app/data/entities/appointment_status.h"
#include "app/data/entities/appointment_type.h"
#include "app/data/entities/clearable.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/date_time_range.h"
#include "platform/values/row.h"

// One booked time of one therapist (backend table "appointment"): a treatment of a patient, or a blocker
// that reserves the time without a patient. Status and type are held as the stored texts; see
// appointment_status.h and appointment_type.h.
struct Appointment {
    std::optional<qint64> id;
    qint64 officeId = 0;
    qint64 patientId = 0; // 0 on blockers
    qint64 therapistId = 0;
    std::optional<qint64> prescriptionId;
    std::optional<qint64> roomId;
    DateTime start = DateTime::fromMicrosecondsSinceEpoch(0);
    DateTime end = DateTime::fromMicrosecondsSinceEpoch(0);
    QString status = QStringLiteral("planned");
    QString type = QStringLiteral("physiotherapie");
    std::optional<QString> statusReason;
    std::optional<QString> note;
    std::optional<QString> report;
    std::optional<DateTime> reportUpdatedAt;
    std::optional<DateTime> createdAt;
    bool nonBillable = false;
    bool homeVisit = false;
    bool blocker = false;
    bool deleted = false;

    // In field order. The room, the prescription, the reason and the note are clearable; the rest keep
    // on null.
    struct Changes {
        std::optional<qint64> therapistId;
        Clearable<qint64> prescriptionId;
        Clearable<qint64> roomId;
        std::optional<DateTime> start;
        std::optional<DateTime> end;
        std::optional<QString> status;
        std::optional<QString> type;
        Clearable<QString> statusReason;
        Clearable<QString> note;
        std::optional<bool> nonBillable;
        std::optional<bool> homeVisit;
        std::optional<bool> deleted;
    };

    // Decrypts the reason, note and report first. A row without office, therapist, start or end (or
    // without a patient, unless it is a blocker) does not fail: it reads as deleted, with 0 ids and epoch
    // times in place of the missing values. Throws RowReadError only for a value of the wrong kind or a time
    // that is no ISO-8601 text; FormatError for an undecryptable value.
    static Appointment fromJson(const Row& row);
    // Keys in field order, "id" included; a blocker sends "patient_id" null, and "created_at" is left out
    // while unset. Encrypted.
    Row toJson() const;
    Appointment copyWith(const Changes& changes) const;

    // `planned` for a status text that names no status.
    AppointmentStatus appointmentStatus() const;
    AppointmentType appointmentType() const;
    // Cancelled by the practice, by the patient or late.
    bool wasCanceled() const;
    // Cancelled late, or the patient did not come.
    bool incursNoShowFee() const;
    // Took place, cancelled late, or the patient did not come.
    bool hasRecordedOutcome() const;
    // Still planned although its end has passed.
    bool isPastPlanned(const Clock& clock = Clock::system()) const;
    // Planned and now within [start, end).
    bool isRunningNow(const Clock& clock = Clock::system()) const;
    // "Status fehlt" when past planned, "Findet gerade statt" while running, else the status label.
    QString displayStatusLabel(const Clock& clock = Clock::system()) const;
    // Created less than 90 whole minutes ago (or in the future).
    bool isRecentlyCreated(const Clock& clock = Clock::system()) const;
    DateTimeRange asDateTimeRange() const;
};
