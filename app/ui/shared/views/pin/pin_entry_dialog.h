#pragma once

// Every PIN is typed into PinEntryDialog: one placeholder per digit that fills as digits come, submitted
// by itself with the last digit, optionally typed a second time to confirm, optionally checked by the
// owner's rule. The digits go into a hidden line edit in password mode that keeps digits only (a paste
// included) and at most pinLength of them; nothing can be copied out of it.

#include <functional>
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/async/life_guard.h"

class BaseText;
class ButtonOutlined;
class DialogAlertContent;
class QLineEdit;

struct PinEntryDialogOptions {
    QString title;
    QString subtitle;
    // An error from the owner, under the digits.
    std::optional<QString> errorText;
    // The primary colour when none.
    std::optional<QColor> backgroundColor;
    // The secondary colour when none.
    std::optional<QColor> buttonColor;
    // A complete PIN goes here and the dialog stays open; without it the dialog closes with the PIN.
    std::function<void(const QString&)> onSubmit;
    // The cancel button's action; without it cancelling closes the dialog without a PIN.
    std::function<void()> onCancel;
    int pinLength = 4;
    // A shorter length at which the digits typed so far go to onLegacySubmit (and are not submitted).
    std::optional<int> legacyPinLength;
    std::function<void(const QString&)> onLegacySubmit;
    bool showCancel = false;
    // Checks a complete PIN in the first phase: the message, or none.
    std::function<std::optional<QString>(const QString&)> validator;
    // With one, the PIN is typed twice; the confirmation phase's title.
    std::optional<QString> confirmTitle;
    // The confirmation phase's message; the subtitle when none.
    std::optional<QString> confirmSubtitle;
};

class PinEntryDialog final : public QWidget {
    Q_OBJECT
public:
    using Options = PinEntryDialogOptions;

    static constexpr int kCellWidth = 44;
    static constexpr int kFieldHeight = 78;

    explicit PinEntryDialog(Options options, DialogClose<QString> close = {}, QWidget* parent = nullptr);
    ~PinEntryDialog() override;

    // The owner's rebuild with a new error text: a new, different one empties the field.
    void setErrorText(std::optional<QString> errorText);

    QLineEdit* field() const { return field_; }
    // The message shown under the digits: the dialog's own, else the owner's.
    std::optional<QString> shownError() const;
    bool isConfirming() const { return firstPin_.has_value(); }
    QString title() const;
    QString message() const;
    // The placeholders as shown: "•" per typed digit, "0" per missing one.
    QString cells() const;
    ButtonOutlined* cancelButton() const { return cancel_; }
    DialogAlertContent* frame() const { return frame_; }

    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Each time it shows (also after a lock animation kept it hidden) the field takes the keyboard.
    void showEvent(QShowEvent* event) override;

private:
    void onEdited(const QString& typed);
    void retry(const QString& message);
    void refresh();
    void requestFocus();

    Options options_;
    DialogClose<QString> close_;
    DialogAlertContent* frame_ = nullptr;
    QLineEdit* field_ = nullptr;
    BaseText* message_ = nullptr;
    QWidget* cellsRow_ = nullptr;
    QWidget* errorBox_ = nullptr;
    BaseText* errorLabel_ = nullptr;
    ButtonOutlined* cancel_ = nullptr;
    std::optional<QString> firstPin_;
    std::optional<QString> localError_;
    LifeGuard alive_;
};

struct PinPromptOptions {
    QString title;
    QString subtitle;
    int pinLength = 4;
    std::function<std::optional<QString>(const QString&)> validator;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> buttonColor;
};

// A PIN typed twice ("PIN bestätigen"), in a dialog over the application's root window; none when
// cancelled or dismissed.
QCoro::Task<std::optional<QString>> showPinEntryDialog(QWidget* context, PinPromptOptions options);

// A new PIN: showPinEntryDialog refusing weak PINs with "PIN zu einfach. " and the reason.
QCoro::Task<std::optional<QString>> promptForNewPin(QWidget* context, QString title, QString subtitle, int pinLength,
                                                    std::optional<QColor> backgroundColor = std::nullopt,
                                                    std::optional<QColor> buttonColor = std::nullopt);

// Shows a PIN read back from the server, with a "Verstanden" button; completes when it closes.
QCoro::Task<void> showGeneratedPinDialog(QWidget* context, QString title, QString message, QString pin);
