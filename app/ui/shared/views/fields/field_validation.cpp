/*
 * Runs a value through its checks and returns the first message that applies. FieldForm gathers
 * the visible fields below its root anew for each call and asks them one by one, so it holds no
 * list that could go stale.
 */
#include "app/ui/shared/views/fields/field_validation.h"

#include <QRegularExpression>
#include <QWidget>

std::optional<QString> validateFieldValue(const QString& value, const FieldRules& rules)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        if (rules.isRequired)
            return rules.requiredMessage.value_or(QStringLiteral("Pflichtfeld"));
        return std::nullopt;
    }
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (rules.isEmail && !email.match(trimmed).hasMatch())
        return QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben.");
    // After the prefix at least six more characters must follow, so "+49 30 1234" passes: "+49",
    // then the eight characters " 30 1234".
    static const QRegularExpression phone(QStringLiteral("^(?:\\+?\\d{1,3}|0)[0-9 ()-]{6,}$"));
    if (rules.isPhone && !phone.match(trimmed).hasMatch())
        return QStringLiteral("Bitte eine gültige Telefonnummer eingeben.");
    if (rules.validator)
        return rules.validator(value);
    return std::nullopt;
}

namespace {

QList<ValidatingField*> fieldsUnder(QWidget* root)
{
    QList<ValidatingField*> fields;
    if (!root)
        return fields;
    // The search covers nested children but not the root itself. isVisibleTo(root) leaves out
    // hidden fields, yet works before the form is on screen.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* field = dynamic_cast<ValidatingField*>(widget); field && widget->isVisibleTo(root))
            fields.append(field);
    }
    return fields;
}

} // namespace

bool FieldForm::validate() const
{
    bool valid = true;
    // No early return on a failure: the remaining fields must still show or clear their messages.
    for (ValidatingField* field : fieldsUnder(root_)) {
        if (field->validate())
            valid = false;
    }
    return valid;
}

QList<QString> FieldForm::messages() const
{
    QList<QString> messages;
    // Asking for the messages runs validate(), so it also updates what the fields display.
    for (ValidatingField* field : fieldsUnder(root_)) {
        if (const std::optional<QString> message = field->validate())
            messages.append(*message);
    }
    return messages;
}
