#pragma once

// The sign-in page's logic: a one-time sign-in link by e-mail (the default), password sign-in,
// registration, re-sending the registration's confirmation and a link for setting the password. Each
// address has its own mail cooldown (kept for the life of the page): after a mail was asked for, or the
// backend refused one for sending too many, no further mail is asked for that address until it ends.
// A successful sign-in needs nothing here: the session listener leaves the page.
//
// Toasts after an awaited request appear only while the page that handed itself over as dialog parent is
// still shown.

#include <chrono>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>

#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/backend/backend_client.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

enum class LoginScreenState { initial, password, sendingLink, emailSent, registrationSent };

struct LoginState {
    std::optional<QString> emailError;
    bool showEmailError = false;
    LoginScreenState screenState = LoginScreenState::initial;
    // A password sign-in, registration, re-send or reset request is running.
    bool authBusy = false;
    // Until when no further mail may be asked for the address now typed.
    std::optional<DateTime> mailCooldownUntil;
    // The typed address is the shared test account.
    bool tester = false;

    bool operator==(const LoginState&) const = default;
};

class LoginViewModel final : public StateViewModel<LoginState> {
    Q_OBJECT
public:
    // Where every mailed link leads: the program's own address, handed back to it by the system.
    static inline const QString kRedirect = QStringLiteral("de.lumrik.praxis://login-callback");
    static constexpr std::chrono::seconds kDefaultMailCooldown{30};

    struct Dependencies {
        std::shared_ptr<BackendClient> backend;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
        QString testAccountEmail;
        // Only the password card: the backend's administration makes the accounts and sends no links.
        bool passwordOnly = false;
        // The backend writes its mails to a local outbox instead of sending them; the messages say so.
        bool localOutbox = false;
    };

    // `initialEmail` fills the e-mail field (trimmed) unless it is blank.
    LoginViewModel(Dependencies dependencies, std::optional<QString> initialEmail = std::nullopt,
                   QObject* parent = nullptr);
    ~LoginViewModel() override;

    TextController& email() const { return *email_; }
    TextController& password() const { return *password_; }

    QCoro::Task<void> sendMagicLink();
    QCoro::Task<void> login();
    QCoro::Task<void> registerAccount();
    QCoro::Task<void> resendConfirmation();
    QCoro::Task<void> sendPasswordReset();
    // Enter in the e-mail field of the first card: the test account signs in with its password, everybody
    // else asks for a link.
    QCoro::Task<void> submitEmail();
    // Signs in with a link from a mail of the embedded backend's outbox.
    QCoro::Task<void> openMailLink(QString link);
    void showPasswordLogin();
    void cancel();
    std::optional<DateTime> mailCooldownUntil() const { return state().mailCooldownUntil; }
    bool passwordOnly() const { return dependencies_.passwordOnly; }

    // The German labels of the rules a new password breaks, in rule order; empty when it is acceptable.
    // Only ASCII letters and digits count.
    static QStringList missingPasswordRequirements(const QString& password);
    // "Das Passwort braucht " + the labels + ".".
    static QString passwordRequirementsMessage(const QStringList& missing);

private:
    enum class MailRequest { confirmation, passwordReset };
    // Asks the backend for the mail; the cooldown, toasts and log lines of both kinds.
    QCoro::Task<void> requestMail(MailRequest request);
    void onEmailChanged(const QString& text);
    bool validateEmail();
    bool validatePassword();
    bool validateRegisterPassword();
    void startMailCooldown(std::chrono::seconds duration = kDefaultMailCooldown);
    std::optional<QString> mailRateLimitHint(const std::exception_ptr& error);
    QString normalisedEmail() const;
    DateTime now() const;

    Dependencies dependencies_;
    std::shared_ptr<TextController> email_;
    std::shared_ptr<TextController> password_;
    QHash<QString, DateTime> cooldowns_;
};

// The developer log's description of a failed request: the error's text and, for a backend error, its
// code and message.
QString describeAuthError(const std::exception_ptr& error);
// The backend error's message, or the text of any other error.
QString authErrorMessage(const std::exception_ptr& error);
