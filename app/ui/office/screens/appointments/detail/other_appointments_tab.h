#pragma once

// The appointments without a prescription of the same patient ("Weitere Termine"): by start, deleted ones
// left out, cancelled ones struck through. A tap on the open appointment goes to its overview, one on
// another opens that appointment; nothing reacts for a deleted patient.

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "platform/time/clock.h"

class AppointmentRowsView;

class OtherAppointmentsTab final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> showOverview;
        std::function<void(const AppointmentWithDetails& entry)> openAppointment;
    };

    OtherAppointmentsTab(const AppointmentWithDetails& shown, const PrescriptionWithDetails& prescription,
                         Callbacks callbacks, const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    // The page of another appointment: that appointment with the shown one's therapist, patient,
    // treatments and unsigned-documents flag, every other flag off.
    static AppointmentWithDetails aggregateFor(const Appointment& other, const AppointmentWithDetails& shown);

    AppointmentRowsView* rows() const { return rows_; }
    bool isEmpty() const { return rows_ == nullptr; }

private:
    AppointmentRowsView* rows_ = nullptr;
};
