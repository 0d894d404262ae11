#include "app/ui/office/screens/profile/profile_view_model.h"

#include "app/data/services/office/office_service.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/lock/lock_tile.h"
#include "app/ui/office/session/logout_utils.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<std::optional<QString>> applicationPinPrompt(QWidget* context, OwnPinPrompt prompt)
{
    co_return co_await promptForNewPin(context, prompt.title, prompt.message, prompt.length, prompt.backgroundColor,
                                       prompt.buttonColor);
}

QCoro::Task<void> applicationLogout()
{
    co_await logoutSupabase();
}

} // namespace

ProfileViewModel::ProfileViewModel(Dependencies dependencies, QWidget* context)
    : ViewModelBase(dependencies.toasts), dependencies_(std::move(dependencies)), context_(context)
{
    if (!dependencies_.promptForNewPin)
        dependencies_.promptForNewPin = applicationPinPrompt;
    if (!dependencies_.logout)
        dependencies_.logout = applicationLogout;
    lockState_ = dependencies_.appLock->state();
    listenTo(dependencies_.appLock->observeState(), [this](const AppLockState& state) {
        lockState_ = state;
        notifyListeners();
    });
}

ProfileViewModel::~ProfileViewModel()
{
    alive_.expire();
    dispose();
}

bool ProfileViewModel::asksBeforeActivePrescription() const
{
    if (pendingActivePrescription_)
        return *pendingActivePrescription_;
    const std::optional<UserProfile> profile = lockState_.currentUserProfile();
    return !(profile && profile->confirmActivePrescription == false);
}

bool ProfileViewModel::canChooseActivePrescriptionConfirm() const
{
    return lockState_.currentUserProfile().has_value();
}

bool ProfileViewModel::canLogout() const
{
    return lockState_.canLogout();
}

QString ProfileViewModel::accountEmail() const
{
    if (lockState_.authenticatedUser && !lockState_.authenticatedUser->email.isEmpty())
        return lockState_.authenticatedUser->email;
    if (dependencies_.sessionEmail) {
        if (const std::optional<QString> email = dependencies_.sessionEmail())
            return *email;
    }
    return QString();
}

bool ProfileViewModel::canDeleteAccount() const
{
    return canLogout() && !accountEmail().isEmpty();
}

bool ProfileViewModel::canForceResync() const
{
    return lockState_.effectiveRole() != UserRole::therapist;
}

bool ProfileViewModel::showsDebugTools() const
{
    return lockState_.effectiveRole() == UserRole::admin;
}

bool ProfileViewModel::showsChangePassword() const
{
    return !lockState_.isTherapistAccess() && !lockState_.isLocalUserAccess();
}

QString ProfileViewModel::activeTitle() const
{
    if (lockState_.isTherapistAccess()) {
        const std::optional<Therapist> therapist = lockState_.activeTherapist();
        return (therapist ? therapist->formattedName() : u"Therapeut"_s) + u" ("_s + label(UserRole::therapist) + u')';
    }
    if (lockState_.isLocalUserAccess()) {
        const std::optional<UserProfile> user = lockState_.activeLocalUser();
        const UserRole role = user ? userRoleFromValue(user->role) : UserRole::admin;
        return (user ? user->formattedName() : u"Benutzer"_s) + u" ("_s + label(role) + u')';
    }
    const UserRole role = lockState_.authenticatedUser ? userRoleFromValue(lockState_.authenticatedUser->role)
                                                       : UserRole::admin;
    const QString email = accountEmail();
    if (email.isEmpty())
        return label(role);
    return email + u" ("_s + label(role) + u')';
}

