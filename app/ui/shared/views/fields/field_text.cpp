/*
 * Shows a controller's text with one of two faces: an editor with formatters, validation and a
 * suggestion list, or a read face whose taps open a menu or a map search, or ask the owner to
 * start editing. build() swaps the faces, and update() decides when that is needed. Typing goes
 * through onEditorEdited() into the controller; outside changes come in through
 * onControllerText(), and syncing_ keeps them from counting as typing. filtered_ and
 * highlightedIndex_ describe the suggestions that showOverlay() draws. Queued and delayed calls
 * carry a token of alive_, because they can run after the field is gone.
 */
#include "app/ui/shared/views/fields/field_text.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

const QRegularExpression& lineBreakRuns()
{
    static const QRegularExpression pattern(QStringLiteral("[\\r\\n]+"));
    return pattern;
}

// A run becomes one blank, whatever its length: "a\r\n\r\nb" gives "a b".
QString foldLineBreaks(QString text)
{
    return text.replace(lineBreakRuns(), QStringLiteral(" "));
}

} // namespace

// "A12-3" becomes "123". The class [^0-9] also drops digits of other scripts.
InputFormatter digitsOnlyFormatter()
{
    return [](const QString& typed) {
        static const QRegularExpression notDigit(QStringLiteral("[^0-9]"));
        return QString(typed).remove(notDigit);
    };
}

