#pragma once

// The reports of a prescription's appointments: first the appointments that took place without one (a
// tap opens them), then a card per written report with its time. Embedded in an appointment page the open
// appointment is marked, and with no report at all the page's own report can be written from here;
// elsewhere the empty tab offers to open the appointment where the next report is due.

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "platform/time/clock.h"

class PrescriptionReportsTab final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const AppointmentWithDetails& entry)> openAppointment;
        // Only in an appointment page: "Bericht für diesen Termin erstellen".
        std::function<void()> writeReport;
        // What each report is about, as the patient record labels it (reportContextLabelFor); none: no label.
        std::function<QString(const AppointmentWithDetails& entry)> contextLabel;
    };

    PrescriptionReportsTab(std::vector<AppointmentWithDetails> appointments, std::optional<qint64> currentAppointmentId,
                           Callbacks callbacks, const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    // The appointment the empty tab opens: of the live, not cancelled appointments by start the last that
    // has ended, else the first; none without any.
    static std::optional<AppointmentWithDetails> appointmentToOpen(const std::vector<AppointmentWithDetails>& appointments,
                                                                   const Clock& clock = Clock::system());

    int missingCount() const { return missing_; }
    int reportCount() const { return reports_; }

private:
    int missing_ = 0;
    int reports_ = 0;
};
