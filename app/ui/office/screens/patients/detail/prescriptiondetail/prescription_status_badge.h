#pragma once

#include <QWidget>

#include "app/data/services/prescriptions/prescription_status.h"
#include "platform/time/scheduler.h"

class StatusPill;

// A prescription's lifecycle status as a filled status pill with its explaining tooltip.
// `hasUnplannedAppointments`: the prescription asks for more appointments than it has non-cancelled ones;
// the tooltip of the active prescription then says that new appointments go to it.
class PrescriptionStatusBadge final : public QWidget {
    Q_OBJECT
public:
    PrescriptionStatusBadge(PrescriptionStatus status, bool hasUnplannedAppointments,
                            Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    PrescriptionStatus status() const { return status_; }
    StatusPill* pill() const { return pill_; }

private:
    PrescriptionStatus status_;
    StatusPill* pill_;
};
