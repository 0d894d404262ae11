/*
 * Runs sign-in, registration and mail requests against the backend and turns their outcome into
 * LoginState changes and toasts. A request from the form validates its input, marks the state as
 * busy or sending, awaits the backend and then reports. Exceptions are kept as a pointer, so that
 * success and failure pass the same check that the view model still exists before any member is
 * touched. Mail cooldowns are remembered per address, while the state carries only the one for the
 * address currently in the field.
 */
#include "app/ui/office/screens/login/login_view_model.h"

#include <algorithm>

#include <QRegularExpression>

#include "app/utils/auth_rate_limit.h"
#include "app/utils/email_address.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// What a mailed link's request tells: the embedded backend lays the mail into its local outbox.
QString sentText(bool confirmation, bool localOutbox)
{
    if (localOutbox)
        return confirmation ? u"Die Bestätigungs-E-Mail liegt im lokalen Postausgang."_s
                            : u"Der Link zum Festlegen deines Passworts liegt im lokalen Postausgang."_s;
    return confirmation ? u"Bestätigungs-E-Mail erneut gesendet. Bitte prüfe dein Postfach (auch den Spam-Ordner)."_s
                        : u"Wir haben dir einen Link zum Festlegen deines Passworts geschickt. Bitte prüfe dein "
                          "Postfach (auch den Spam-Ordner)."_s;
}

// Sorts an exception by rethrowing it, the only portable way to see the type behind an
// exception_ptr. Anything but a BackendError gives nullopt. The pointer must not be null, as
// rethrowing a null one is undefined behaviour.
std::optional<BackendError> backendError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError& backend) {
        return backend;
    } catch (...) {
        return std::nullopt;
    }
}

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return u"unbekannter Fehler"_s;
    }
}

} // namespace

// Text for the user: a BackendError speaks through its own message, any other exception through
// what().
QString authErrorMessage(const std::exception_ptr& error)
{
    if (const std::optional<BackendError> backend = backendError(error))
        return backend->message();
    return errorText(error);
}

QString describeAuthError(const std::exception_ptr& error)
{
    // Text for the log: what() comes first, and a BackendError adds a second line with its code
    // and message. The three values go into one arg() call, so a "%1" inside a message is not
    // replaced in turn.
    QString line = errorText(error);
    if (const std::optional<BackendError> backend = backendError(error)) {
        // The backend has no HTTP status to tell here.
        line += u"\n   → AuthException code=%1, status=%2, message=%3"_s.arg(backend->code, u"null"_s, backend->message());
    }
    return line;
}

