#pragma once

// The set-up wizard as a full page: the brand bar, the progress line, the current step's page in a card
// of at most 680 wide in the middle, and the footer with the step's buttons (a spinner instead while a
// long action runs, so nothing is pressed twice). A new page key (the step, and on the therapists and
// working-hours pages the person in turn) cross-fades the page: the old one fades out while the new one
// fades in, linearly over 250 ms. Other changes refresh the page in place, so typing keeps its focus.

#include <chrono>
#include <memory>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/office/screens/onboarding/onboarding_view_model.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/async/life_guard.h"
#include "platform/time/scheduler.h"

class OnboardingStepView;
class QStackedLayout;
class WizardProgressBar;

class OnboardingScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSwitchDuration{250};

    OnboardingScreen(std::shared_ptr<OnboardingViewModel> viewModel, Scheduler& scheduler = Scheduler::system(),
                     QWidget* parent = nullptr);
    ~OnboardingScreen() override;

    OnboardingViewModel& viewModel() const { return *viewModel_; }
    // The page of the current step (the one fading in while pages change).
    OnboardingStepView* currentPage() const;
    // "onboarding-step-<step>-<therapist>-<hours therapist>".
    QString pageKey() const { return pageKey_; }
    WizardProgressBar* progressBar() const { return progress_; }
    bool showsSpinner() const;
    bool isSwitching() const { return fade_.isRunning(); }
    // The footer's button labels, in order, and whether each is enabled; empty while the spinner shows.
    QList<std::pair<QString, bool>> footerButtons() const;
    // Presses the footer button with that label, if it shows and is enabled.
    bool pressFooterButton(const QString& label);

private:
    void render();
    void renderPage();
    void renderFooter();

    std::shared_ptr<OnboardingViewModel> viewModel_;
    Scheduler& scheduler_;
    QWidget* progressHolder_ = nullptr;
    WizardProgressBar* progress_ = nullptr;
    QWidget* switcher_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QPointer<OnboardingStepView> page_;
    QPointer<QWidget> leaving_;
    QString pageKey_;
    QString footerSignature_;
    QWidget* footer_ = nullptr;
    QWidget* spinner_ = nullptr;
    TimedTransition fade_;
    LifeGuard life_;
};

// The name of a step in the page key ("startMode", "calendarImport", …).
QString onboardingStepName(OnboardingStep step);
