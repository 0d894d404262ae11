/*
 * Decides what the profile tab offers to the person in charge and carries out their actions. The
 * questions are answered from the lock state, which a subscription copies into this model's state,
 * plus a pending value for the prescription setting. The actions are coroutines that may outlive
 * the model: they take a life token before waiting and check it before they touch members again.
 * Results are reported as toasts on the dialog parent.
 */
#include "app/ui/office/screens/profile/profile_view_model.h"

#include "app/data/services/office/office_service.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/shared/lock_colors.h"

using namespace Qt::StringLiterals;

// The base class is initialised first and reads the lock state and the toasts from `dependencies`;
// only then is the struct moved into the member. `appLock` must not be null.
ProfileViewModel::ProfileViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<ProfileState>(ProfileState{.lock = dependencies.appLock->state()}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies))
{
    listenTo(dependencies_.appLock->observeState(), [this](const AppLockState& lock) {
        update([&](ProfileState& s) {
            s.lock = lock;
            // Makes the new state differ from the last one even when the lock state looks the
            // same.
            ++s.revision;
        });
    });
}

ProfileViewModel::~ProfileViewModel()
{
    dispose();
}

// A choice just made counts before the stored one, so the switch does not jump back during saving.
// Otherwise only a stored false means no; without a profile the answer is yes.
bool ProfileViewModel::asksBeforeActivePrescription() const
{
    if (state().pendingActivePrescription)
        return *state().pendingActivePrescription;
    const std::optional<UserProfile> profile = lockState().currentUserProfile();
    return !(profile && profile->confirmActivePrescription == false);
}

bool ProfileViewModel::canChooseActivePrescriptionConfirm() const
{
    return lockState().currentUserProfile().has_value();
}

bool ProfileViewModel::canLogout() const
{
    return lockState().canLogout();
}