FieldText::FieldText(Options options, FieldServices services, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), services_(services)
{
    setObjectName(QStringLiteral("FieldText"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connectController();
    build();
    // editor_ is read when the queued call runs, so a face rebuilt in between still gets the
    // focus.
    if (options_.autofocus && !options_.readOnly) {
        const LifeGuard::Token alive = alive_.token();
        QMetaObject::invokeMethod(this, [this, alive] {
            if (alive && editor_)
                editor_->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
    }
}

FieldText::~FieldText()
{
    // Expired first, so a callback set off by closing the list already finds the token dead.
    alive_.expire();
    if (overlay_)
        overlay_->closeQuietly();
    // Ended here and not left to the QObject destructor, which runs after the members a late
    // signal would touch are gone.
    if (listened_)
        disconnect(controllerConnection_);
}

// The field's own controller is made at the first use, from the initialValue of that moment. It
// stays when the owner later passes a controller, and shows its earlier text again if that one is
// taken away.
TextController& FieldText::controller()
{
    if (options_.controller)
        return *options_.controller;
    if (!ownController_)
        ownController_ = std::make_shared<TextController>(options_.initialValue);
    return *ownController_;
}

QLineEdit* FieldText::lineEdit() const
{
    return qobject_cast<QLineEdit*>(editor_);
}

QPlainTextEdit* FieldText::plainTextEdit() const
{
    return qobject_cast<QPlainTextEdit*>(editor_);
}

void FieldText::connectController()
{
    // Only the owner's controller is listened to; the field's own one changes through the editor alone.
    TextController* wanted = options_.controller.get();
    // An unchanged controller keeps its one connection; a second would run onControllerText()
    // twice for each change.
    if (wanted == listened_)
        return;
    // The connection handle is used and not the old pointer: update() has replaced options_ by
    // now, and the old controller may have gone with them.
    if (listened_)
        disconnect(controllerConnection_);
    listened_ = wanted;
    if (listened_)
        controllerConnection_ =
            connect(listened_, &TextController::textChanged, this, [this](const QString& text) { onControllerText(text); });
}

void FieldText::update(Options options)
{
    // The differences are taken before the move below overwrites the old options.
    const bool controllerChanged = options.controller != options_.controller;
    const bool suggestionsChanged = options.suggestions != options_.suggestions;
    const bool initialChanged = options.initialValue != options_.initialValue;
    // Changes that need new widgets. Colours and the hint are not among them, since
    // applyEditLook() sets those on the existing editor.
    const bool faceChanged = options.readOnly != options_.readOnly || options.multiline != options_.multiline
        || options.obscureText != options_.obscureText || options.minLines != options_.minLines
        || options.maxLines != options_.maxLines || options.isRequired != options_.isRequired
        || options.label != options_.label;
    options_ = std::move(options);
    if (controllerChanged) {
        connectController();
        filtered_.clear();
        removeOverlay();
    }
    // Only a changed initialValue is taken over; an update that repeats the old one keeps what the
    // user has typed.
    if (!options_.controller && initialChanged && ownController_ && ownController_->text() != options_.initialValue)
        ownController_->setText(options_.initialValue);
    // The read face has its text put in when it is built, so it is built anew on each update.
    if (faceChanged || options_.readOnly)
        build();
    else
        applyEditLook();
    // The field's own controller is not listened to, so a text set above reaches the editor only
    // through this call.
    syncEditorFromController();
    refreshHighlight();
    if (suggestionsChanged) {
        const LifeGuard::Token alive = alive_.token();
        QMetaObject::invokeMethod(this, [this, alive] {
            if (alive)
                updateSuggestions();
        }, Qt::QueuedConnection);
    }
}

void FieldText::build()
{
    if (face_) {
        // The face goes; the suggestion list with it.
        removeOverlay();
        // A double click on the read face can lead here through onEdit and the owner's update(),
        // while the face is still handling the event. It is therefore hidden now and deleted
        // later.
        face_->hide();
        face_->deleteLater();
    }
    // With the pointers cleared, late events of the old widgets no longer match in eventFilter().
    face_ = nullptr;
    decorator_ = nullptr;
    editor_ = nullptr;
    readFace_ = nullptr;
    if (options_.readOnly)
        buildReadFace();
    else
        buildEditFace();
    layout()->addWidget(face_);
    refreshHighlight();
    updateGeometry();
}

QColor FieldText::baseColor() const
{
    return options_.textColor.value_or(ThemeHelpers::onPrimaryContainer());
}

QColor FieldText::popupColor() const
{
    return options_.popupColor.value_or(ThemeHelpers::secondaryColor());
}

void FieldText::buildEditFace()
{
    // With minLines 1 and no multiline, maxLines 1 gives a QLineEdit and maxLines 4 a
    // GrowingTextEdit. Obscured text with maxLines 4 stays in the QLineEdit, which has the echo
    // mode that hides it.
    const bool plain = options_.multiline || options_.minLines > 1 || (options_.maxLines != 1 && !options_.obscureText);
    if (plain) {
        auto* edit = new GrowingTextEdit(options_.minLines, options_.obscureText ? std::optional<int>(1) : options_.maxLines);
        // Filled before the signal is connected, so the first text does not count as an edit.
        edit->setPlainText(controller().text());
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] { onEditorEdited(edit->toPlainText()); });
        editor_ = edit;
    } else {
        auto* edit = new QLineEdit(controller().text());
        edit->setFrame(false);
        edit->setEchoMode(options_.obscureText ? QLineEdit::Password : QLineEdit::Normal);
        edit->setTextMargins(0, 0, 0, 0);
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& typed) { onEditorEdited(typed); });
        connect(edit, &QLineEdit::returnPressed, this, [this] { submit(); });
        editor_ = edit;
    }
    editor_->setObjectName(QStringLiteral("FieldTextEditor"));
    editor_->setAccessibleName(options_.label.isEmpty() ? options_.hint : options_.label);
    editor_->setInputMethodHints(options_.keyboardType);
    editor_->setAttribute(Qt::WA_TranslucentBackground);
    editor_->setAutoFillBackground(false);
    // The filter brings the editor's keys and focus changes to the field, for the suggestion list
    // and the focused look.
    editor_->installEventFilter(this);
    decorator_ = new FieldDecorator(editor_, buildRequiredFieldLabel(options_.label, options_.isRequired,
                                                                     *services_.scheduler));
    if (options_.label.isEmpty())
        decorator_->setAlwaysFloat(true);
    face_ = decorator_;
    applyEditLook();
}

