#pragma once

// What the printed appointment list of a prescription shows: its lines and the header's data.

#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/office.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

struct PrescriptionAppointmentRow {
    DateTime start;
    QString dateTime;
    QString therapist;
    QString treatments;
    QString status;
    bool cancelled = false;

    bool operator==(const PrescriptionAppointmentRow&) const = default;
};

struct PrescriptionAppointmentsPdfData {
    Office office;
    // Already embeddable (pdfSafeImageBytes).
    std::optional<QByteArray> logoBytes;
    QString patientName;
    QString patientStreet;
    QString patientCity;
    std::optional<DateTime> prescriptionDate;
    std::optional<QString> doctor;
    std::optional<QString> diagnosis;
    // The appointments belong to no prescription.
    bool orphan = false;
    // The main list's length; the additional appointments do not count.
    int appointmentCount = 0;
    // How many treatments the prescription allows; 0 for none.
    int prescribedTotal = 0;
    QList<PrescriptionAppointmentRow> rows;
    DateTime generatedAt;
};

// Both lists as one, by start: date and time, the therapist's name, the trimmed treatment names ("-" for
// none), the status label (as of `clock`) and whether it was cancelled.
QList<PrescriptionAppointmentRow> buildPrescriptionAppointmentRows(const std::vector<AppointmentWithDetails>& appointments,
                                                                   const std::vector<AppointmentWithDetails>& additional,
                                                                   const Clock& clock = Clock::system());
