#pragma once

// The lock screen's prompt for a signed-in user who has no PIN yet: the account's password opens the
// device, so a user is never locked out before setting a PIN. It only collects the entry; the lock's view
// model checks it with the backend and reports an error or closes the prompt.

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class BaseText;
class DialogAlertContent;
class FieldOutlinedText;
class QLineEdit;

class PasswordUnlockDialog final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString subtitle;
        std::optional<QString> errorText;
        std::function<void(const QString&)> onSubmit;
        std::function<void()> onCancel;
    };

    explicit PasswordUnlockDialog(Options options, QWidget* parent = nullptr);

    // A new error empties the entry for the next try.
    void setErrorText(const QString& text);
    // While the backend checks, the entry and the button wait.
    void setBusy(bool busy);
    QLineEdit* field() const;
    QString shownError() const;
    DialogAlertContent* frame() const { return frame_; }
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Options options_;
    DialogAlertContent* frame_ = nullptr;
    FieldOutlinedText* password_ = nullptr;
    QWidget* errorBox_ = nullptr;
    BaseText* error_ = nullptr;
};