void FieldText::applyEditLook()
{
    // The read face has neither, but refreshHighlight() calls this for it as well. highlighted_ is
    // kept all the same, and the next edit face starts with it.
    if (!decorator_ || !editor_)
        return;
    const QColor base = baseColor();
    const QColor error = ThemeHelpers::error();
    const QColor underline = options_.underlineColor.value_or(ThemeHelpers::secondaryColor());
    const QColor focused = options_.underlineColor.value_or(ThemeHelpers::primaryColor());
    // While highlighted, the resting label and both lines take the error colour and the resting
    // line grows from 1 to 2; the floating label keeps the text colour.
    decorator_->setLook({.restingLabel = highlighted_ ? error : ThemeHelpers::withAlpha(base, qRound(255 * 0.85)),
                         .floatingLabel = base,
                         .enabledLine = highlighted_ ? error : underline,
                         .enabledWidth = highlighted_ ? 2 : 1,
                         .focusedLine = highlighted_ ? error : focused,
                         .focusedWidth = 2});
    TextStyle style = fieldInputStyle().withColor(base);
    style.applyTo(*editor_);
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::PlaceholderText, ThemeHelpers::withAlpha(base, qRound(255 * 0.5)));
    palette.setColor(QPalette::Base, ThemeHelpers::transparent());
    palette.setColor(QPalette::Highlight, ThemeHelpers::withAlpha(options_.cursorColor.value_or(base), 80));
    palette.setColor(QPalette::HighlightedText, base);
    editor_->setPalette(palette);
    if (auto* plain = plainTextEdit()) {
        plain->viewport()->setAutoFillBackground(false);
        plain->setCursorWidth(2);
    }
    const bool focusedNow = editor_->hasFocus();
    decorator_->setFocusedLook(focusedNow);
    decorator_->setEmpty(editorText().isEmpty());
    // The hint shows while the label floats above it.
    const QString hint = focusedNow || options_.label.isEmpty() ? options_.hint : QString();
    if (auto* line = lineEdit())
        line->setPlaceholderText(hint);
    else if (auto* plain = plainTextEdit())
        plain->setPlaceholderText(hint);
}

QString FieldText::editorText() const
{
    if (auto* line = lineEdit())
        return line->text();
    if (auto* plain = plainTextEdit())
        return plain->toPlainText();
    return {};
}

void FieldText::setEditorText(const QString& text)
{
    // Equal text is left alone: setting it again would move the caret and drop the undo history.
    if (editorText() == text)
        return;
    // setPlainText() emits textChanged, which leads to onEditorEdited(); the flag makes that
    // return, so a text set by the program is neither formatted nor reported again.
    syncing_ = true;
    if (auto* line = lineEdit()) {
        line->setText(text); // the caret goes to the end
    } else if (auto* plain = plainTextEdit()) {
        plain->setPlainText(text);
        plain->moveCursor(QTextCursor::End);
    }
    syncing_ = false;
    if (decorator_)
        decorator_->setEmpty(text.isEmpty());
}

void FieldText::syncEditorFromController()
{
    if (editor_)
        setEditorText(controller().text());
}

// Each edit passes the formatters in their order, then the line-break folding, and the result goes
// to the editor, the controller and onChanged. With digitsOnlyFormatter(), typing "a" after "12"
// gives "12a", then "12": the editor is set back, the controller stays the same and onChanged is
// not called.
void FieldText::onEditorEdited(const QString& typed)
{
    if (syncing_)
        return;
    QString text = typed;
    for (const InputFormatter& format : options_.inputFormatters) {
        if (format)
            text = format(text);
    }
    // A one-line field takes no line breaks: a pasted run of them becomes one blank.
    if (!options_.multiline)
        text = foldLineBreaks(text);
    if (text != typed)
        setEditorText(text);
    if (decorator_)
        decorator_->setEmpty(text.isEmpty());
    // Compared before setText(), after which the two would be equal.
    const bool changed = controller().text() != text;
    controller().setText(text);
    // An owner's controller brings the refresh through its signal and onControllerText(); the
    // field's own one is not connected.
    if (!options_.controller)
        refreshHighlight();
    if (changed && options_.onChanged)
        options_.onChanged(text);
}

