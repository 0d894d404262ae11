#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

#include "app/ui/shared/views/fields/text_controller.h"

class FieldDecorator;

struct FieldInputOptions {
    std::shared_ptr<TextController> controller;
    QString label;
    QString hint;
    // White tones for dark grounds instead of black ones.
    bool dark = false;
    int minLines = 1;
    int maxLines = 1;
    bool autofocus = false;
    Qt::InputMethodHints keyboardType = Qt::ImhNone;
    std::function<void(const QString&)> onChanged;
};

// A plain underlined text field with label and hint in three tones: strong (black at 87 %, white) for the
// text, floating label, cursor and focused line; medium (black at 60 %, white at 70 %) for the resting
// label and the hint; faint (black at 42 %, white at 38 %) for the resting line.
class FieldInput final : public QWidget {
    Q_OBJECT
public:
    using Options = FieldInputOptions;

    explicit FieldInput(Options options, QWidget* parent = nullptr);

    TextController& controller() { return *controller_; }
    QWidget* editor() const { return editor_; }
    FieldDecorator* decorator() const { return decorator_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Options options_;
    std::shared_ptr<TextController> controller_;
    QWidget* editor_ = nullptr;
    FieldDecorator* decorator_ = nullptr;
};
