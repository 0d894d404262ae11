/*
 * Shows a password field in an alert frame and passes the entry to the owner's callback. Enter in
 * the field and the primary button both end in submit, which neither checks the text nor closes
 * the prompt. The owner answers through setBusy and setErrorText, and both return the focus to the
 * field so that typing can go on.
 */
#include "app/ui/office/screens/lock/password_unlock_dialog.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"

PasswordUnlockDialog::PasswordUnlockDialog(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("PasswordUnlockDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TextBodyMedium(options_.subtitle));
    column->addWidget(new HeightM);
    password_ = new FieldOutlinedText({.hint = QStringLiteral("Passwort"),
                                       .onSubmitted = [this](const QString&) { submit(); },
                                       .isPassword = true,
                                       .autofillHints = {QStringLiteral("password")}});
    password_->lineEdit()->setAccessibleName(QStringLiteral("Passwort"));
    column->addWidget(password_);
    // White on the error colour, as the PIN prompt shows its errors: readable on any prompt colour.
    errorBox_ = new QWidget;
    errorBox_->setObjectName(QStringLiteral("PasswordError"));
    errorBox_->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the background and the rounding off the label inside.
    // HexArgb is needed because the default colour name drops the alpha value.
    errorBox_->setStyleSheet(QStringLiteral("#PasswordError { background: %1; border-radius: 16px; }")
                                 .arg(ThemeHelpers::withAlpha(ThemeHelpers::error(), qRound(255 * 0.92)).name(QColor::HexArgb)));
    auto* errorLayout = new QVBoxLayout(errorBox_);
    errorLayout->setContentsMargins(16, 8, 16, 8);
    error_ = new TextBodySmall(options_.errorText.value_or(QString()), {.color = ThemeHelpers::white()});
    errorLayout->addWidget(error_);
    errorBox_->setVisible(options_.errorText.has_value());
    column->addWidget(new HeightS);
    column->addWidget(errorBox_);

    // closeOnAction is off because the outcome is not known at the click; the prompt must remain
    // to show a possible error.
    frame_ = new DialogAlertContent({.title = options_.title,
                                     .content = content,
                                     .primaryLabel = QStringLiteral("Entsperren"),
                                     .cancelLabel = QStringLiteral("Abbrechen"),
                                     .onPrimaryAction = [this] { submit(); },
                                     .onCancel = [this] {
                                         if (options_.onCancel)
                                             options_.onCancel();
                                     },
                                     .closeOnAction = false});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

QLineEdit* PasswordUnlockDialog::field() const
{
    return password_->lineEdit();
}

QString PasswordUnlockDialog::shownError() const
{
    // Asks whether the box would be visible if the dialog were, so an error is also reported
    // before the dialog is on screen.
    return errorBox_->isVisibleTo(this) ? error_->text() : QString();
}

// Passes on whatever is in the field, including an empty entry.
void PasswordUnlockDialog::submit()
{
    if (options_.onSubmit)
        options_.onSubmit(field()->text());
}

// An empty text hides the error box. The entry is cleared and focused in either case.
void PasswordUnlockDialog::setErrorText(const QString& text)
{
    error_->setText(text);
    errorBox_->setVisible(!text.isEmpty());
    field()->clear();
    field()->setFocus(Qt::OtherFocusReason);
}

void PasswordUnlockDialog::setBusy(bool busy)
{
    password_->setEnabled(!busy);
    // The frame may have no primary button, hence the check.
    if (ButtonPrimary* primary = frame_->primaryButton())
        primary->setEnabled(!busy);
    // A disabled field cannot hold the focus, so it is given back once the wait ends. This also
    // covers an error set while still busy, when the focus request had no effect.
    if (!busy)
        field()->setFocus(Qt::OtherFocusReason);
}

void PasswordUnlockDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the frame: the dialog may only now be placed in its window.
    QTimer::singleShot(0, this, [this] {
        // The dialog may have been hidden again before the timer fires; if it is destroyed, the
        // timer's context object cancels the call.
        if (isVisible())
            field()->setFocus(Qt::OtherFocusReason);
    });
}
