#pragma once

// The questionnaire's anamnesis page over PatientAnamneseViewModel: the complaints, then the practice's
// form (with its progress beside the title) or the fixed questions. "Weiter"/"Fertig" first checks the
// form's required questions (scrolling to the first missing one), then saves; a saved page closes with
// true, a failed save stays with a toast. Back navigation is refused; "Abbrechen" asks and locks.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/complaints/complaints_section.h"
#include "app/ui/office/screens/patients/questionnaire/anamnesis_fixed_sections.h"
#include "app/ui/office/screens/patients/questionnaire/patient_anamnese_view_model.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_flow.h"
#include "platform/async/life_guard.h"
#include "platform/time/scheduler.h"

class AppLockService;
class DetailScreen;
class QHBoxLayout;
class QVBoxLayout;
class SalutationService;
class ToastService;

class PatientAnamneseScreen final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<SalutationService> salutation;
        std::shared_ptr<ToastService> toasts;
        // Locks the device after a confirmed cancel.
        std::function<void()> lock;
        QuestionnaireNavigation navigation = QuestionnaireNavigation::router();
        // "Fragebogen abbrechen"; true for "Ja, abbrechen".
        std::function<QCoro::Task<bool>(QWidget* context)> confirmCancel;
        Scheduler* scheduler = &Scheduler::system();
    };

    static constexpr std::chrono::milliseconds kScrollDuration{300};

    PatientAnamneseScreen(std::shared_ptr<PatientAnamneseViewModel> viewModel, Dependencies dependencies,
                          PatientAnamneseRouteArgs args, QWidget* parent = nullptr);
    ~PatientAnamneseScreen() override;

    PatientAnamneseViewModel& viewModel() const { return *vm_; }
    DetailScreen* frame() const { return frame_; }
    // "3/4  Anamnese".
    QString title() const;
    QString primaryLabel() const;
    ComplaintsSection* complaints() const { return complaints_; }
    DynamicAnamnesisSection* form() const { return form_; }
    AnamnesisFormProgress* progress() const { return progress_; }
    PreviousConditionsSection* conditions() const { return conditions_; }
    ProfessionSection* profession() const { return profession_; }

    QCoro::Task<void> onPrimary();
    QCoro::Task<void> showCancelDialog();

private:
    void render();
    void buildForm();
    QCoro::Task<void> scrollTo(const QString& fieldId);

    std::shared_ptr<PatientAnamneseViewModel> vm_;
    Dependencies d_;
    PatientAnamneseRouteArgs args_;
    DetailScreen* frame_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* header_ = nullptr;
    QPointer<ComplaintsSection> complaints_;
    QPointer<DynamicAnamnesisSection> form_;
    QPointer<AnamnesisFormProgress> progress_;
    QPointer<PreviousConditionsSection> conditions_;
    QPointer<ProfessionSection> profession_;
    bool formShown_ = false;
    LifeGuard life_;
};