void FieldText::onControllerText(const QString& text)
{
    refreshHighlight();
    if (!options_.multiline) {
        const QString folded = foldLineBreaks(text);
        if (folded != text) {
            // This setText() signals again and comes back here with the folded text. That inner
            // call does the rest, so the outer one stops.
            options_.controller->setText(folded);
            return;
        }
    }
    syncEditorFromController();
    // Without an editor to set, the read face shows a new text only by being built again.
    if (readFace_)
        build();
    // Typing also ends up here when the owner gave a controller, so the list is filtered anew with
    // each letter.
    updateSuggestions();
}

void FieldText::refreshHighlight()
{
    // When the option is switched off, a highlight that is still on is taken back once.
    if (!options_.highlightWhenEmpty) {
        if (highlighted_) {
            highlighted_ = false;
            applyEditLook();
        }
        return;
    }
    // Blanks alone count as empty.
    const bool highlighted = controller().text().trimmed().isEmpty();
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    applyEditLook();
}

// The result is returned and also shown by the decorator. It is passed on without an error too, so
// that an earlier message does not stay. The read face has no decorator, so there the caller just
// gets the result.
std::optional<QString> FieldText::validate()
{
    const std::optional<QString> result =
        validateFieldValue(controller().text(), {.isRequired = options_.isRequired,
                                                 .requiredMessage = options_.requiredMessage,
                                                 .isEmail = options_.isEmail,
                                                 .isPhone = options_.isPhone,
                                                 .validator = options_.validator});
    if (decorator_)
        decorator_->setMessage(result);
    return result;
}

std::optional<QString> FieldText::message() const
{
    return decorator_ ? decorator_->message() : std::nullopt;
}

// Suggestions

bool FieldText::isSuggestionListShown() const
{
    return overlay_ && !overlay_->isClosing();
}

QList<PopupRow*> FieldText::suggestionRows() const
{
    if (!isSuggestionListShown())
        return {};
    return overlay_->findChildren<PopupRow*>();
}

// Matches are the suggestions that start with the text, in either case: "be" finds "Berlin" but
// not "Abend". An empty text finds none. Without an owner's controller there is no query, and the
// whole list is offered whatever was typed.
void FieldText::updateSuggestions()
{
    if (options_.suggestions.isEmpty()) {
        removeOverlay();
        return;
    }
    const std::optional<QString> query =
        options_.controller ? std::optional<QString>(options_.controller->text().toLower()) : std::nullopt;
    if (query && query->isEmpty()) {
        removeOverlay();
        return;
    }
    QStringList matches;
    for (const QString& suggestion : options_.suggestions) {
        if (!query || suggestion.toLower().startsWith(*query))
            matches.append(suggestion);
    }
    if (matches.isEmpty()) {
        removeOverlay();
        return;
    }
    filtered_ = matches;
    // Back to the first row, as the old index could lie past the end of a shorter list.
    highlightedIndex_ = 0;
    if (editor_ && editor_->hasFocus())
        showOverlay();
}

