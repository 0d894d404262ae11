#pragma once

// "Verwaltung": the record history of the prescription and "Rezept löschen". A billed prescription is never
// deleted (its invoice would point nowhere); one with appointments says they move to "Termine ohne Rezept".

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "platform/async/life_guard.h"

// The question before deleting, by the billed flag and whether any appointment (active or cancelled) is
// linked. A question with an empty cancel label only informs.
PrescriptionConfirmQuestion deletePrescriptionQuestion(bool billed, bool hasAppointments);

class PrescriptionAdmin final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // Answers true only when the user confirmed.
        std::function<QCoro::Task<bool>(QWidget* context, PrescriptionConfirmQuestion question)> ask;
        // Runs the delete; true when it went through.
        std::function<QCoro::Task<bool>()> remove;
        // Runs after a delete that went through.
        std::function<void()> deleted;
        bool canViewHistory = false;
        std::function<void(const QString& tableName, qint64 recordId)> openHistory;
    };

    PrescriptionAdmin(std::optional<qint64> prescriptionId, bool billed, bool hasAppointments, Callbacks callbacks,
                      QWidget* parent = nullptr);
    ~PrescriptionAdmin() override;

    // What "Rezept löschen" does.
    QCoro::Task<void> pressDelete();

private:
    bool billed_;
    bool hasAppointments_;
    Callbacks callbacks_;
    LifeGuard alive_;
};

// "Neues Rezept" above a prescription not saved yet: prefilled from a scan, or the hint that the number of
// appointments is enough, with "Rezept jetzt scannen" once scanning is there.
class NewPrescriptionHintSection final : public QWidget {
    Q_OBJECT
public:
    NewPrescriptionHintSection(std::function<void()> scan, bool prefilled, QWidget* parent = nullptr);
};

// "Kein aktives Rezept" when booking led here for a patient without an active prescription.
class NoActivePrescriptionSection final : public QWidget {
    Q_OBJECT
public:
    explicit NoActivePrescriptionSection(const QString& patientName, QWidget* parent = nullptr);
    static QString textFor(const QString& patientName);
};
