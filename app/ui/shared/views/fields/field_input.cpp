/*
 * Builds an underlined text input and keeps it in step with a text controller that may be shared
 * with other code. Depending on the line limits the editor is a QLineEdit or a growing multi-line
 * edit. Typing flows from the editor to the controller and then to onChanged, while a change made
 * in the controller flows back into the editor without calling onChanged. The decorator follows
 * the controller's text for its empty state and the editor's focus, seen through an event filter,
 * for its line.
 */
#include "app/ui/shared/views/fields/field_input.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_chrome.h"

namespace {

// Picks white at onDark or black at onLight; the two opacities differ because the same tone needs
// another strength on each ground.
QColor tone(bool dark, qreal onLight, qreal onDark)
{
    return dark ? ThemeHelpers::white(onDark) : ThemeHelpers::black(onLight);
}

} // namespace

// Without a controller from the caller the field creates its own, so controller_ is never null and
// the code below needs no check.
FieldInput::FieldInput(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)),
      controller_(options_.controller ? options_.controller : std::make_shared<TextController>())
{
    setObjectName(QStringLiteral("FieldInput"));
    const QColor strong = tone(options_.dark, 0.87, 1.0);
    const QColor medium = tone(options_.dark, 0.60, 0.70);
    const QColor faint = tone(options_.dark, 0.42, 0.38);
    const TextStyle style = fieldInputStyle().withColor(strong);
    // Both limits count: maxLines 1 with minLines 3 still gives the multi-line editor.
    if (options_.maxLines == 1 && options_.minLines <= 1) {
        auto* edit = new QLineEdit(controller_->text());
        edit->setFrame(false);
        // textEdited fires for user input only, not for setText(), so text coming from the
        // controller is neither sent back nor reported through onChanged.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            controller_->setText(text);
            if (options_.onChanged)
                options_.onChanged(text);
        });
        // With the editor as context the connection ends when the editor dies, though a shared
        // controller may live on. The comparison matters while typing: setText() with the same
        // text would move the cursor to the end.
        connect(controller_.get(), &TextController::textChanged, edit, [edit](const QString& text) {
            if (edit->text() != text)
                edit->setText(text);
        });
        editor_ = edit;
    } else {
        auto* edit = new GrowingTextEdit(options_.minLines, options_.maxLines);
        edit->setPlainText(controller_->text());
        edit->setCursorWidth(2);
        // Unlike textEdited, this signal also fires after setPlainText(). Text equal to the
        // controller's is therefore no user edit and returns before onChanged; it also ends the
        // round trip between the two.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            const QString text = edit->toPlainText();
            if (text == controller_->text())
                return;
            controller_->setText(text);
            if (options_.onChanged)
                options_.onChanged(text);
        });
        // Setting equal text again would reset the cursor and the undo history on each keystroke.
        connect(controller_.get(), &TextController::textChanged, edit, [edit](const QString& text) {
            if (edit->toPlainText() != text)
                edit->setPlainText(text);
        });
        edit->viewport()->setAutoFillBackground(false);
        editor_ = edit;
    }
    editor_->setObjectName(QStringLiteral("FieldInputEditor"));
    // The label is a separate widget, so the editor needs a name of its own for screen readers;
    // the hint stands in when there is no label.
    editor_->setAccessibleName(options_.label.isEmpty() ? options_.hint : options_.label);
    editor_->setInputMethodHints(options_.keyboardType);
    editor_->setAttribute(Qt::WA_TranslucentBackground);
    style.applyTo(*editor_);
    // Starts from the editor's palette after the style was applied, so that only the placeholder
    // and the background change.
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::PlaceholderText, medium);
    palette.setColor(QPalette::Base, ThemeHelpers::transparent());
    editor_->setPalette(palette);
    // Focus events go to the inner editor and not to this widget, so eventFilter() has to pick
    // them up there.
    editor_->installEventFilter(this);
    decorator_ = new FieldDecorator(editor_, buildRequiredFieldLabel(options_.label, false));
    decorator_->setLook({.restingLabel = medium, .floatingLabel = strong, .enabledLine = faint, .focusedLine = strong});
    decorator_->setEmpty(controller_->text().isEmpty());
    // Listens to the controller rather than the editor, so typed and programmatic changes are both
    // covered.
    connect(controller_.get(), &TextController::textChanged, decorator_,
            [this](const QString& text) { decorator_->setEmpty(text.isEmpty()); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(decorator_);
    // With no label to make room for, the hint can show from the start. With a label,
    // eventFilter() sets it once the editor gains focus.
    if (options_.label.isEmpty()) {
        decorator_->setAlwaysFloat(true);
        if (auto* line = qobject_cast<QLineEdit*>(editor_))
            line->setPlaceholderText(options_.hint);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor_))
            plain->setPlaceholderText(options_.hint);
    }
    // Queued so that the focus is requested from the event loop, after the constructor has
    // returned; with the editor as context, the call is dropped if the editor is destroyed first.
    if (options_.autofocus)
        QMetaObject::invokeMethod(editor_, [editor = editor_] { editor->setFocus(Qt::OtherFocusReason); },
                                  Qt::QueuedConnection);
}

// Only observes: the event goes on to the editor, which needs it for its cursor and input
// handling.
bool FieldInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        decorator_->setFocusedLook(focused);
        // The hint shows while the label floats above it.
        const QString hint = focused || options_.label.isEmpty() ? options_.hint : QString();
        if (auto* line = qobject_cast<QLineEdit*>(editor_))
            line->setPlaceholderText(hint);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor_))
            plain->setPlaceholderText(hint);
    }
    return QWidget::eventFilter(watched, event);
}
