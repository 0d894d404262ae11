#pragma once

// The first card of a prescription: its appointments, sorted by start or by status from the table header,
// with what is still missing (appointments not yet planned, statuses, reports) counted in the header's
// badge, and the button that plans the missing ones. Embedded in an appointment page, the open
// appointment is marked.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/prescription.h"
#include "platform/time/clock.h"

class AppointmentRowsView;
class TableHeader;

// The column the appointments are sorted by and the direction; a tap on the sorted column flips it, a tap
// on another sorts by that one ascending.
struct AppointmentsSort {
    enum class Column { date, status };
    Column column = Column::date;
    bool ascending = true;

    AppointmentsSort tapped(Column tappedColumn) const;
    // `appointments` in this order: by start, or by the status labels as text (ties keep their order).
    std::vector<AppointmentWithDetails> sorted(std::vector<AppointmentWithDetails> appointments,
                                               const Clock& clock) const;
};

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
        // A tap on a row's "Bericht fehlt" pill: the appointment's report.
        std::function<void(const AppointmentWithDetails& entry)> openReport;
    };

    AppointmentsSection(const Prescription& prescription, std::vector<AppointmentWithDetails> active,
                        std::vector<AppointmentWithDetails> cancelled, std::optional<qint64> currentAppointmentId,
                        Callbacks callbacks, const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    static AppointmentsSectionCounts countsFor(const Prescription& prescription,
                                               const std::vector<AppointmentWithDetails>& active, const Clock& clock);

    AppointmentRowsView* rows() const { return rows_; }
    TableHeader* header() const { return header_; }
    QString headerLabel() const { return headerLabel_; }
    const AppointmentsSectionCounts& counts() const { return counts_; }
    const AppointmentsSort& sort() const { return sort_; }
    // What a tap on the header's date or status title does.
    void tapColumn(AppointmentsSort::Column column);

private:
    void showRows();

    AppointmentRowsView* rows_ = nullptr;
    TableHeader* header_ = nullptr;
    QString headerLabel_;
    AppointmentsSectionCounts counts_;
    AppointmentsSort sort_;
    std::vector<AppointmentWithDetails> all_;
    std::optional<qint64> currentAppointmentId_;
    const Clock& clock_;
};
