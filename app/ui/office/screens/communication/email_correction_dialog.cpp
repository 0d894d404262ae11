/*
 * Shows a sent mail's status and subject with an editable address, and lets the user resend the
 * mail, ignore it or cancel. Both action buttons lead through run(), which locks them, waits for
 * the callback given by the caller and closes the dialog with true on success. After a false
 * result the dialog stays open for another try. Cancelling closes it without a value, so the
 * caller of show() can tell the two apart. The life token keeps a late answer from touching a
 * destroyed dialog.
 */
#include "app/ui/office/screens/communication/email_correction_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/data/services/communication/sent_email_status.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

EmailCorrectionDialog::EmailCorrectionDialog(const SentEmail& email, Actions actions, DialogClose<bool> close,
                                             QWidget* parent)
    : DialogCard(ThemeHelpers::primaryColor(), parent), actions_(std::move(actions)), close_(std::move(close))
{
    setObjectName(u"EmailCorrectionDialog"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);
    column->addWidget(new TextTitleLarge(u"E-Mail korrigieren"_s, {.textAlign = Qt::AlignHCenter}));
    auto* content = new QWidget;
    content->setFixedWidth(kContentWidth);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    const TextStyle text = ThemeHelpers::bodyMediumOnPrimary();
    auto line = [&](const QString& value) {
        auto* label = new BaseText(value, text, text, TextOptions{});
        body->addWidget(label);
    };
    line(u"Status: "_s + sentEmailStatusLabel(email.status, email.errorMessage, email.recipientEmail));
    line(u"Betreff: "_s + email.subject);
    line(u"Neue E-Mail-Adresse (wird beim Patienten gespeichert):"_s);
    // Starts with the address the mail went to, so a typing error can be corrected in place.
    auto controller = std::make_shared<TextController>(email.recipientEmail);
    address_ = new FieldOutlinedText({.hint = u"E-Mail-Adresse"_s,
                                      .keyboardType = Qt::ImhEmailCharactersOnly,
                                      .controller = controller});
    address_->setObjectName(u"CorrectionAddress"_s);
    body->addWidget(address_);
    auto* actionsRow = new QHBoxLayout;
    actionsRow->setSpacing(8);
    actionsRow->addStretch(1);
    // Both button callbacks hold this token and start nothing once the dialog has expired.
    const LifeGuard::Token alive = life_.token();
    ignore_ = new ButtonOutlined(u"Ignorieren"_s, {.onPressed = [this, alive] {
                                     if (alive)
                                         detach(ignore());
                                 }});
    resend_ = new ButtonPrimary(u"Erneut senden"_s, {.onPressed = [this, alive] {
                                    if (alive)
                                        detach(resend());
                                }});
    actionsRow->addWidget(ignore_);
    actionsRow->addWidget(resend_);
    body->addLayout(actionsRow);
    column->addWidget(content);
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch(1);
    // Not part of setBusy(), so cancelling stays possible while an action runs. That does not stop
    // the action; if the dialog is destroyed meanwhile, run() ends quietly after its wait.
    cancelRow->addWidget(new ButtonOutlined(u"Abbrechen"_s, {.onPressed = [this] {
                                                if (close_)
                                                    close_(std::nullopt);
                                            },
                                            .outlineColor = ThemeHelpers::secondaryColor()}));
    column->addLayout(cancelRow);
}

EmailCorrectionDialog::~EmailCorrectionDialog()
{
    // Marks the tokens as dead before the members go, so a run() still waiting returns without
    // using them.
    life_.expire();
}

QCoro::Task<std::optional<bool>> EmailCorrectionDialog::show(QWidget* context, SentEmail email, Actions actions)
{
    // The builder owns the mail and the callbacks, so they stay valid however long the dialog
    // takes to be built.
    std::function<QWidget*(DialogClose<bool>)> build = [email = std::move(email),
                                                         actions = std::move(actions)](DialogClose<bool> close) {
        return new EmailCorrectionDialog(email, actions, std::move(close));
    };
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(build));
    co_return co_await shown;
}

void EmailCorrectionDialog::setBusy(bool busy)
{
    // The flag backs up the disabled buttons: resend() and ignore() check it themselves, however
    // they are called.
    busy_ = busy;
    resend_->button()->setEnabled(!busy);
    ignore_->button()->setEnabled(!busy);
}

QCoro::Task<void> EmailCorrectionDialog::resend()
{
    const QString address = address_->controller().text().trimmed();
    // A blank address, a running action or a missing callback ends the call silently, and the
    // dialog stays as it is.
    if (address.isEmpty() || busy_ || !actions_.onResend)
        co_return;
    // Callback and address are copied into the action, so it does not depend on the dialog while
    // it runs.
    const auto onResend = actions_.onResend;
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    std::function<QCoro::Task<bool>()> action = [onResend, address] { return onResend(address); };
    QCoro::Task<void> running = run(std::move(action));
    co_await running;
}

QCoro::Task<void> EmailCorrectionDialog::ignore()
{
    if (busy_ || !actions_.onIgnore)
        co_return;
    std::function<QCoro::Task<bool>()> action = actions_.onIgnore;
    QCoro::Task<void> running = run(std::move(action));
    co_await running;
}

// Takes the action by value, which keeps its captured data alive in this coroutine until the wait
// is over.
QCoro::Task<void> EmailCorrectionDialog::run(std::function<QCoro::Task<bool>()> action)
{
    const LifeGuard::Token alive = life_.token();
    // Locked before the action is called, because it may already run code before the first wait.
    setBusy(true);
    QCoro::Task<bool> running = action();
    const bool done = co_await running;
    if (!alive)
        co_return;
    // Unlocked first, so that after a false result the user can change the address and try again.
    // Closing comes last, and nothing after it uses the dialog.
    setBusy(false);
    if (done && close_)
        close_(true);
}