// The lock state's user comes first, then the backend session. An empty string means that neither
// knows an address, and `canDeleteAccount()` and `activeTitle()` test for that.
QString ProfileViewModel::accountEmail() const
{
    if (lockState().authenticatedUser && !lockState().authenticatedUser->email.isEmpty())
        return lockState().authenticatedUser->email;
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

// Goes by the effective role, so a local user with the therapist role is refused as well.
bool ProfileViewModel::canForceResync() const
{
    return lockState().effectiveRole() != UserRole::therapist;
}

bool ProfileViewModel::showsDebugTools() const
{
    return lockState().effectiveRole() == UserRole::admin;
}

// Therapist and local user access are ruled out, which leaves the signed-in account itself.
bool ProfileViewModel::showsChangePassword() const
{
    return !lockState().isTherapistAccess() && !lockState().isLocalUserAccess();
}

// Tries therapist, local user and account in that order. If the record is not found, a general
// word stands in for the name; an account without an address shows its role alone, without
// brackets.
QString ProfileViewModel::activeTitle() const
{
    if (lockState().isTherapistAccess()) {
        const std::optional<Therapist> therapist = lockState().activeTherapist();
        return (therapist ? therapist->formattedName() : u"Therapeut"_s) + u" ("_s + label(UserRole::therapist) + u')';
    }
    if (lockState().isLocalUserAccess()) {
        const std::optional<UserProfile> user = lockState().activeLocalUser();
        // The admin fallback only feeds the label. The reload and the debug tools are decided by
        // `effectiveRole()`.
        const UserRole role = user ? userRoleFromValue(user->role) : UserRole::admin;
        return (user ? user->formattedName() : u"Benutzer"_s) + u" ("_s + label(role) + u')';
    }
    const UserRole role = lockState().authenticatedUser ? userRoleFromValue(lockState().authenticatedUser->role)
                                                       : UserRole::admin;
    const QString email = accountEmail();
    if (email.isEmpty())
        return label(role);
    return email + u" ("_s + label(role) + u')';
}

// Shows the new value first and saves afterwards. If saving fails, the pending value is dropped,
// so the stored setting counts again, and an error is shown.
QCoro::Task<void> ProfileViewModel::setAskBeforeActivePrescription(bool value)
{
    const std::optional<UserProfile> profile = lockState().currentUserProfile();
    if (!profile)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    update([&](ProfileState& s) { s.pendingActivePrescription = value; });
    bool written = false;
    Row fields = Row::object();
    // Yes is written as an empty value and no as false, matching the reading side, where only
    // false means no.
    fields["confirm_active_prescription"] = value ? Row() : Row(false);
    try {
        written = co_await dependencies_.entities->updateFields<UserProfile>(profile->id, std::move(fields));
    } catch (...) {
        // An exception is treated like a write that reports failure, so both take the same way
        // back.
        written = false;
    }
    if (!alive || written)
        co_return;
    update([](ProfileState& s) { s.pendingActivePrescription.reset(); });
    toastService().logError(dialogParent(), u"Einstellung konnte nicht gespeichert werden."_s);
}

QCoro::Task<void> ProfileViewModel::logout()
{
    const LifeGuard::Token alive = lifeToken();
    setBusy(true);
    if (!hasDialogParent())
        co_return;
    if (dependencies_.logout)
        co_await dependencies_.logout();
    // A sign-out that failed leaves the screen in place: it must stay usable.
    if (alive && hasDialogParent())
        setBusy(false);
}

QCoro::Task<void> ProfileViewModel::forceResync()
{
    const LifeGuard::Token alive = lifeToken();
    setBusy(true);
    bool failed = false;
    try {
        co_await dependencies_.forceFullResync();
    } catch (...) {
        // Only noted here, so that success and failure share the life check, the toast and the
        // release of the busy state below.
        failed = true;
    }
    if (!alive)
        co_return;
    if (hasDialogParent()) {
        if (failed)
            toastService().logError(dialogParent(), u"Synchronisierung fehlgeschlagen."_s);
        else
            toastService().logInfo(dialogParent(), u"Synchronisierung abgeschlossen."_s);
    }
    setBusy(false);
}

// Checks the right to change the PIN, asks for it, then saves it. Busy is set only for the saving,
// so a cancelled prompt leaves nothing to undo.
QCoro::Task<void> ProfileViewModel::setOwnPin()
{
    if (!hasDialogParent())
        co_return;
    const LifeGuard::Token alive = lifeToken();
    OwnPinPrompt prompt;
    if (const std::optional<Therapist> therapist = lockState().activeTherapist()) {
        const QColor colour = therapist->getColor();
        prompt.backgroundColor = lockTherapistDarkColor(therapist->color);
        prompt.buttonColor = colour;
    }
    const bool therapistInCharge = lockState().isTherapistAccess();
    // Checked before the prompt, so nobody types a PIN that would then be refused.
    if (therapistInCharge && !dependencies_.appLock->canRegenerateTherapistPin(lockState().activeTherapistId.value_or(0))) {
        toastService().logError(dialogParent(), u"Therapeuten-PINs lassen sich nur an einem Gerät ändern, das mit einem "
                                                "Admin-Konto angemeldet ist."_s);
        co_return;
    }
    prompt.title = therapistInCharge ? u"Therapeuten-PIN vergeben"_s : u"PIN vergeben"_s;
    // Therapist access gets 4 digits; otherwise an admin gets 6 and any other role 4. The message
    // below names the same number, so an admin reads "6-stelligen PIN".
    prompt.length = therapistInCharge ? 4 : (lockState().effectiveRole() == UserRole::admin ? 6 : 4);
    prompt.message = u"Wähle einen %1-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."_s.arg(
        prompt.length);
    if (!dependencies_.promptForNewPin)
        co_return;
    const std::optional<QString> pin = co_await dependencies_.promptForNewPin(dialogParent(), prompt);
    if (!alive || !pin)
        co_return;
    setBusy(true);
    const bool saved = co_await dependencies_.appLock->setOwnPin(*pin);
    if (!alive)
        co_return;
    setBusy(false);
    if (saved)
        toastService().logInfo(dialogParent(), u"PIN wurde gespeichert."_s);
    else
        toastService().logError(dialogParent(), u"PIN konnte nicht gespeichert werden."_s);
}

// Runs the reset steps one after the other and skips those whose service is not set. If a step
// throws, the later ones do not run and the earlier ones stay done.
QCoro::Task<void> ProfileViewModel::resetOnboarding()
{
    const LifeGuard::Token alive = lifeToken();
    // The flags outlive this view model.
    const std::shared_ptr<ValueNotifier<bool>> inProgress = dependencies_.onboardingResetInProgress;
    const std::shared_ptr<ValueNotifier<int>> restart = dependencies_.onboardingRestartRequest;
    // The steps are read from this copy after each wait, so the reset can finish even if the
    // screen is closed meanwhile.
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
        // The progress flag must not stay on after a failure. The restart counter is left alone,
        // and the caller gets the exception.
        if (inProgress)
            inProgress->setValue(false);
        throw;
    }
    if (inProgress)
        inProgress->setValue(false);
    // Raised only after the progress flag is off, so whoever reacts finds the reset finished. A
    // counter changes with every request, from 0 to 1 and then to 2, where a flag already set
    // would not.
    if (restart)
        restart->setValue(restart->value() + 1);
    if (alive && hasDialogParent())
        toastService().logInfo(dialogParent(), u"Onboarding und Hilfe-Hinweise zurückgesetzt — es startet gleich neu."_s);
}
