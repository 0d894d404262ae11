#pragma once

// What happens to a therapist's future appointments when an absence, a weekly plan or a roster would leave
// them outside the therapist's time: the user hands them to others, cancels them, keeps them or drops the
// change. The answer tells the caller whether to write its change.
//
// Decided: the dialogs sit behind an interface (the kit answers in the program, a fake in tests), so the
// flow's order of questions, writes and refusals is tested without widgets.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"

class ToastService;

enum class AppointmentConflictAction { abort, ignore, cancelAll, transfer };
// What leaves the appointments outside the therapist's time: a period away (an absence, a roster) or new
// weekly hours, whose dialog lists the appointments first.
enum class AppointmentConflictCause { period, workingHours };

class AppointmentConflictDialogs {
public:
    virtual ~AppointmentConflictDialogs() = default;
    // "Termine betroffen"; none when dismissed.
    virtual QCoro::Task<std::optional<AppointmentConflictAction>> showAppointmentConflictDialog(
        QWidget* context, AppointmentTransferPlan plan, Therapist source, AppointmentConflictCause cause) = 0;
    // "Termine übergeben an…"; none when cancelled.
    virtual QCoro::Task<std::optional<Therapist>> showTransferTargetDialog(QWidget* context, Therapist source, int count,
                                                                          QList<Therapist> candidates) = 0;
    // "Termine passen nicht": true for "Trotzdem übergeben".
    virtual QCoro::Task<bool> confirmUnfitTransfer(QWidget* context, QString text) = 0;
};

struct AppointmentConflictFlow {
    std::shared_ptr<TherapistReassignmentService> reassignment;
    // The first list of every therapist with details.
    std::function<QCoro::Task<std::vector<TherapistWithDetails>>()> therapists;
    std::shared_ptr<AppointmentConflictDialogs> dialogs;
    std::shared_ptr<ToastService> toasts;
};

// True: the caller goes ahead with its change.
QCoro::Task<bool> resolveAppointmentConflictsFlow(QPointer<QWidget> context, std::vector<AppointmentWithDetails> conflicts,
                                                  Therapist source, AppointmentConflictFlow flow,
                                                  AppointmentConflictCause cause = AppointmentConflictCause::period);

namespace appointment_conflict_texts {

// The lines of "Termine betroffen", and its main button. New weekly hours open with the appointments they
// leave outside: "3 geplante Termine liegen außerhalb der neuen Arbeitszeit:" and one line each (at most
// five, then "… und 2 weitere").
QStringList conflictDialogLines(const AppointmentTransferPlan& plan, const Therapist& source,
                                AppointmentConflictCause cause = AppointmentConflictCause::period);
QString transferButtonLabel(const AppointmentTransferPlan& plan);
// "Für 2 Termine gibt es keinen freien Therapeuten mit gleicher Rolle wie …"
QString transferTargetText(const Therapist& source, int count);
// The question before handing over appointments the target cannot take.
QString unfitText(const Therapist& target, int unfit, int total);

} // namespace appointment_conflict_texts
