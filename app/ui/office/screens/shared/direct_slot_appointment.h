#pragma once

// One appointment booked straight into a free calendar slot, without the series planner: the question
// whether it joins the patient's active prescription, then the checks, the row, its treatment links and
// the result toast. The booking lives on a long-lived object (not on the screen that starts it), because
// its last steps run after that screen has closed.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/billing/small_business.h"
#include "app/data/entities/appointment_type.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class AppLockService;
class AppointmentDao;
class BackendClient;
class OfficeIdSource;
class PermissionService;
class QWidget;
class ToastService;
class TrackingService;
class UniversalAssociationService;
class UniversalEntityService;

// The one line that tells which prescription the slot is booked on, e.g. "Physiotherapie-Rezept vom
// 03.02.2025 — Termin 4 von 6.".
QString activePrescriptionSummary(const PrescriptionWithDetails& prescription);
// The success toast: which prescription, the small-business warning when there is one, and the line about
// the prepared e-mail, or why none was prepared (`mailNotPrepared`).
QString appointmentCreatedToastMessage(bool mailPrepared, const Prescription& prescription,
                                       const std::optional<QString>& smallBusinessWarning = std::nullopt,
                                       const std::optional<QString>& mailNotPrepared = std::nullopt);

// The answer to "Dem aktiven Rezept hinzufügen?": confirmed, refused or none (closed), and whether the person
// chose never to be asked again ("In Zukunft direkt hinzufügen").
struct ActivePrescriptionAnswer {
    std::optional<bool> confirmed;
    bool stopAsking = false;
};

class SlotAppointmentBooking {
public:
    static constexpr int kDefaultMinutes = 60;

    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        // No right is checked without it.
        std::shared_ptr<PermissionService> permissions;
        std::shared_ptr<AppointmentDao> appointments;
        std::shared_ptr<OfficeIdSource> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalAssociationService> links;
        std::shared_ptr<BackendClient> client;
        // Who is at the device (the question's opt-out); always asked without it.
        std::shared_ptr<AppLockService> appLock;
        std::shared_ptr<TrackingService> tracking;
        // The practice's messaging switch; off without it.
        std::function<QCoro::Task<bool>()> messagingEnabled;
        // Told when the backend prepared a held e-mail at the user's request.
        std::function<void()> onHeldMailPrepared;
        // The practice's small-business usage of this year (a booking without prescription is checked
        // against it); no warning without it.
        std::function<QCoro::Task<SmallBusinessUsage>()> smallBusinessUsage;
        // "Zur E-Mail" of the success toast: shows the patient's held e-mail (root window, patient id,
        // formatted name).
        std::function<void(QWidget* root, qint64 patientId, const QString& patientName)> openHeldMailForPatient;
        // Where the result toast shows once the starting screen has gone: the application's window.
        std::function<QWidget*()> rootContext;
        // Closes the selection screens after a booking; by default the context's router returns to its root.
        std::function<void(QWidget* context)> returnToRoot;
        // Shows the question; by default the kit's alert dialog over the context.
        std::function<QCoro::Task<ActivePrescriptionAnswer>(QWidget* context, QString title, QString message)> ask;
    };

    explicit SlotAppointmentBooking(Dependencies dependencies, const Clock& clock = Clock::system());
    ~SlotAppointmentBooking();

    // True at once when the person at the device switched the question off; otherwise whether the user
    // confirmed "Dem aktiven Rezept hinzufügen?".
    // `context` is followed weakly: a screen that has gone gets no dialog or toast.
    QCoro::Task<bool> confirmActivePrescriptionForSlot(QWidget* context, PrescriptionWithDetails prescription,
                                                       DateTime start);
    // True when the planned appointment was created; see the class comment.
    QCoro::Task<bool> createAppointmentForSlot(QWidget* context, std::optional<int> durationMinutes,
                                               PrescriptionWithDetails prescription, PatientWithDetails patient,
                                               std::optional<qint64> therapistId, DateTime start);
    // The kind of treatment the therapist's roles give; none for no id, an unknown therapist or a failed
    // lookup.
    QCoro::Task<std::optional<AppointmentType>> therapyTypeForTherapist(std::optional<qint64> therapistId);

private:
    // Whether the backend now holds the patient's e-mail about the new appointment, and why not (no mail
    // server, the server's refusal, no usable address); no reason when there was nothing new to announce.
    struct MailPreparation {
        bool prepared = false;
        std::optional<QString> failure;
    };
    QCoro::Task<MailPreparation> prepareNewAppointmentsMail(qint64 patientId);
    QCoro::Task<void> stopAskingForCurrentUser(std::optional<qint64> profileId);

    Dependencies dependencies_;
    const Clock& clock_;
};
