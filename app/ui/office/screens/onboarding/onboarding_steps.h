#pragma once

// The set-up wizard's pages. Each is a WizardStepShell around its content; `refresh` brings the choices up
// to the view model without rebuilding the text fields, so caret and focus stay while the user types.
// A page is rebuilt only when the screen's page key changes.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/ui/office/screens/onboarding/onboarding_view_model.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/wizard/wizard_area.h"
#include "platform/time/scheduler.h"

class BaseText;
class FieldText;
class QVBoxLayout;
class WizardChoiceCard;
class WizardChoiceChip;


class OnboardingStepView : public QWidget {
    Q_OBJECT
public:
    OnboardingStepView(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    virtual void refresh() {}
    // The field that takes the keyboard focus when the page shows; none for a page without one.
    virtual QWidget* firstField() const { return nullptr; }

protected:
    void setShell(Symbol icon, const QString& eyebrow, const QString& title, const QString& description, QWidget* body);

    OnboardingViewModel& vm_;
    Scheduler& scheduler_;
};

// The page of a step.
OnboardingStepView* makeOnboardingStep(OnboardingStep step, OnboardingViewModel& vm, Scheduler& scheduler);

class OnboardingWelcomeStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingWelcomeStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
};

class OnboardingPrivacyStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingPrivacyStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
};

// A page of choice cards, each selected while its predicate holds.
class OnboardingCardsStep : public OnboardingStepView {
    Q_OBJECT
public:
    using OnboardingStepView::OnboardingStepView;
    void refresh() override;
    QList<WizardChoiceCard*> cards() const;

protected:
    struct Choice {
        Symbol icon;
        QString title;
        QString subtitle;
        std::function<bool(const OnboardingViewModel&)> selected;
        std::function<void(OnboardingViewModel&)> choose;
    };
    // The cards, `spacing` apart; `below` follows them.
    QWidget* buildCards(QList<Choice> choices, int spacing, QWidget* below = nullptr);

private:
    QList<std::pair<QPointer<WizardChoiceCard>, std::function<bool(const OnboardingViewModel&)>>> cards_;
};

class OnboardingStartModeStep final : public OnboardingCardsStep {
    Q_OBJECT
public:
    OnboardingStartModeStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
};

class OnboardingPracticeStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingPracticeStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;
    QWidget* firstField() const override;
    FieldText* streetField() const { return street_; }
    FieldText* houseNumberField() const { return houseNumber_; }

private:
    FieldText* name_;
    FieldText* street_;
    FieldText* houseNumber_;
};

class OnboardingSalutationStep final : public OnboardingCardsStep {
    Q_OBJECT
public:
    OnboardingSalutationStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
};

class OnboardingBillingStep final : public OnboardingCardsStep {
    Q_OBJECT
public:
    OnboardingBillingStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
};

class OnboardingDeadlinesStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingDeadlinesStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    QWidget* firstField() const override { return first_; }

private:
    QWidget* first_;
};

class OnboardingDurationStep final : public OnboardingCardsStep {
    Q_OBJECT
public:
    OnboardingDurationStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
};

class OnboardingSlotLengthStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingSlotLengthStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;

private:
    QList<std::pair<QPointer<WizardChoiceChip>, int>> chips_;
};

class OnboardingTeamStep final : public OnboardingCardsStep {
    Q_OBJECT
public:
    OnboardingTeamStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;

private:
    WizardArea* count_;
};

class OnboardingTherapistsStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingTherapistsStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;
    QWidget* firstField() const override;
    FieldText* firstNameField() const { return firstName_; }
    // The image-source dialog "Foto hinzufügen".
    QCoro::Task<void> chooseImageSource();

private:
    FieldText* firstName_;
    WizardArea* avatar_;
    WizardArea* chips_;
    WizardArea* list_;
};

class OnboardingWorkingHoursStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingWorkingHoursStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;
    // Asks for a range of that day and adds it; a refused range warns.
    QCoro::Task<void> addTime(int week, int weekday);
    FieldText* textField() const { return text_; }

private:
    FieldText* text_;
    WizardArea* rhythm_;
    WizardArea* week_;
    WizardArea* days_;
    QWidget* emptyHint_;
};

class OnboardingPinStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingPinStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;
    QWidget* firstField() const override;
    // The issue shown under the fields; empty when none.
    QString shownIssue() const;

private:
    FieldText* pin_;
    BaseText* issue_;
};

// The pages below show one layout per state; the whole page is built anew when what it shows changes.
class OnboardingImportStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingImportStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;

private:
    WizardArea* area_;
};

class OnboardingCalendarStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingCalendarStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;
    // "Kalender als .ics exportieren".
    QCoro::Task<void> showExportHelp();

private:
    WizardArea* area_;
};

class OnboardingBankStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingBankStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;

private:
    WizardArea* area_;
};

class OnboardingDomainStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingDomainStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;
    QWidget* firstField() const override;

private:
    WizardArea* chips_;
    QWidget* sender_;
    WizardArea* status_;
};

class OnboardingDoneStep final : public OnboardingStepView {
    Q_OBJECT
public:
    OnboardingDoneStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;

private:
    WizardArea* rows_;
};
