#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/ui/shared/views/dialogs/dialogs.h"

class FieldText;
class TextController;

struct DialogTextInputOptions {
    QString title;
    QString initialText;
    // An optional extra button beside "Abbrechen".
    std::optional<DialogAlertContent::Action> extraAction;
    std::function<void(const QString&)> onSave;
    std::function<void()> onCancel;
};

// One text in a dialog: a one-line field "Titel" (focused, in on-primary) with "Speichern" handing its
// text to onSave and "Abbrechen"; both close the dialog.
class DialogTextInput final : public DialogAlertContent {
    Q_OBJECT
public:
    using Options = DialogTextInputOptions;

    explicit DialogTextInput(Options options, std::function<void()> close = {}, QWidget* parent = nullptr);

    static QCoro::Task<void> show(QWidget* context, Options options);

    FieldText* field() const { return field_; }

private:
    DialogTextInput(Options options, std::shared_ptr<TextController> text, std::function<void()> close, QWidget* parent);

    std::shared_ptr<TextController> text_;
    FieldText* field_ = nullptr;
};
