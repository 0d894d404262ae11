#pragma once

// "Notizen": the notes written on the prescription's appointments, one card per appointment by start.

#include <vector>

#include <QWidget>

#include "app/data/entities/appointment_with_details.h"

class PrescriptionNotesTab final : public QWidget {
    Q_OBJECT
public:
    explicit PrescriptionNotesTab(const std::vector<AppointmentWithDetails>& active, QWidget* parent = nullptr);

    // The appointments whose note is not blank, by start.
    static std::vector<AppointmentWithDetails> notedAppointments(const std::vector<AppointmentWithDetails>& active);
    // "Mo., 02.03. 09:30".
    static QString noteTitle(const DateTime& start);
    QStringList titles() const { return titles_; }

private:
    QStringList titles_;
};
