/*
 * Puts a single text field into the DialogAlertContent frame and hands the typed text to a
 * callback. The public constructor creates a TextController from the initial text and delegates to
 * the private one, so field, save callback and dialog share that controller. show() builds the
 * dialog through showDialog and finishes without a result; the outcome reaches the caller only
 * through onSave, onCancel or the extra action.
 */
#include "app/ui/shared/views/dialogs/dialog_text_input.h"

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_text.h"

namespace {

DialogAlertContent::Options frameOptions(const DialogTextInputOptions& options, std::shared_ptr<TextController> text)
{
    auto* field = new FieldText({.label = QStringLiteral("Titel"),
                                 .controller = text,
                                 .autofocus = true,
                                 .underlineColor = ThemeHelpers::onPrimary(),
                                 .cursorColor = ThemeHelpers::onPrimary(),
                                 .textColor = ThemeHelpers::onPrimary()});
    std::vector<DialogAlertContent::Action> extra;
    if (options.extraAction)
        extra.push_back(*options.extraAction);
    return {.title = options.title,
            .content = field,
            .primaryLabel = QStringLiteral("Speichern"),
            .cancelLabel = QStringLiteral("Abbrechen"),
            .extraActions = std::move(extra),
            .onPrimaryAction =
                [onSave = options.onSave, text] {
                    if (onSave)
                        onSave(text->text());
                },
            .onCancel = options.onCancel,
            .showPrimary = true,
            .closeOnAction = true};
}

} // namespace

DialogTextInput::DialogTextInput(Options options, std::function<void()> close, QWidget* parent)
    : DialogTextInput(options, std::make_shared<TextController>(options.initialText), std::move(close), parent)
{
}

// The frame's options are made while the text pointer is still filled: the base class is
// initialised before text_, which then takes the pointer over.
DialogTextInput::DialogTextInput(Options options, std::shared_ptr<TextController> text, std::function<void()> close,
                                 QWidget* parent)
    : DialogAlertContent(frameOptions(options, text), std::move(close), parent), text_(std::move(text))
{
    setObjectName(QStringLiteral("DialogTextInput"));
    // frameOptions returns only options, so the field is looked up among the descendants, which it
    // has joined once the base constructor has laid it out.
    field_ = findChild<FieldText*>();
}

QCoro::Task<void> DialogTextInput::show(QWidget* context, Options options)
{
    std::function<QWidget*(DialogClose<bool>)> build = [options = std::move(options)](DialogClose<bool> close) {
        return new DialogTextInput(options, [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(build));
    co_await shown;
}
