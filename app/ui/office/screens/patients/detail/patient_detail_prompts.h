#pragma once

// Every dialog the patient record's view model opens: the first prescription after a new patient was
// saved, the duplicate to merge, the discard question, the questionnaire link and the clipboard. The
// factory hands over the kit's dialogs (kitPatientDetailPrompts); tests answer them.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/patient.h"

class QWidget;

// "Rezept erstellen?": the appointment count offered and the prescription types with the preselected one.
struct CreatePrescriptionQuestion {
    int defaultCount = 10;
    QList<AppointmentType> types;
    AppointmentType preselected = AppointmentType::physiotherapie;
    int width = 380;
};

struct CreatePrescriptionAnswer {
    enum class Action { createPrescription, withoutPrescription, cancel };
    Action action = Action::cancel;
    // The typed count, trimmed; none when it is no integer.
    std::optional<int> count;
    AppointmentType type = AppointmentType::physiotherapie;
};

class PatientDetailPrompts {
public:
    virtual ~PatientDetailPrompts() = default;
    virtual QCoro::Task<CreatePrescriptionAnswer> createPrescriptionAfterCreate(QWidget* context,
                                                                                CreatePrescriptionQuestion question) = 0;
    // The chosen duplicate's id; none when the dialog closed otherwise.
    virtual QCoro::Task<std::optional<qint64>> chooseMergeCandidate(QWidget* context, Patient open,
                                                                    std::vector<Patient> candidates) = 0;
    // True only when the user chose to discard; `onDiscard` runs before the answer.
    virtual QCoro::Task<bool> confirmDiscard(QWidget* context, std::function<void()> onDiscard) = 0;
    // The questionnaire link with its QR code; true when the user chose "Link kopieren".
    virtual QCoro::Task<bool> showFormLink(QWidget* context, QString url) = 0;
    virtual void copyToClipboard(const QString& text) = 0;
};

// The kit's dialogs.
std::shared_ptr<PatientDetailPrompts> kitPatientDetailPrompts();