void FieldText::showOverlay()
{
    // Not removeOverlay(), which would clear filtered_, the source of the rows below. The list is
    // built anew for each move of the highlight.
    if (overlay_)
        overlay_->closeQuietly();
    if (!editor_ || !isVisible())
        return;
    // The highlighted suggestion darkens: lightened, the list's teal left its white text at 3.7 : 1.
    const QColor tint = ThemeHelpers::black(0.18);
    QList<PopupRow*> rows;
    const TextStyle textStyle = ThemeHelpers::bodyMedium();
    const TextStyle hintStyle = [] {
        TextStyle style = ThemeHelpers::bodyMedium().withColor(ThemeHelpers::white());
        style.font.setItalic(true);
        return style;
    }();
    for (int i = 0; i < filtered_.size(); ++i) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new BaseText(filtered_[i], textStyle, textStyle), 1);
        if (i == highlightedIndex_)
            row->addWidget(new BaseText(QStringLiteral("Drück ↵"), hintStyle, hintStyle));
        auto* popupRow = new PopupRow(content, QMargins(16, 12, 16, 12), [this, i] { takeSuggestion(i); });
        popupRow->setHighlighted(i == highlightedIndex_, tint);
        rows.append(popupRow);
    }
    auto* surface = new PopupSurface(popupList(rows, 200 - 16), popupColor(), 32, 8);
    // Laid out or not, the field measures at least 300 × 56 for its list.
    const int fieldWidth = width() > 0 ? width() : 300;
    const int fieldHeight = height() > 0 ? height() : 56;
    // The layer is placed in window coordinates. A field at y 100 with a height of 56 gets its
    // list at y 164; the list is at least 120 wide and at most 200 high.
    const QPoint topLeft = mapTo(window(), QPoint(0, 0));
    const QRect geometry(topLeft.x(), topLeft.y() + fieldHeight + 8, std::max(120, fieldWidth),
                         std::min(200, surface->sizeHint().height()));
    // Without taking the focus the list leaves the keyboard in the editor, so typing goes on and
    // the arrow keys still arrive in eventFilter().
    overlay_ = new PopupLayer(this, surface, geometry, {.takesFocus = false});
    overlay_->setOnDismiss([this, alive = alive_.token()] {
        if (!alive)
            return;
        // Emptied with the dismissed list, so a later Enter submits the text and does not take a
        // suggestion.
        filtered_.clear();
        if (editor_)
            editor_->clearFocus();
    });
}

void FieldText::removeOverlay()
{
    // submit() looks at filtered_ and not at the layer, so both have to go together.
    filtered_.clear();
    if (overlay_)
        overlay_->closeQuietly();
    overlay_ = nullptr;
}

void FieldText::takeSuggestion(int index)
{
    // A row carries its index from when it was drawn, and filtered_ may have been replaced or
    // emptied since.
    if (index < 0 || index >= filtered_.size())
        return;
    // A copy, because the setText() below can run updateSuggestions() and replace filtered_.
    const QString suggestion = filtered_[index];
    if (options_.controller)
        options_.controller->setText(suggestion);
    if (options_.onSuggestionSelected)
        options_.onSuggestionSelected(suggestion);
    if (options_.onChanged)
        options_.onChanged(suggestion);
    // After the callbacks, since the new text matches its own suggestion and setText() may just
    // have opened the list again.
    removeOverlay();
    // Taken: the field lets go of the keyboard, so the list does not open again at once.
    const LifeGuard::Token alive = alive_.token();
    QMetaObject::invokeMethod(this, [this, alive] {
        if (alive && editor_)
            editor_->clearFocus();
    }, Qt::QueuedConnection);
}

bool FieldText::handleSuggestionKey(QKeyEvent* event)
{
    // False leaves the key to the editor, as for a field without suggestions.
    if (!isSuggestionListShown() || filtered_.isEmpty())
        return false;
    const int count = int(filtered_.size());
    switch (event->key()) {
    case Qt::Key_Down:
        // Wraps at the end: with 3 rows, index 2 goes to 0.
        highlightedIndex_ = (highlightedIndex_ + 1) % count;
        showOverlay();
        return true;
    case Qt::Key_Up:
        // The remainder of a negative number is negative in C++, so count is added: with 3 rows,
        // index 0 gives -1, then 2.
        highlightedIndex_ = ((highlightedIndex_ - 1) % count + count) % count;
        showOverlay();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        takeSuggestion(std::clamp(highlightedIndex_, 0, count - 1));
        // The key ends here. Passed on, it would make the QLineEdit emit returnPressed and submit
        // as well.
        return true;
    // Closes the list but keeps the focus and the text; the next change of the text can open it
    // again.
    case Qt::Key_Escape:
        removeOverlay();
        return true;
    default:
        return false;
    }
}