QCoro::Task<void> ProfileViewModel::setAskBeforeActivePrescription(bool value)
{
    const std::optional<UserProfile> profile = lockState_.currentUserProfile();
    if (!profile)
        co_return;
    const LifeGuard::Token alive = alive_.token();
    pendingActivePrescription_ = value;
    notifyListeners();
    bool written = false;
    Row fields = Row::object();
    fields["confirm_active_prescription"] = value ? Row() : Row(false);
    try {
        written = co_await dependencies_.entities->updateFields<UserProfile>(profile->id, std::move(fields));
    } catch (...) {
        written = false;
    }
    if (!alive || written)
        co_return;
    pendingActivePrescription_.reset();
    notifyListeners();
    toastService().logError(context_, u"Einstellung konnte nicht gespeichert werden."_s);
}

QCoro::Task<void> ProfileViewModel::logout()
{
    const LifeGuard::Token alive = alive_.token();
    setBusy(true);
    if (!contextShown())
        co_return;
    co_await dependencies_.logout();
    // A sign-out that failed leaves the screen in place: it must stay usable.
    if (alive && contextShown())
        setBusy(false);
}

QCoro::Task<void> ProfileViewModel::forceResync()
{
    const LifeGuard::Token alive = alive_.token();
    setBusy(true);
    bool failed = false;
    try {
        co_await dependencies_.forceFullResync();
    } catch (...) {
        failed = true;
    }
    if (!alive)
        co_return;
    if (contextShown()) {
        if (failed)
            toastService().logError(context_, u"Synchronisierung fehlgeschlagen."_s);
        else
            toastService().logInfo(context_, u"Synchronisierung abgeschlossen."_s);
    }
    setBusy(false);
}

QCoro::Task<void> ProfileViewModel::setOwnPin()
{
    if (!contextShown())
        co_return;
    const LifeGuard::Token alive = alive_.token();
    OwnPinPrompt prompt;
    if (const std::optional<Therapist> therapist = lockState_.activeTherapist()) {
        const QColor colour = therapist->getColor();
        prompt.backgroundColor = lockTherapistDarkColor(therapist->color);
        prompt.buttonColor = colour;
    }
    const bool therapistInCharge = lockState_.isTherapistAccess();
    prompt.title = therapistInCharge ? u"Therapeuten-PIN vergeben"_s : u"PIN vergeben"_s;
    prompt.length = therapistInCharge ? 4 : (lockState_.effectiveRole() == UserRole::admin ? 6 : 4);
    prompt.message = u"Wähle einen %1-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."_s.arg(
        prompt.length);
    const std::optional<QString> pin = co_await dependencies_.promptForNewPin(context_, prompt);
    if (!alive || !pin)
        co_return;
    setBusy(true);
    const bool saved = co_await dependencies_.appLock->setOwnPin(*pin);
    if (!alive)
        co_return;
    setBusy(false);
    if (saved)
        toastService().logInfo(context_, u"PIN wurde gespeichert."_s);
    else
        toastService().logError(context_, u"PIN konnte nicht gespeichert werden."_s);
}

QCoro::Task<void> ProfileViewModel::resetOnboarding()
{
    const LifeGuard::Token alive = alive_.token();
    // The flags outlive this view model.
    const std::shared_ptr<ValueNotifier<bool>> inProgress = dependencies_.onboardingResetInProgress;
    const std::shared_ptr<ValueNotifier<int>> restart = dependencies_.onboardingRestartRequest;
    const Dependencies steps = dependencies_;
    if (inProgress)
        inProgress->setValue(true);
    try {
        if (steps.privacyConsent)
            co_await steps.privacyConsent->reset();
        if (steps.resetOneTimeHints)
            co_await steps.resetOneTimeHints();
        if (steps.heldMailTriggeredByUser)
            steps.heldMailTriggeredByUser->setValue(false);
        if (steps.office) {
            co_await steps.office->resetActivePrescriptionConfirmation();
            co_await steps.office->resetOnboarding();
        }
    } catch (...) {
        if (inProgress)
            inProgress->setValue(false);
        throw;
    }
    if (inProgress)
        inProgress->setValue(false);
    if (restart)
        restart->setValue(restart->value() + 1);
    if (alive && contextShown())
        toastService().logInfo(context_, u"Onboarding und Hilfe-Hinweise zurückgesetzt — es startet gleich neu."_s);
}
