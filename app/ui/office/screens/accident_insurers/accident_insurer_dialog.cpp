/*
 * Edits one insurer in a form and hands the result to a callback. textsOf turns the record into
 * seven strings, these seed the text controllers, and the primary action lets edited merge the
 * controllers' current texts into a copy of the record. The order name, IK, street, house number,
 * zip, city, e-mail ties Texts, the controller array and the inputs together, so a change to one
 * has to be made in all of them.
 */
#include "app/ui/office/screens/accident_insurers/accident_insurer_dialog.h"

#include <array>
#include <memory>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/text_controller.h"

using namespace Qt::StringLiterals;

namespace {

// Text of nothing but whitespace counts as absent: "  " gives nullopt, " 50667 " gives "50667".
std::optional<QString> cleaned(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// The controllers live as long as the dialog's content; "Speichern" reads them.
struct Controllers {
    std::array<std::shared_ptr<TextController>, 7> fields;

    explicit Controllers(const AccidentInsurerDialog::Texts& texts)
    {
        const std::array<QString, 7> start{texts.name, texts.ik,   texts.street, texts.houseNumber,
                                           texts.zip,  texts.city, texts.email};
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i] = std::make_shared<TextController>(start[i]);
    }

    AccidentInsurerDialog::Texts texts() const
    {
        // Filled by position. All members are QString, so the compiler would not notice two
        // swapped indexes; the order must match both the struct and the start array above.
        return {fields[0]->text(), fields[1]->text(), fields[2]->text(), fields[3]->text(),
                fields[4]->text(), fields[5]->text(), fields[6]->text()};
    }
};

FieldInput* insurerField(const std::shared_ptr<TextController>& controller, const QString& label, const QString& name,
                  Qt::InputMethodHints keyboard = Qt::ImhNone, bool autofocus = false)
{
    auto* input = new FieldInput(
        {.controller = controller, .label = label, .dark = true, .autofocus = autofocus, .keyboardType = keyboard});
    input->setObjectName(name);
    return input;
}

// The shares are stretch factors: 3 and 1 give the first widget about three quarters of the row.
QHBoxLayout* sideBySide(QWidget* first, int firstShare, QWidget* second, int secondShare)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(first, firstShare);
    row->addWidget(second, secondShare);
    return row;
}

} // namespace

AccidentInsurerDialog::Texts AccidentInsurerDialog::textsOf(const std::optional<AccidentInsurer>& insurer)
{
    if (!insurer)
        return {};
    return {insurer->name,
            insurer->ik.value_or(QString()),
            insurer->street.value_or(QString()),
            insurer->houseNumber.value_or(QString()),
            insurer->zip.value_or(QString()),
            insurer->city.value_or(QString()),
            insurer->email.value_or(QString())};
}

AccidentInsurer AccidentInsurerDialog::edited(const std::optional<AccidentInsurer>& insurer, const Texts& texts)
{
    AccidentInsurer result;
    if (insurer) {
        // Starting from a copy keeps what the form does not show, such as the id and the practice.
        result = *insurer;
    } else {
        result.officeId = 0;
        result.deleted = false;
    }
    // The name is not optional in the record, so a blank one becomes an empty string here, while
    // the fields below become absent.
    result.name = texts.name.trimmed();
    result.ik = cleaned(texts.ik);
    result.street = cleaned(texts.street);
    result.houseNumber = cleaned(texts.houseNumber);
    result.zip = cleaned(texts.zip);
    result.city = cleaned(texts.city);
    result.email = cleaned(texts.email);
    return result;
}

// The insurer and the callback are taken by value, because a coroutine's reference parameters
// could dangle once it is suspended.
QCoro::Task<void> AccidentInsurerDialog::show(QWidget* context, std::optional<AccidentInsurer> insurer,
                                              std::function<void(AccidentInsurer)> onSave)
{
    // Shared with the save action below, which reads the texts only when the button is pressed.
    auto controllers = std::make_shared<Controllers>(textsOf(insurer));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto& f = controllers->fields;
    column->addWidget(insurerField(f[0], u"Name"_s, u"insurer_name"_s, Qt::ImhNone, true));
    column->addWidget(insurerField(f[1], u"Institutionskennzeichen (IK)"_s, u"insurer_ik"_s, Qt::ImhDigitsOnly));
    column->addLayout(sideBySide(insurerField(f[2], u"Straße"_s, u"insurer_street"_s), 3, insurerField(f[3], u"Nr."_s, u"insurer_house_number"_s), 1));
    column->addLayout(sideBySide(insurerField(f[4], u"PLZ"_s, u"insurer_zip"_s, Qt::ImhDigitsOnly), 1, insurerField(f[5], u"Ort"_s, u"insurer_city"_s), 2));
    column->addWidget(insurerField(f[6], u"E-Mail (Rechnungsversand)"_s, u"insurer_email"_s, Qt::ImhEmailCharactersOnly));

    DialogAlertContent::Options options;
    options.title = insurer ? u"Berufsgenossenschaft bearbeiten"_s : u"Berufsgenossenschaft erstellen"_s;
    options.content = content;
    options.primaryLabel = u"Speichern"_s;
    options.cancelLabel = u"Abbrechen"_s;
    // The insurer is copied, not moved, so the save starts from the record as it was when the
    // dialog opened. An empty callback is allowed; the press then saves nothing.
    options.onPrimaryAction = [controllers, insurer, onSave = std::move(onSave)] {
        if (onSave)
            onSave(edited(insurer, controllers->texts()));
    };
    QCoro::Task<void> shown = DialogAlertContent::show(context, std::move(options));
    co_await shown;
}
