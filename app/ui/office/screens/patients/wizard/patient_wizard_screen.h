#pragma once

// The new-patient wizard as a page: the title bar with "Abbrechen", the progress line, one step at a time
// and the footer with the step buttons. Enter moves on (or finishes on the last step) while the wizard's
// route is the current one; with nothing to ask it finishes by itself. After `finish` it books the calendar
// slot it was opened for, or replaces itself with the appointment planner.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_view_model.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "app/utils/unsaved_changes_guard.h"
#include "platform/async/life_guard.h"
#include "platform/time/scheduler.h"

class PatientWizardStepView;
class QScrollArea;
class QVBoxLayout;
class WizardProgressBar;

class PatientWizardScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSwitchDuration{250};

    struct Dependencies {
        Scheduler* scheduler = &Scheduler::system();
    };
    // By default through the page's router.
    struct Navigation {
        std::function<void()> pop;
        std::function<void(PageRouteInfo)> navigate;
        std::function<void(PageRouteInfo)> replace;
        // Whether the wizard's route lies on top.
        std::function<bool()> isCurrent;
    };

    PatientWizardScreen(std::shared_ptr<PatientWizardViewModel> viewModel, Dependencies dependencies,
                        Navigation navigation = {}, QWidget* parent = nullptr);
    ~PatientWizardScreen() override;

    PatientWizardViewModel& viewModel() const { return *viewModel_; }
    PatientWizardStepView* stepView() const;
    bool showsProgressIndicator() const;
    WizardProgressBar* progressBar() const { return progress_; }
    QString title() const { return titleText_; }
    // The footer's button labels, in order, and whether each is enabled.
    QList<std::pair<QString, bool>> footerButtons() const;
    // The label of the finish button (whether or not it shows).
    QString finishLabel() const;
    // How often the end of the wizard ran.
    int finishRuns() const { return finishRuns_; }

    // "Zur Patientenmaske".
    void openPatientForm();
    // Skips the prescriptions and finishes at once when no step is left.
    void skipPrescriptions();
    // The view model's end of the wizard; the planner it answers replaces the wizard.
    QCoro::Task<void> runFinish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderStep();
    void renderFooter();
    void maybeFinishByItself();
    // "Abbrechen", Escape: asks before entries are thrown away.
    void pop();
    QCoro::Task<void> leave();
    // True without asking when nothing was typed; otherwise the discard question's answer.
    QCoro::Task<bool> mayLeave();
    void back();
    void next();
    void startFinish();
    bool isCurrentRoute() const;

    std::shared_ptr<PatientWizardViewModel> viewModel_;
    Dependencies dependencies_;
    Navigation navigation_;
    QString titleText_;
    WizardProgressBar* progress_ = nullptr;
    QWidget* stepHolder_ = nullptr;
    QVBoxLayout* stepColumn_ = nullptr;
    QPointer<PatientWizardStepView> stepView_;
    QPointer<QWidget> indicator_;
    std::optional<PatientWizardStep> shownStep_;
    QWidget* footer_ = nullptr;
    QWidget* cancel_ = nullptr;
    TimedTransition fade_;
    const QEvent* seenKey_ = nullptr;
    bool finishedByItself_ = false;
    bool popHookSet_ = false;
    std::shared_ptr<const DiscardGuard> discardGuard_;
    int finishRuns_ = 0;
    LifeGuard life_;
};
