#pragma once

// The two dialogs of the e-mail footer card: the choice between drafting the footer with the AI text
// function and pasting HTML, and the AI dialog that takes a short description. A successful draft lands
// in the footer field for review; the dialog stays open with its text when nothing came.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "app/ui/shared/views/dialogs/dialogs.h"

class CommunicationViewModel;
class FieldText;
class TextController;

// "Footer bearbeiten": "Mit KI beschreiben" opens the AI dialog once this one is gone, "HTML einfügen"
// starts editing.
QCoro::Task<void> showFooterEditChoiceDialog(QWidget* context, std::shared_ptr<CommunicationViewModel> viewModel);

class FooterAiDialog final : public DialogAlertContent {
    Q_OBJECT
public:
    FooterAiDialog(std::shared_ptr<CommunicationViewModel> viewModel, std::function<void()> close);

    static QCoro::Task<void> show(QWidget* context, std::shared_ptr<CommunicationViewModel> viewModel);

    TextController& description() const { return *description_; }
    FieldText* descriptionField() const { return field_; }
    bool isBusy() const { return busy_; }
    // Drafts from the description; nothing while busy or for a blank description.
    QCoro::Task<void> generate();

private:
    void render();

    std::shared_ptr<CommunicationViewModel> viewModel_;
    std::function<void()> close_;
    std::shared_ptr<TextController> description_;
    FieldText* field_ = nullptr;
    bool busy_ = false;
};
