#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "app/data/services/patients/salutation.h"

class WizardChoiceCard;

// Asks a patient once whether to be addressed with "Du" or "Sie": a question, a line of explanation and a
// card for each form; the chosen form is marked. The owner stores the choice.
class SalutationQuestionView final : public QWidget {
    Q_OBJECT
public:
    SalutationQuestionView(std::optional<Salutation> selected, std::function<void(Salutation)> onSelected,
                           bool onPrimary = false, QWidget* parent = nullptr);

    WizardChoiceCard* informalCard() const { return informal_; }
    WizardChoiceCard* formalCard() const { return formal_; }

private:
    WizardChoiceCard* informal_;
    WizardChoiceCard* formal_;
};
