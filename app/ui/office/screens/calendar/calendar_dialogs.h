#pragma once

// The dialogs the calendar's view model opens. The view model asks, the kit answers; tests answer with a
// fake. Each returns when the dialog closed; none (or false) means it was cancelled.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_status.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/therapist.h"
#include "app/ui/office/screens/calendar/slot_action_dialog.h"
#include "platform/values/date_time.h"
#include "platform/reactive/stream.h"
#include "platform/values/date_time_range.h"

class QWidget;

class CalendarDialogs {
public:
    struct StatusChoice {
        AppointmentStatus status = AppointmentStatus::planned;
        std::optional<QString> reason;
    };

    struct AbsenceInput {
        DateTimeRange range;
        QString reason;
    };

    virtual ~CalendarDialogs() = default;

    // "Status ändern", preset to `initialStatus` when given.
    virtual QCoro::Task<std::optional<StatusChoice>> chooseAppointmentStatus(QWidget* context, Appointment appointment,
                                                                             std::optional<AppointmentStatus> initialStatus) = 0;
    // The appointments of `appointment`'s prescription ("Termine des Rezepts"), starting with `atOpening` and
    // kept live by `live`; `open` and `status` act on the appointment a row or button names. Returns when
    // the dialog closed.
    virtual QCoro::Task<void> showAppointmentQuickView(QWidget* context, AppointmentWithDetails appointment,
                                                       Stream<PrescriptionWithDetails> live,
                                                       PrescriptionWithDetails atOpening, QList<Therapist> therapists,
                                                       std::function<void(const AppointmentWithDetails&)> open,
                                                       std::function<void(const AppointmentWithDetails&)> status) = 0;
    // The label of a new blocker ("Freier Termin"); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askBlockerLabel(QWidget* context, Therapist therapist, DateTime start,
                                                                DateTime end) = 0;
    // "Freier Termin" with `text`, "Löschen" and "Schließen": true for "Löschen".
    virtual QCoro::Task<bool> showBlockerDialog(QWidget* context, QString text) = 0;
    // A question with `confirmLabel` and "Abbrechen": true when confirmed.
    virtual QCoro::Task<bool> confirm(QWidget* context, QString title, QString text, QString confirmLabel) = 0;
    // The absence form under `title`, preset to the slot's range; none when cancelled.
    virtual QCoro::Task<std::optional<AbsenceInput>> editAbsence(QWidget* context, QString title, DateTimeRange initial) = 0;
    // The day's note ("Tagesnotiz") preset to `text`; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> editDayNote(QWidget* context, DateTime day, QString text,
                                                            std::optional<QString> holiday) = 0;
    // The slot layer's chooser "Neu erstellen"; none when cancelled.
    virtual QCoro::Task<std::optional<SlotCreateAction>> chooseSlotAction(QWidget* context, Therapist therapist,
                                                                          DateTime start, DateTime end) = 0;
    // A slot during a weekly meeting; none when cancelled.
    virtual QCoro::Task<std::optional<MeetingSlotChoice>> chooseDuringMeeting(QWidget* context, Therapist therapist,
                                                                              QString meetingTitle) = 0;
};