void FieldText::submit()
{
    // While the list shows, Enter is taken in handleSuggestionKey(). Matches can also be there
    // without a shown list, and then Enter in a one-line editor takes the highlighted one instead
    // of submitting.
    if (!filtered_.isEmpty()) {
        takeSuggestion(std::clamp(highlightedIndex_, 0, int(filtered_.size()) - 1));
        return;
    }
    if (options_.onSubmitted)
        options_.onSubmitted(controller().text());
}

// Gaining focus filters the suggestions and calls off a pending removal. How the list goes on a
// loss depends on where the focus went.
void FieldText::onEditorFocus(bool focused, bool keyboardOrClickAway)
{
    applyEditLook();
    if (focused) {
        focusLossTimer_.cancel();
        updateSuggestions();
        return;
    }
    // Gone to another field (Tab, or a click there): the list goes at once, so it covers no field and no
    // later click or key can take a suggestion the user did not choose; the typed text stays as typed.
    if (keyboardOrClickAway) {
        focusLossTimer_.cancel();
        removeOverlay();
        return;
    }
    // Other losses, such as the window becoming inactive, may be brief. The list waits for
    // kFocusLossDelay and stays if the editor has the focus again by then.
    const LifeGuard::Token alive = alive_.token();
    focusLossTimer_ = services_.scheduler->singleShot(kFocusLossDelay, [this, alive] {
        if (alive && !(editor_ && editor_->hasFocus()))
            removeOverlay();
    });
}

