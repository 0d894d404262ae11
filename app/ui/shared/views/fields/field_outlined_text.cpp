/*
 * Builds a rounded, filled text box around a QLineEdit or a GrowingTextEdit and keeps that editor
 * and a TextController in step both ways. Typing runs from the editor into the controller and on
 * to onChanged; a change made on the controller runs back into the editor, where comparing the two
 * texts ends the loop. The constructor reads the options and wires the parts once; the search
 * variant is the same box with preset options.
 */
#include "app/ui/shared/views/fields/field_outlined_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/icons/practice_icon.h"

// options_ is declared before controller_ in the class, so it is filled first and can be read
// here. Without a given controller the box makes its own, so controller_ is not null.
FieldOutlinedText::FieldOutlinedText(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)),
      controller_(options_.controller ? options_.controller : std::make_shared<TextController>())
{
    setObjectName(QStringLiteral("FieldOutlinedText"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const TextStyle style = ThemeHelpers::bodyLargeOnPrimaryContainer();
    // minLines 1 with maxLines 1 gives the QLineEdit; minLines 3 with maxLines 1 still goes to the
    // GrowingTextEdit.
    if (options_.maxLines == 1 && options_.minLines <= 1) {
        auto* edit = new QLineEdit(controller_->text(), this);
        edit->setFrame(false);
        edit->setPlaceholderText(options_.hint);
        if (options_.isPassword)
            edit->setEchoMode(QLineEdit::Password);
        // textEdited reports the user's edits but not setText(), so text coming from the
        // controller does not return here or reach onChanged.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            controller_->setText(text);
            if (options_.onChanged)
                options_.onChanged(text);
        });
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (options_.onSubmitted)
                options_.onSubmitted(controller_->text());
        });
        // The editor is the context object: a shared controller may live longer, and the
        // connection ends with the editor. Skipping equal text keeps the caret in place while
        // typing, since setText() moves it to the end.
        connect(controller_.get(), &TextController::textChanged, edit, [edit](const QString& text) {
            if (edit->text() != text)
                edit->setText(text);
        });
        editor_ = edit;
    } else {
        auto* edit = new GrowingTextEdit(options_.minLines, options_.maxLines, this);
        edit->setPlainText(controller_->text());
        edit->setPlaceholderText(options_.hint);
        edit->viewport()->setAutoFillBackground(false);
        // textChanged also fires for setPlainText(), so the comparison with the controller's text
        // tells a user's edit from an echo.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            const QString text = edit->toPlainText();
            if (text == controller_->text())
                return;
            controller_->setText(text);
            if (options_.onChanged)
                options_.onChanged(text);
        });
        connect(controller_.get(), &TextController::textChanged, edit, [edit](const QString& text) {
            if (edit->toPlainText() != text)
                edit->setPlainText(text);
        });
        editor_ = edit;
    }
    editor_->setObjectName(QStringLiteral("FieldOutlinedEditor"));
    editor_->setAccessibleName(options_.hint);
    editor_->setInputMethodHints(options_.keyboardType);
    editor_->setAttribute(Qt::WA_TranslucentBackground);
    style.applyTo(*editor_);
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::PlaceholderText, ThemeHelpers::onSecondaryContainer());
    palette.setColor(QPalette::Base, ThemeHelpers::transparent());
    editor_->setPalette(palette);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 0, 0);
    row->setSpacing(12);
    if (options_.prefixIcon)
        row->addWidget(new PracticeIcon(*options_.prefixIcon, 24, ThemeHelpers::primaryColor(), this));
    // The text keeps 16 from the box on every side.
    auto* editorBox = new QWidget(this);
    auto* editorLayout = new QVBoxLayout(editorBox);
    // Buttons that follow in the row take the place of the right margin; without them the text
    // keeps its 16 there.
    editorLayout->setContentsMargins(0, 16, options_.isPassword || options_.showClearButton ? 0 : 16, 16);
    editorLayout->addWidget(editor_);
    row->addWidget(editorBox, 1);
    if (options_.isPassword) {
        eye_ = new ButtonIcon(
            Symbols::visibility,
            [this] {
                if (auto* line = lineEdit())
                    line->setEchoMode(line->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
            },
            ThemeHelpers::primaryColor(), this);
        row->addWidget(eye_);
        row->addSpacing(8);
    } else if (options_.showClearButton) {
        clear_ = new ButtonIcon(Symbols::close, [this] { controller_->clear(); }, ThemeHelpers::primaryColor(), this);
        filter_ = new ButtonIcon(Symbols::filter, options_.onFilter, ThemeHelpers::primaryColor(), this);
        row->addWidget(clear_);
        row->addWidget(filter_);
        row->addSpacing(8);
        connect(controller_.get(), &TextController::textChanged, this, [this] { refreshSuffix(); });
        // No change has been signalled yet, so the first state is set by hand.
        refreshSuffix();
    }
    // Queued, so the focus is asked for once the event loop runs and the caller has had time to
    // place the box. With editor_ as context the call is dropped if the editor is gone by then.
    if (options_.autofocus)
        QMetaObject::invokeMethod(editor_, [editor = editor_] { editor->setFocus(Qt::OtherFocusReason); },
                                  Qt::QueuedConnection);
}

QLineEdit* FieldOutlinedText::lineEdit() const
{
    return qobject_cast<QLineEdit*>(editor_);
}

// Uses clear_ and filter_ unchecked, so it may run only where both were made, in the
// showClearButton branch.
void FieldOutlinedText::refreshSuffix()
{
    const bool empty = controller_->text().isEmpty();
    clear_->setVisible(!empty);
    filter_->setVisible(empty && options_.showFilterButton);
}

ButtonIcon* FieldOutlinedText::suffixButton() const
{
    // isVisibleTo() ignores whether the box itself is on screen, so the answer also holds before
    // the first show.
    for (ButtonIcon* button : {eye_, clear_, filter_}) {
        if (button && button->isVisibleTo(this))
            return button;
    }
    return nullptr;
}

bool FieldOutlinedText::isObscured() const
{
    const auto* line = lineEdit();
    return line && line->echoMode() == QLineEdit::Password;
}

QSize FieldOutlinedText::sizeHint() const
{
    return {240, std::max(56, layout()->sizeHint().height())};
}

void FieldOutlinedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 pen: the stroke is centred on the path and would otherwise be cut off at the
    // widget's edge.
    const qreal inset = options_.borderColor ? 0.75 : 0;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // At most half the height: radius 32 on a box 56 high without a border becomes 28, which gives
    // round ends; at 100 high it stays 32.
    const qreal radius = std::min<qreal>(options_.borderRadius, area.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    painter.fillPath(shape, options_.fillColor.value_or(ThemeHelpers::primaryContainer()));
    if (options_.borderColor) {
        painter.setPen(QPen(*options_.borderColor, 1.5));
        painter.drawPath(shape);
    }
}

FieldOutlinedSearch::FieldOutlinedSearch(SearchOptions options, QWidget* parent)
    : FieldOutlinedText({.hint = QStringLiteral("Suchen"),
                         .autofocus = options.autofocus,
                         .controller = options.controller,
                         .fillColor = ThemeHelpers::primaryContainer(),
                         .onSubmitted = std::move(options.onSubmitted),
                         .borderRadius = 32,
                         .showClearButton = true,
                         .showFilterButton = options.showFilterButton,
                         .onFilter = std::move(options.onFilter),
                         .prefixIcon = Symbols::search},
                        parent)
{
    setObjectName(QStringLiteral("FieldOutlinedSearch"));
}
