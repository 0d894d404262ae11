/*
 * Declares one widget class per wizard step, all reading and writing the same
 * PatientWizardViewModel. The abstract base keeps the view model and the scheduler and gives each
 * step three hooks: setShell for the layout, refresh for state changes and firstField for the
 * focus. The name step embeds a separate widget with further fields and offers it to callers.
 * makePatientWizardStep turns a step value into its view and returns the base type, so a caller
 * needs no knowledge of the concrete class.
 */
#pragma once

// The step views of the new-patient wizard. Each is a WizardStepShell around its body; `refresh` brings the
// body up to the view model without rebuilding the text fields (their caret and focus stay).

#include <functional>

#include <QPointer>
#include <QWidget>

#include "app/ui/office/screens/patients/wizard/patient_wizard_view_model.h"
#include "app/ui/shared/views/wizard/wizard_area.h"
#include "platform/time/scheduler.h"

// FieldText appears here only behind pointers, so the forward declaration is enough; code that
// calls into a field needs the full type.
class FieldText;
class QVBoxLayout;


class PatientWizardStepView : public QWidget {
    Q_OBJECT
public:
    // Both references are kept as members, so the view model and the scheduler must outlive the
    // view.
    PatientWizardStepView(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    // Pure virtual, so a new step has to decide what follows the state; steps with nothing to
    // follow override it with an empty body.
    virtual void refresh() = 0;
    // The field that takes the keyboard focus when the step shows; none for a step without one.
    virtual QWidget* firstField() const { return nullptr; }

protected:
    // Wraps the body into the shell and lays it out.
    void setShell(char32_t icon, const QString& stepLabel, const QString& title, const QString& subtitle, QWidget* body);

    PatientWizardViewModel& vm_;
    Scheduler& scheduler_;
};

// The small group label in the primary colour.
QWidget* patientWizardGroupLabel(const QString& text, QWidget* parent = nullptr);
QString formTypeLabel(PrescriptionFormType form);

class PatientWizardMoreFields final : public QWidget {
    Q_OBJECT
public:
    PatientWizardMoreFields(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh();
    // The field getters give access to a single input, which the view model's focus requests (last
    // name, street, house number) need in order to land on a particular field.
    FieldText* streetField() const { return street_; }
    FieldText* houseNumberField() const { return houseNumber_; }
    FieldText* postalCodeField() const { return postalCode_; }
    FieldText* cityField() const { return city_; }
    FieldText* insuranceField() const { return insurance_; }

private:
    PatientWizardViewModel& vm_;
    Scheduler& scheduler_;
    WizardArea* toggle_;
    QWidget* fields_;
    WizardArea* birthDate_;
    FieldText* street_;
    FieldText* houseNumber_;
    FieldText* postalCode_;
    FieldText* city_;
    FieldText* insurance_;
};

class PatientWizardNameStep final : public PatientWizardStepView {
    Q_OBJECT
public:
    PatientWizardNameStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;
    QWidget* firstField() const override;
    FieldText* firstNameField() const { return firstName_; }
    FieldText* lastNameField() const { return lastName_; }
    PatientWizardMoreFields* moreFields() const { return more_; }

private:
    WizardArea* salutation_;
    FieldText* firstName_;
    FieldText* lastName_;
    PatientWizardMoreFields* more_;
};

class PatientWizardContactStep final : public PatientWizardStepView {
    Q_OBJECT
public:
    PatientWizardContactStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    // A state change leaves this step untouched: the email field is not updated from here.
    void refresh() override {}
    QWidget* firstField() const override;

private:
    FieldText* email_;
};

class PatientWizardNoPrescriptionStep final : public PatientWizardStepView {
    Q_OBJECT
public:
    PatientWizardNoPrescriptionStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override {}
};

class PatientWizardPrescriptionFormStep final : public PatientWizardStepView {
    Q_OBJECT
public:
    PatientWizardPrescriptionFormStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;

private:
    WizardArea* area_;
};

class PatientWizardPrescriptionsStep final : public PatientWizardStepView {
    Q_OBJECT
public:
    PatientWizardPrescriptionsStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;
    QWidget* firstField() const override;

private:
    QString title() const;
    WizardArea* area_;
};

class PatientWizardTreatmentsStep final : public PatientWizardStepView {
    Q_OBJECT
public:
    PatientWizardTreatmentsStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;

private:
    WizardArea* area_;
};

class PatientWizardTherapistsStep final : public PatientWizardStepView {
    Q_OBJECT
public:
    PatientWizardTherapistsStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh() override;

private:
    WizardArea* area_;
};

class PatientWizardAvailabilityStep final : public PatientWizardStepView {
    Q_OBJECT
public:
    // Takes a callback on top of the usual arguments. Whatever onSubmit captures must stay valid
    // for as long as the view can call it.
    PatientWizardAvailabilityStep(PatientWizardViewModel& vm, std::function<void()> onSubmit, Scheduler& scheduler,
                                  QWidget* parent = nullptr);
    void refresh() override {}
    QWidget* firstField() const override;

private:
    FieldText* field_;
};

// The view of a step.
PatientWizardStepView* makePatientWizardStep(PatientWizardStep step, PatientWizardViewModel& vm, Scheduler& scheduler,
                                             std::function<void()> onFinish);