// Watches three kinds of object: the editor, the read face and the labels inside that face.
// Returning true keeps the event from the watched widget.
bool FieldText::eventFilter(QObject* watched, QEvent* event)
{
    if (editor_ && watched == editor_) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleSuggestionKey(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::ShortcutOverride:
            // Escape and Enter belong to the list while it shows, not to a dialog around the field.
            if (isSuggestionListShown()) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                    // Accepting the override tells Qt to send the key as an ordinary key press
                    // instead of firing a shortcut; the press then reaches handleSuggestionKey().
                    event->accept();
                    return true;
                }
            }
            break;
        case QEvent::FocusIn:
            onEditorFocus(true);
            break;
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            onEditorFocus(false, reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                     || reason == Qt::MouseFocusReason);
            break;
        }
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Clicks on the read face's texts come up to the face; the selectable value keeps its own, so its double
    // click is taken where it lands.
    if (readFace_ && watched == readFace_) {
        // Only a mouse event is one: the face also sees its parent change, layouts, paints.
        const auto leftButton = [event] { return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton; };
        if (event->type() == QEvent::MouseButtonPress && leftButton()) {
            // Kept in window coordinates, in which the e-mail and phone menus are placed.
            lastTap_ = readFace_->mapTo(window(), static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease && leftButton()) {
            // The release that ends a double click is no tap of its own.
            if (!std::exchange(afterDoubleClick_, false))
                onReadTap();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // A double click arrives as press, release, double click, release. The first release
            // starts the tap, the double click cancels a waiting action and sets this flag, and
            // the last release uses the flag up.
            afterDoubleClick_ = true;
            onReadDoubleTap();
        }
    } else if (readFace_ && event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLabel*>(watched)
               && readFace_->isAncestorOf(static_cast<QWidget*>(watched))) {
        onReadDoubleTap();
        // Taken from the label only when there is something to edit with; without onEdit the label
        // handles it itself, for instance to select a word.
        return options_.onEdit != nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

// The read face

void FieldText::buildReadFace()
{
    // Folded for display only; the controller keeps its text as it is.
    QString text = controller().text();
    if (!options_.multiline)
        text = foldLineBreaks(text);
    const bool empty = text.isEmpty();
    const QColor labelColor = ThemeHelpers::withAlpha(options_.dark ? ThemeHelpers::onPrimaryContainer()
                                                                    : ThemeHelpers::onSurface(),
                                                      qRound(255 * 0.7));
    const bool actionable = options_.isPhone || options_.isEmail || options_.isAddress;
    QWidget* value = nullptr;
    // Three kinds of value: the prompt to add one when empty and editable, a text for phone,
    // e-mail and address whose clicks come up to the face, and otherwise a selectable text.
    if (empty && options_.onEdit) {
        value = new QWidget;
        value->setObjectName(QStringLiteral("FieldTextAddPrompt"));
        auto* row = new QHBoxLayout(value);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(new PracticeIcon(Symbols::add, 18, labelColor));
        TextStyle style = ThemeHelpers::titleMedium().withColor(labelColor);
        style.font.setItalic(true);
        row->addWidget(new BaseText(options_.emptyLabel, style, style), 1);
    } else if (actionable) {
        value = new TextBodyLarge(empty ? QStringLiteral("-") : text, {.dark = options_.dark});
    } else {
        const TextStyle style = options_.dark ? ThemeHelpers::bodyLargeOnPrimaryContainer() : fieldInputStyle();
        value = selectableText(empty ? QStringLiteral("-") : text, style);
    }
    // A name set above, like that of the add prompt, is kept.
    value->setObjectName(value->objectName().isEmpty() ? QStringLiteral("FieldTextValue") : value->objectName());

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    const TextStyle labelStyle = ThemeHelpers::bodyMedium().withPixelSize(12).withColor(labelColor);
    columnLayout->addWidget(new BaseText(options_.label, labelStyle, labelStyle));
    columnLayout->addSpacing(2);
    columnLayout->addWidget(value);
    columnLayout->addSpacing(4);

    auto* face = new QWidget;
    face->setObjectName(QStringLiteral("FieldTextReadFace"));
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    row->addWidget(column, 1);
    if (!options_.tooltip.isEmpty()) {
        row->addSpacing(16);
        row->addWidget(new TooltipDefault(new PracticeIcon(Symbols::info, 20, ThemeHelpers::tertiary()), options_.tooltip,
                                          {.backgroundColor = ThemeHelpers::secondaryColor(),
                                           .textStyle = ThemeHelpers::bodyLargeOnPrimary(),
                                           .waitDuration = std::chrono::milliseconds(300),
                                           .radius = 24},
                                          *services_.scheduler),
                       0, Qt::AlignVCenter);
    }
    // The same two cases in which onReadTap() does something. Editing a filled plain value by
    // double click gets no hand cursor.
    const bool clickable = (actionable && !empty) || (empty && options_.onEdit);
    if (clickable)
        face->setCursor(Qt::PointingHandCursor);
    face->installEventFilter(this);
    // After the whole face is put together, because findChildren() finds just the labels that
    // exist by now.
    for (QLabel* label : face->findChildren<QLabel*>())
        label->installEventFilter(this);
    readFace_ = face;
    face_ = face;
}

void FieldText::onReadTap()
{
    if (!readFace_)
        return;
    const bool empty = controller().text().isEmpty();
    const bool actionable = options_.isPhone || options_.isEmail || options_.isAddress;
    if (actionable && !empty) {
        // Without onEdit a double tap has no meaning, so there is nothing to wait for.
        if (!options_.onEdit) {
            readTapAction();
            return;
        }
        // A second tap may follow and mean editing: the action waits for the double-tap time.
        const LifeGuard::Token alive = alive_.token();
        // onReadDoubleTap() cancels this timer, so a double tap opens the editor without the menu
        // or map.
        tapTimer_ = services_.scheduler->singleShot(kDoubleTapTimeout, [this, alive] {
            if (alive)
                readTapAction();
        });
        return;
    }
    if (empty && options_.onEdit)
        enterEditing();
}

void FieldText::onReadDoubleTap()
{
    tapTimer_.cancel();
    if (!options_.onEdit)
        return;
    const bool empty = controller().text().isEmpty();
    // On an empty value the first tap of the pair has already started the editing; doing it here
    // too would call onEdit twice.
    if (!empty)
        enterEditing();
}

// With several kinds set, e-mail goes before phone and phone before address.
void FieldText::readTapAction()
{
    if (options_.isEmail)
        showEmailMenu();
    else if (options_.isPhone)
        showPhoneMenu();
    else if (options_.isAddress)
        openAddress();
}

// onEdit lets the owner switch the field to its edit face through update(). The focus is set
// afterwards from the event loop; if the field is still read-only then, there is no editor and
// nothing happens.
void FieldText::enterEditing()
{
    if (options_.onEdit)
        options_.onEdit();
    const LifeGuard::Token alive = alive_.token();
    QMetaObject::invokeMethod(this, [this, alive] {
        if (alive && editor_)
            editor_->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

void FieldText::showEmailMenu()
{
    // The entries run later and keep this copy, so they use the address shown when the menu
    // opened.
    const QString address = controller().text();
    QList<PopupMenuEntry> entries;
    entries.append({Symbols::copy, QStringLiteral("Kopieren"), [this, address, alive = alive_.token()] {
                        if (alive)
                            copyWithToast(address, QStringLiteral("E-Mail in die Zwischenablage kopiert."));
                    }});
    if (options_.onComposeEmail)
        entries.append({Symbols::chat, QStringLiteral("E-Mail schreiben"), options_.onComposeEmail});
    // Captures the launcher and the address but not the field, so it needs no token.
    entries.append({Symbols::mail, QStringLiteral("Externes E-Mail-Programm"), [urls = services_.urls, address] {
                        QUrl url;
                        url.setScheme(QStringLiteral("mailto"));
                        url.setPath(address);
                        urls->open(url);
                    }});
    // At the tap, or without one in the middle of the window.
    showPopupMenu(this, lastTap_.value_or(window()->rect().center()), entries, popupColor());
}

void FieldText::showPhoneMenu()
{
    const QString number = controller().text();
    QList<PopupMenuEntry> entries;
    entries.append({Symbols::copy, QStringLiteral("Kopieren"), [this, number, alive = alive_.token()] {
                        if (alive)
                            copyWithToast(number, QStringLiteral("Telefonnummer in die Zwischenablage kopiert."));
                    }});
    // The number goes to the dialler as it is written; the chat link below strips it first.
    entries.append({Symbols::call, QStringLiteral("Anrufen"), [urls = services_.urls, number] {
                        QUrl url;
                        url.setScheme(QStringLiteral("tel"));
                        url.setPath(number);
                        urls->open(url);
                    }});
    entries.append({Symbols::chat, QStringLiteral("Whatsapp"), [urls = services_.urls, number] {
                        // Keeps digits and plus signs: "+49 170-12" gives the path "/+4917012".
                        static const QRegularExpression notDialable(QStringLiteral("[^0-9+]"));
                        QUrl url;
                        url.setScheme(QStringLiteral("https"));
                        url.setHost(QStringLiteral("wa.me"));
                        url.setPath(QStringLiteral("/") + QString(number).remove(notDialable));
                        urls->open(url);
                    }});
    // At the tap, or without one in the middle of the window.
    showPopupMenu(this, lastTap_.value_or(window()->rect().center()), entries, popupColor());
}

void FieldText::openAddress()
{
    // A text "Weg 1, Ort" ends up in the query as "Weg%201%2C%20Ort". It is encoded by hand before
    // setQuery(), and StrictMode takes the string as already encoded.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("www.google.com"));
    url.setPath(QStringLiteral("/maps/search/"));
    // The address is one encoded component: its commas, ampersands and plus signs stay part of it.
    url.setQuery(QStringLiteral("api=1&query=") + QString::fromLatin1(QUrl::toPercentEncoding(controller().text())),
                 QUrl::StrictMode);
    services_.urls->open(url, UrlLauncher::Mode::externalApplication);
}

void FieldText::copyWithToast(const QString& text, const QString& toast)
{
    // The clipboard is filled at once; the toast alone waits for kCopyToastDelay and is left out
    // if the field is gone by then.
    QGuiApplication::clipboard()->setText(text);
    const LifeGuard::Token alive = alive_.token();
    toastTimer_ = services_.scheduler->singleShot(kCopyToastDelay, [this, alive, toast] {
        if (alive)
            services_.toastService().logInfo(this, toast, options_.popupColor);
    });
}
