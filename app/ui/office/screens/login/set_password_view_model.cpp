/*
 * Checks a typed password against the rules shared with registration and has the backend store it.
 * The `saving` flag both tells the page what to show and keeps a second save from starting.
 */
#include "app/ui/office/screens/login/set_password_view_model.h"

#include "app/ui/office/screens/login/login_view_model.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

// Base classes are initialised before members, so `dependencies.toasts` is read before
// `dependencies` is moved from.
SetPasswordViewModel::SetPasswordViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<SetPasswordState>(SetPasswordState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      password_(std::make_shared<TextController>())
{
}

SetPasswordViewModel::~SetPasswordViewModel()
{
    dispose();
}

QCoro::Task<void> SetPasswordViewModel::save()
{
    if (state().saving)
        co_return;
    // A copy: typing on while the request runs does not change what is stored.
    const QString typed = password_->text();
    const QStringList missing = LoginViewModel::missingPasswordRequirements(typed);
    if (!missing.isEmpty()) {
        toastService().logBlocked(dialogParent(), LoginViewModel::passwordRequirementsMessage(missing));
        co_return;
    }
    // Taken before the wait, because the view model may be gone afterwards; the token is tested
    // before any member is used again.
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<BackendClient> backend = dependencies_.backend;
    update([](SetPasswordState& s) { s.saving = true; });
    // Keeping the exception lets success and failure pass through the same life check below.
    std::exception_ptr failure;
    try {
        co_await backend->updatePassword(typed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (!failure) {
        toastService().logInfo(dialogParent(),
                               u"Passwort gespeichert. Du kannst dich jetzt mit E-Mail und Passwort anmelden."_s);
    } else {
        devLog(u"❌ Passwort setzen fehlgeschlagen: "_s + describeAuthError(failure));
        toastService().logError(dialogParent(), u"Passwort konnte nicht gesetzt werden: "_s + authErrorMessage(failure));
    }
    // Reached after success and failure alike, so the user can try again.
    update([](SetPasswordState& s) { s.saving = false; });
}