// The base class is initialised before the members, so dependencies.toasts is read before the
// dependencies are moved away.
LoginViewModel::LoginViewModel(Dependencies dependencies, std::optional<QString> initialEmail, QObject* parent)
    : StateViewModel<LoginState>(LoginState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      email_(std::make_shared<TextController>()),
      password_(std::make_shared<TextController>())
{
    if (dependencies_.passwordOnly)
        update([](LoginState& s) { s.screenState = LoginScreenState::password; });
    if (initialEmail && !initialEmail->trimmed().isEmpty())
        email_->setText(initialEmail->trimmed());
    // Connected only after the initial address is set, so the handler is called once by hand below
    // instead of by the signal. Without that call a prefilled test address would not set the
    // tester flag.
    connect(email_.get(), &TextController::textChanged, this, &LoginViewModel::onEmailChanged);
    if (!email_->text().isEmpty())
        onEmailChanged(email_->text());
}

LoginViewModel::~LoginViewModel() = default;

DateTime LoginViewModel::now() const
{
    return DateTime::now(*dependencies_.clock);
}

QString LoginViewModel::normalisedEmail() const
{
    return email_->text().trimmed().toLower();
}

void LoginViewModel::onEmailChanged(const QString& text)
{
    // Compares the raw text, so a trailing space or different case does not count as the test
    // account. An empty configured address switches the comparison off, otherwise an empty field
    // would match it.
    const bool tester = !dependencies_.testAccountEmail.isEmpty() && text == dependencies_.testAccountEmail;
    if (tester != state().tester)
        update([&](LoginState& s) { s.tester = tester; });
    // Looks up the cooldown of the address just typed: switching to another address hides a
    // running cooldown, switching back shows it again. Entries that have run out are ignored, not
    // removed.
    std::optional<DateTime> until;
    if (const auto found = cooldowns_.constFind(normalisedEmail()); found != cooldowns_.constEnd() && found->isAfter(now()))
        until = *found;
    if (until != state().mailCooldownUntil)
        update([&](LoginState& s) { s.mailCooldownUntil = until; });
}

bool LoginViewModel::validateEmail()
{
    // The outcome goes into the state, where it is shown at the field, unlike password problems,
    // which are told by a toast. A valid address also clears the error of an earlier attempt.
    const QString trimmed = email_->text().trimmed();
    if (trimmed.isEmpty()) {
        update([](LoginState& s) {
            s.emailError = u"E-Mail darf nicht leer sein."_s;
            s.showEmailError = true;
        });
        return false;
    }
    if (!isValidEmailAddress(trimmed)) {
        update([](LoginState& s) {
            s.emailError = u"Bitte gib eine gültige E-Mail-Adresse ein."_s;
            s.showEmailError = true;
        });
        return false;
    }
    update([](LoginState& s) {
        s.emailError.reset();
        s.showEmailError = false;
    });
    return true;
}

bool LoginViewModel::validatePassword()
{
    // Signing in only asks for a password that is not empty; the rules on length and characters
    // apply to registration.
    if (!password_->text().isEmpty())
        return true;
    toastService().logBlocked(dialogParent(), u"Bitte gib dein Passwort ein."_s);
    return false;
}

QStringList LoginViewModel::missingPasswordRequirements(const QString& password)
{
    // Collects every unmet rule instead of stopping at the first. "abc1" has 4 characters and no
    // capital, so the message becomes "Das Passwort braucht mindestens 8 Zeichen, einen
    // Großbuchstaben." The ranges cover ASCII only: "ä" does not count as a lowercase letter.
    QStringList missing;
    const auto has = [&](char16_t from, char16_t to) {
        return std::any_of(password.begin(), password.end(),
                           [&](QChar c) { return c.unicode() >= from && c.unicode() <= to; });
    };
    if (password.size() < 8)
        missing << u"mindestens 8 Zeichen"_s;
    if (!has(u'a', u'z'))
        missing << u"einen Kleinbuchstaben"_s;
    if (!has(u'A', u'Z'))
        missing << u"einen Großbuchstaben"_s;
    if (!has(u'0', u'9'))
        missing << u"eine Ziffer"_s;
    return missing;
}

QString LoginViewModel::passwordRequirementsMessage(const QStringList& missing)
{
    return u"Das Passwort braucht "_s + missing.join(u", "_s) + u"."_s;
}

bool LoginViewModel::validateRegisterPassword()
{
    const QStringList missing = missingPasswordRequirements(password_->text());
    if (missing.isEmpty())
        return true;
    toastService().logBlocked(dialogParent(), passwordRequirementsMessage(missing));
    return false;
}

void LoginViewModel::startMailCooldown(std::chrono::seconds duration)
{
    // Writes the end time to both places: the table, so that it survives a change of address, and
    // the state, so that the card shows it at once. With 42 seconds started at 10:00:00 the
    // cooldown ends at 10:00:42.
    const DateTime until = now().add(duration);
    cooldowns_.insert(normalisedEmail(), until);
    update([&](LoginState& s) { s.mailCooldownUntil = until; });
}

std::optional<QString> LoginViewModel::mailRateLimitHint(const std::exception_ptr& error)
{
    // Returns nullopt when the error is no mail rate limit. Otherwise it also starts a cooldown
    // with the wait taken from the error, so calling it does more than produce a text.
    const std::optional<std::chrono::seconds> wait = authEmailCooldown(error);
    if (!wait)
        return std::nullopt;
    startMailCooldown(*wait);
    return u"Wir haben gerade eben schon eine Mail geschickt. Bitte warte "_s + remainingCooldownLabel(*wait)
           + u" und sieh auch im Spam-Ordner nach."_s;
}

QCoro::Task<void> LoginViewModel::sendMagicLink()
{
    if (!validateEmail())
        co_return;
    update([](LoginState& s) { s.screenState = LoginScreenState::sendingLink; });
    // Taken before the await, because the view model may be destroyed while the request is
    // running.
    const LifeGuard::Token alive = lifeToken();
    std::exception_ptr failure;
    try {
        co_await dependencies_.backend->signInWithOtp(email_->text().trimmed(), kRedirect);
    } catch (...) {
        failure = std::current_exception();
    }
    // The token lives in the coroutine and is asked first; isDisposed() reads the object itself
    // and may only run once the token says it still exists.
    if (!alive || isDisposed())
        co_return;
    if (!failure) {
        startMailCooldown();
        update([](LoginState& s) { s.screenState = LoginScreenState::emailSent; });
        co_return;
    }
    // Leaves the sending card before anything else, so the form returns even when there is no
    // dialog parent for a toast. The hint is fetched before that check too, since fetching it
    // starts the cooldown.
    update([](LoginState& s) { s.screenState = LoginScreenState::initial; });
    const std::optional<QString> hint = mailRateLimitHint(failure);
    if (!hasDialogParent())
        co_return;
    if (hint)
        toastService().logBlocked(dialogParent(), *hint);
    else
        toastService().logError(dialogParent(), u"Login-Link konnte gerade nicht gesendet werden. Bitte versuche es erneut."_s);
}

QCoro::Task<void> LoginViewModel::login()
{
    // The address is checked first, and a bad one ends the attempt before the password toast can
    // appear.
    if (!validateEmail() || !validatePassword())
        co_return;
    update([](LoginState& s) { s.authBusy = true; });
    const LifeGuard::Token alive = lifeToken();
    std::exception_ptr failure;
    try {
        co_await dependencies_.backend->signInWithPassword(email_->text().trimmed(), password_->text());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        co_return;
    if (failure) {
        devLog(u"❌ Anmeldung fehlgeschlagen: "_s + describeAuthError(failure));
        if (hasDialogParent()) {
            // Picks the toast by error code: a fingerprint problem shows the backend's message
            // unchanged, wrong credentials also mention the unconfirmed registration, and
            // everything else gets a general error.
            const std::optional<BackendError> backend = backendError(failure);
            if (backend && backend->code.startsWith(u"server_fingerprint"_s)) // what the device found, in its words
                toastService().logBlocked(dialogParent(), backend->message());
            else if (backend && backend->code == u"invalid_credentials"_s)
                toastService().logBlocked(dialogParent(), u"Anmeldung fehlgeschlagen. Prüfe E-Mail und Passwort. Falls du dich "
                                                   "gerade registriert hast, bestätige zuerst den Link in der "
                                                   "Bestätigungs-E-Mail."_s);
            else
                toastService().logError(dialogParent(), u"Anmeldung fehlgeschlagen. Bitte prüfe E-Mail und Passwort."_s);
        }
    }
    // Reached after success as well as failure. A successful sign-in changes nothing else in this
    // state.
    update([](LoginState& s) { s.authBusy = false; });
}

QCoro::Task<void> LoginViewModel::registerAccount()
{
    if (!validateEmail() || !validateRegisterPassword())
        co_return;
    update([](LoginState& s) { s.authBusy = true; });
    const LifeGuard::Token alive = lifeToken();
    std::exception_ptr failure;
    SignUpAnswer answer;
    try {
        answer = co_await dependencies_.backend->signUp(email_->text().trimmed(), password_->text(), kRedirect);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        co_return;
    if (failure) {
        devLog(u"❌ Registrierung fehlgeschlagen: "_s + describeAuthError(failure));
        if (hasDialogParent())
            toastService().logError(dialogParent(), u"Registrierung fehlgeschlagen: "_s + authErrorMessage(failure));
    } else if (!hasDialogParent()) {
        // The page has gone; nothing more to show.
    } else if (answer.user && answer.identities && answer.identities->isEmpty()) {
        // A user with an empty identity list is taken as an address that already has an account.
        // The list must be present: a missing one does not lead here.
        toastService().logInfo(dialogParent(), u"Diese E-Mail ist bereits registriert. Bitte melde dich an — falls du dein "
                                        "Passwort nicht kennst, nutze den Login-Link oder setze das Passwort zurück."_s);
    } else if (!answer.session) {
        // An account without a session still waits for its confirmation mail, so the cooldown
        // starts as after any mail sent. With a session neither branch applies and only the busy
        // flag is cleared.
        startMailCooldown();
        update([](LoginState& s) { s.screenState = LoginScreenState::registrationSent; });
    }
    update([](LoginState& s) { s.authBusy = false; });
}

QCoro::Task<void> LoginViewModel::resendConfirmation()
{
    co_await requestMail(MailRequest::confirmation);
}

QCoro::Task<void> LoginViewModel::sendPasswordReset()
{
    co_await requestMail(MailRequest::passwordReset);
}

QCoro::Task<void> LoginViewModel::requestMail(MailRequest request)
{
    // Shared path of confirmation and password reset. Only the address is needed, so the password
    // is not checked.
    if (!validateEmail())
        co_return;
    const bool confirmation = request == MailRequest::confirmation;
    update([](LoginState& s) { s.authBusy = true; });
    const LifeGuard::Token alive = lifeToken();
    const QString email = email_->text().trimmed();
    std::exception_ptr failure;
    try {
        if (confirmation)
            co_await dependencies_.backend->resend(email, kRedirect);
        else
            co_await dependencies_.backend->resetPasswordForEmail(email, kRedirect);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        co_return;
    // Success is told by a toast and the current card stays, whereas sendMagicLink() switches to
    // the card for a sent link.
    if (!failure) {
        startMailCooldown();
        if (hasDialogParent())
            toastService().logInfo(dialogParent(), sentText(confirmation, dependencies_.localOutbox));
    } else {
        devLog((confirmation ? u"❌ Bestätigungs-E-Mail erneut senden fehlgeschlagen: "_s
                             : u"❌ Passwort-Reset senden fehlgeschlagen: "_s)
               + describeAuthError(failure));
        // Fetched before the dialog parent is checked, so that a rate limit starts its cooldown
        // even if no toast can be shown.
        const std::optional<QString> hint = mailRateLimitHint(failure);
        if (hasDialogParent()) {
            if (hint)
                toastService().logBlocked(dialogParent(), *hint);
            else
                toastService().logError(dialogParent(), confirmation
                                                     ? u"Bestätigungs-E-Mail konnte nicht gesendet werden."_s
                                                     : u"Link konnte nicht gesendet werden. Bitte erneut versuchen."_s);
        }
    }
    update([](LoginState& s) { s.authBusy = false; });
}

QCoro::Task<void> LoginViewModel::submitEmail()
{
    // The test account signs in with the password from the field; any other address gets a link by
    // mail.
    if (state().tester)
        co_await login();
    else
        co_await sendMagicLink();
}

// The link is taken by value, so the coroutine owns it whatever the caller does with its copy.
// Success ends silently; only a failure is logged and shown.
QCoro::Task<void> LoginViewModel::openMailLink(QString link)
{
    const LifeGuard::Token alive = lifeToken();
    std::exception_ptr failure;
    try {
        co_await dependencies_.backend->sessionFromLink(std::move(link));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || isDisposed() || !failure)
        co_return;
    // The link itself stays out of the log.
    devLog(u"❌ Anmeldung über den Link fehlgeschlagen: "_s + describeAuthError(failure));
    if (hasDialogParent())
        toastService().logError(dialogParent(), u"Der Link ist ungültig oder abgelaufen: "_s + authErrorMessage(failure));
}

void LoginViewModel::showPasswordLogin()
{
    // Drops an address error left from the previous card. The texts in both fields stay as they
    // are.
    update([](LoginState& s) {
        s.emailError.reset();
        s.showEmailError = false;
        s.screenState = LoginScreenState::password;
    });
}

void LoginViewModel::cancel()
{
    // With administered accounts the password card is the only one, so there is no card to go back
    // to.
    if (dependencies_.passwordOnly)
        return;
    update([](LoginState& s) { s.screenState = LoginScreenState::initial; });
}
