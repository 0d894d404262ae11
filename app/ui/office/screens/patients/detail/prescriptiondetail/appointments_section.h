#pragma once

// The first card of a prescription: its appointments by start with what is still missing (appointments
// not yet planned, statuses, reports) counted in the header's badge, and the button that plans the
// missing ones. Embedded in an appointment page, the open appointment is marked.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/prescription.h"
#include "platform/time/clock.h"

class AppointmentRowsView;

struct AppointmentsSectionCounts {
    int notPlanned = 0;
    int withoutStatus = 0;
    int withoutReport = 0;
    int total() const { return notPlanned + withoutStatus + withoutReport; }
    // "1 Termin noch nicht geplant · 2 Termine ohne Bericht"; "" when nothing is missing.
    QString hint() const;
};

class AppointmentsSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const AppointmentWithDetails& entry)> openAppointment;
        // "Fehlenden Termin erstellen" / "Fehlende Termine planen".
        std::function<void()> planMissing;
    };

    AppointmentsSection(const Prescription& prescription, std::vector<AppointmentWithDetails> active,
                        std::vector<AppointmentWithDetails> cancelled, std::optional<qint64> currentAppointmentId,
                        Callbacks callbacks, const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    static AppointmentsSectionCounts countsFor(const Prescription& prescription,
                                               const std::vector<AppointmentWithDetails>& active, const Clock& clock);

    AppointmentRowsView* rows() const { return rows_; }
    QString headerLabel() const { return headerLabel_; }
    const AppointmentsSectionCounts& counts() const { return counts_; }

private:
    AppointmentRowsView* rows_ = nullptr;
    QString headerLabel_;
    AppointmentsSectionCounts counts_;
};
