#pragma once

// The checks every form field runs, in one order: required, then the e-mail or phone format, then the
// owner's own rule. A form (FieldForm) asks each field under it.

#include <functional>
#include <optional>

#include <QList>
#include <QString>

class QWidget;

// The owner's rule: the message to show, or none when the value is fine.
using FieldValidator = std::function<std::optional<QString>(const QString& value)>;

struct FieldRules {
    bool isRequired = false;
    // What a required field says when empty; "Pflichtfeld" when none.
    std::optional<QString> requiredMessage;
    bool isEmail = false;
    bool isPhone = false;
    FieldValidator validator;
};

// The message for `value`, or none when it passes. Empty after trimming: "Pflichtfeld" when required,
// else valid without further checks. The formats are checked on the trimmed value; the owner's rule sees
// the value as typed.
std::optional<QString> validateFieldValue(const QString& value, const FieldRules& rules);

// A kit field that takes part in form validation: it checks its value and shows the message under itself.
class ValidatingField {
public:
    virtual ~ValidatingField() = default;
    // Checks, shows the message (or clears it) and returns it.
    virtual std::optional<QString> validate() = 0;
};

// The form around kit fields: validates every field under a widget.
class FieldForm {
public:
    explicit FieldForm(QWidget* root) : root_(root) {}

    // Every visible field under the root checks and shows its message; true when none has one.
    bool validate() const;
    // The fields' messages, in the order of the widget tree.
    QList<QString> messages() const;

private:
    QWidget* root_;
};
