#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_status.h"
#include "platform/time/clock.h"

class FieldText;
class TextController;

// Reports the chosen status and the reason (none unless the reason field was shown).
using AppointmentStatusSelected = std::function<void(AppointmentStatus, std::optional<QString>)>;

// The content of the status dialog: one tile per status on offer (never "Anfrage"; for an appointment
// still to come neither "Stattgefunden" nor "Nicht erschienen"). "Geplant" and "Stattgefunden" report at
// once without a reason and close; another status is selected and asks for a "Grund".
class AppointmentStatusDialogContent final : public QWidget {
    Q_OBJECT
public:
    AppointmentStatusDialogContent(const Appointment& appointment, std::optional<AppointmentStatus> initialStatus,
                                   AppointmentStatusSelected onSelected, std::function<void()> close,
                                   const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    // The statuses on offer for `appointment`, in order.
    static QList<AppointmentStatus> offeredStatuses(const Appointment& appointment, const Clock& clock);

    QList<AppointmentStatus> offered() const { return offered_; }
    AppointmentStatus selected() const { return selected_; }
    // The reason field while it shows, else null.
    FieldText* reasonField() const { return reason_; }
    // The tile of `status`, null when not offered.
    QWidget* tile(AppointmentStatus status) const;
    void tap(AppointmentStatus status);
    // "Speichern": reports the selection (with the reason while its field shows) and closes.
    void save();

private:
    void rebuild();

    QList<AppointmentStatus> offered_;
    AppointmentStatus selected_;
    AppointmentStatusSelected onSelected_;
    std::function<void()> close_;
    std::shared_ptr<TextController> reasonText_;
    QWidget* tiles_ = nullptr;
    QWidget* reasonBox_ = nullptr;
    FieldText* reason_ = nullptr;
};

// "Status ändern" over the window of `context`, with "Speichern" and "Abbrechen"; "Abbrechen" reports
// nothing.
QCoro::Task<void> showAppointmentStatusDialog(QWidget* context, Appointment appointment,
                                              std::optional<AppointmentStatus> initialStatus,
                                              AppointmentStatusSelected onSelected, const Clock& clock = Clock::system());
