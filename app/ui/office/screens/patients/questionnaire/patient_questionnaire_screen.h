#pragma once

// The questionnaire's personal-data page: the patient record's person, address, appointment and
// insurance cards in edit mode, and the recommendation card, over PatientQuestionnaireViewModel. "Weiter"
// first runs the anamnesis step (once: a later retry of a failed save does not repeat it), "Fertig"
// saves directly; a saved proposal closes the page with true, a failed one keeps it open with a toast.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_view_model.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_flow.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_gate.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class SalutationService;
class QVBoxLayout;

class PatientQuestionnaireScreen final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<QuestionnaireGate> gate;
        std::shared_ptr<SalutationService> salutation;
        std::shared_ptr<ToastService> toasts;
        QuestionnaireNavigation navigation = QuestionnaireNavigation::router();
        // "Fragebogen abbrechen"; true for "Ja, abbrechen".
        std::function<QCoro::Task<bool>(QWidget* context)> confirmCancel;
    };

    PatientQuestionnaireScreen(std::shared_ptr<PatientQuestionnaireViewModel> viewModel, Dependencies dependencies,
                               PatientQuestionnaireRouteArgs args, QWidget* parent = nullptr);
    ~PatientQuestionnaireScreen() override;

    PatientQuestionnaireViewModel& viewModel() const { return *vm_; }
    DetailScreen* frame() const { return frame_; }
    QString title() const;
    // "Weiter" while pages follow, else "Fertig".
    QString primaryLabel() const;

    // The primary action.
    QCoro::Task<void> onPrimary();
    // "Abbrechen".
    QCoro::Task<void> showCancelDialog();

private:
    void render();
    void rebuild();
    QString fingerprint() const;
    void focusField(PatientField field);
    qint64 patientId() const;

    std::shared_ptr<PatientQuestionnaireViewModel> vm_;
    Dependencies d_;
    PatientQuestionnaireRouteArgs args_;
    QuestionnaireModeHold mode_;
    DetailScreen* frame_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> cards_;
    QString shown_;
    LifeGuard life_;
};
