#pragma once

// The end page of the patient questionnaire: thanks the patient and asks to hand the device back.
// "Gerät entsperren" locks the device while questionnaire mode still holds (so a questionnaire PIN, when
// the practice has one, is the way back) and then closes the page.

#include <memory>

#include <QWidget>

#include "app/ui/office/screens/patients/questionnaire/questionnaire_flow.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_gate.h"

class ButtonOutlined;
class SalutationService;

class PatientQuestionnaireCompleteScreen final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<QuestionnaireGate> gate;
        std::shared_ptr<SalutationService> salutation;
        QuestionnaireNavigation navigation = QuestionnaireNavigation::router();
    };

    explicit PatientQuestionnaireCompleteScreen(Dependencies dependencies, QWidget* parent = nullptr);
    ~PatientQuestionnaireCompleteScreen() override;

    ButtonOutlined* unlockButton() const { return unlock_; }
    // "Gerät entsperren".
    void unlockDevice();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Dependencies d_;
    QuestionnaireModeHold mode_;
    ButtonOutlined* unlock_ = nullptr;
};
