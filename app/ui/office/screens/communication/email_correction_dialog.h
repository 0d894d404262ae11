#pragma once

// "E-Mail korrigieren": for a failed or skipped e-mail that still needs the practice, send it again to a
// corrected address or mark the failure as dealt with. The dialog writes nothing itself: the two actions
// are the caller's, and the dialog closes (answering true) only after one of them succeeded; a failed one
// leaves it open for another try.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>

#include "app/data/entities/sent_email.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/async/life_guard.h"

class ButtonOutlined;
class ButtonPrimary;
class FieldOutlinedText;

class EmailCorrectionDialog final : public DialogCard {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 460;

    struct Actions {
        // The new address, trimmed; true when the mail went out again.
        std::function<QCoro::Task<bool>(QString address)> onResend;
        std::function<QCoro::Task<bool>()> onIgnore;
    };

    EmailCorrectionDialog(const SentEmail& email, Actions actions, DialogClose<bool> close = {},
                          QWidget* parent = nullptr);
    ~EmailCorrectionDialog() override;

    static QCoro::Task<std::optional<bool>> show(QWidget* context, SentEmail email, Actions actions);

    bool isBusy() const { return busy_; }
    FieldOutlinedText* addressField() const { return address_; }
    ButtonPrimary* resendButton() const { return resend_; }
    ButtonOutlined* ignoreButton() const { return ignore_; }
    // What the two buttons do.
    QCoro::Task<void> resend();
    QCoro::Task<void> ignore();

private:
    void setBusy(bool busy);
    QCoro::Task<void> run(std::function<QCoro::Task<bool>()> action);

    Actions actions_;
    DialogClose<bool> close_;
    FieldOutlinedText* address_ = nullptr;
    ButtonPrimary* resend_ = nullptr;
    ButtonOutlined* ignore_ = nullptr;
    bool busy_ = false;
    LifeGuard life_;
};
