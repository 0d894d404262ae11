// The practice page's users, invitations, PINs and devices. Managing them is for administrators: every
// operation refuses anyone else with a toast, whatever the screen shows.

#include "app/ui/office/screens/office/office_view_model.h"

#include <QPointer>

#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/utils/email_address.h"
#include "platform/errors/error_hook.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

const QString kOnlyAdmins = u"Nur Admins können Benutzer und Geräte verwalten."_s;
const QString kInviteFailed = u"Benutzer konnte nicht eingeladen werden. Bitte versuche es erneut."_s;

// Accepts 200 up to and including 299; a 300 already counts as failure.
bool succeeded(const FunctionResponse& response)
{
    return response.status >= 200 && response.status < 300;
}

} // namespace

// Creates the controllers of the invitation form and starts the two subscriptions. Both sources
// are optional, and a missing one leaves its part of the state as it was.
void OfficeViewModel::followUsersAndDevices()
{
    for (auto& field : inviteFields_)
        field = std::make_shared<TextController>();
    const OfficeUsersAccess& access = d_.users;
    if (access.lockState) {
        listenTo(*access.lockState, [this](const AppLockState& lock) {
            // The lock state can change for other reasons; without this test each of those would
            // raise the revision for nothing.
            if (lock.isTestPractice == state().isTestPractice)
                return;
            update([&](OfficeState& s) {
                s.isTestPractice = lock.isTestPractice;
                ++s.revision;
            });
        });
    }
    // followDevices calls observeDevices without testing it again, so this check is its
    // precondition.
    if (access.observeDevices)
        detach(followDevices());
}

// Prepares the device list step by step: own device key, registry start, office id, then the
// subscription. A missing key or registry callback is skipped, while a missing office id ends the
// set-up quietly.
QCoro::Task<void> OfficeViewModel::followDevices()
{
    const LifeGuard::Token alive = lifeToken();
    try {
        if (d_.users.deviceKey)
            deviceKey_ = d_.users.deviceKey();
        if (d_.users.startRegistry)
            co_await d_.users.startRegistry();
        // The token is asked again after each wait, since d_ and the other members must not be
        // touched once the view model is gone.
        if (!alive)
            co_return;
        if (!d_.officeId)
            co_return;
        const qint64 officeId = co_await d_.officeId();
        // An id of zero or less means there is no office to observe.
        if (!alive || officeId <= 0)
            co_return;
        // Each emission replaces the whole list. Stream errors need their own handler, because the
        // surrounding catch only covers the set-up and this coroutine has finished by the time
        // later errors arrive.
        listenTo(
            d_.users.observeDevices(officeId),
            [this](const std::vector<OfficeDevice>& devices) {
                update([&](OfficeState& s) {
                    s.devices = devices;
                    ++s.revision;
                });
            },
            [](std::exception_ptr error) { devLog(u"⚠️ devices stream: "_s + describeError(error)); });
    } catch (...) {
        devLog(u"⚠️ devices init failed: "_s + describeError(std::current_exception()));
    }
}

// Returns true when the caller has to stop; the toast has been shown by then, so callers simply
// return without a message of their own.
bool OfficeViewModel::refusedForNonAdmin()
{
    if (canManageUserRoles())
        return false;
    toastService().logBlocked(dialogParent(), kOnlyAdmins);
    return true;
}

std::optional<QString> OfficeViewModel::currentUserUuid() const
{
    // An unset callback gives the same answer as having no current user.
    return d_.users.currentUserUuid ? d_.users.currentUserUuid() : std::nullopt;
}

QString OfficeViewModel::accountLabelFor(const std::optional<QString>& uuid) const
{
    // The namespace is required: inside the class, the plain name would find this member instead
    // of the free function.
    return office_users::accountLabelFor(state().users, uuid);
}

int OfficeViewModel::activeDeviceCountFor(const std::optional<QString>& uuid) const
{
    return office_users::activeDeviceCountFor(state().devices, uuid);
}

// The chosen role is kept in the state until inviteUser reads it. A successful invitation clears
// the text fields but leaves this role selected.
void OfficeViewModel::updateInviteRole(UserRole role)
{
    update([&](OfficeState& s) {
        s.inviteRole = role;
        ++s.revision;
    });
}

// Validates the address, calls the backend function and turns its reply into a toast. The inviting
// flag spans the whole call, so that only one invitation runs at a time.
QCoro::Task<void> OfficeViewModel::inviteUser()
{
    // The admin check comes first and shows its toast; a second call during a running invitation
    // is dropped silently.
    if (refusedForNonAdmin() || state().inviting)
        co_return;
    const QString email = inviteEmail()->text().trimmed();
    if (email.isEmpty()) {
        toastService().logError(dialogParent(), u"Bitte eine E-Mail eingeben."_s);
        co_return;
    }
    if (!isValidEmailAddress(email)) {
        toastService().logError(dialogParent(), u"Bitte eine gültige E-Mail-Adresse eingeben."_s);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    // Set before the first co_await, with no suspension since the check above, so a second call
    // cannot slip in between.
    update([](OfficeState& s) {
        s.inviting = true;
        ++s.revision;
    });
    try {
        // A missing callback is thrown into the catch below and reaches the user with the same
        // message as a failed call.
        if (!d_.users.invoke || !d_.officeId)
            throw StateError(u"no backend"_s);
        const qint64 officeId = co_await d_.officeId();
        if (!alive)
            co_return;
        const Row body{{"email", email.toStdString()},
                       {"office_id", officeId},
                       {"first_name", inviteFirstName()->text().trimmed().toStdString()},
                       {"last_name", inviteLastName()->text().trimmed().toStdString()},
                       {"role", dbValue(state().inviteRole).toStdString()}};
        QCoro::Task<FunctionResponse> call = d_.users.invoke(u"invite_user_to_office"_s, body);
        const FunctionResponse response = co_await call;
        if (!alive)
            co_return;
        if (succeeded(response)) {
            // Only a successful invitation empties the form; after a failure the entries stay for
            // another try.
            for (const auto& field : inviteFields_)
                field->clear();
            toastService().logInfo(dialogParent(), u"Einladung an "_s + email + u" gesendet."_s);
        } else {
            // A key can only be looked up in an object. For another kind of body the reason is
            // null and the log shows it as empty text.
            const Row reason = response.data.is_object() ? response.data.value("error", Row()) : Row();
            // The last two values go in through one arg call, so a percent sign followed by a
            // digit in the dumped reply is not taken for the next placeholder.
            devLog(u"❌ invite_user_to_office failed: status=%1 details=%2 reason=%3"_s.arg(response.status).arg(
                QString::fromStdString(response.data.dump()), reason.is_string() ? rowString(reason) : QString()));
            // A message derived from the reply wins; kInviteFailed fills in when there is none.
            toastService().logError(dialogParent(),
                                    office_users::inviteErrorMessage(response.data).value_or(kInviteFailed));
        }
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ invite_user_to_office failed: "_s + describeError(std::current_exception()));
        toastService().logError(dialogParent(), kInviteFailed);
    }
    // Success, a refused reply and an exception all arrive here. The early returns that skip it
    // happen only when the view model, and with it the flag, is gone.
    update([](OfficeState& s) {
        s.inviting = false;
        ++s.revision;
    });
}

// The callback reports failure by throwing, so reaching the line after the wait counts as success.
// The invitation list in the state is not changed here.
QCoro::Task<void> OfficeViewModel::deleteInvitation(qint64 id)
{
    if (refusedForNonAdmin())
        co_return;
    const LifeGuard::Token alive = lifeToken();
    try {
        if (!d_.users.deleteInvitation)
            throw StateError(u"no backend"_s);
        co_await d_.users.deleteInvitation(id);
        if (!alive)
            co_return;
        toastService().logInfo(dialogParent(), u"Einladung wurde gelöscht."_s);
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ Failed to delete office_invitation %1: "_s.arg(id) + describeError(std::current_exception()));
        toastService().logError(dialogParent(), u"Einladung konnte nicht gelöscht werden."_s);
    }
}

// Refuses with a message about roles in place of the general one from refusedForNonAdmin.
QCoro::Task<void> OfficeViewModel::updateUserRole(UserProfile user, QString role)
{
    if (!canManageUserRoles()) {
        toastService().logError(dialogParent(), u"Nur Admins können Rollen ändern."_s);
        co_return;
    }
    // Text that names no known role ends the call without a toast and without a write.
    const std::optional<UserRole> chosen = office_users::parseRole(role);
    if (!chosen)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // Stays false if the callback is missing, throws or answers false, so that one error toast
    // covers all three cases.
    bool stored = false;
    try {
        if (d_.users.updateUser) {
            // The parsed role is written in its database form, not the text passed in; the toast
            // below uses its label instead.
            const Row fields{{"role", dbValue(*chosen).toStdString()}};
            stored = co_await d_.users.updateUser(user.id, fields);
        }
    } catch (...) {
        devLog(u"❌ role update failed: "_s + describeError(std::current_exception()));
    }
    if (!alive)
        co_return;
    if (!stored)
        toastService().logError(dialogParent(), u"Rolle konnte nicht aktualisiert werden."_s);
    else
        toastService().logInfo(dialogParent(), u"Rolle von "_s + user.formattedName() + u" wurde auf "_s
                                                   + label(*chosen) + u" gesetzt."_s);
}

// Creates the user and goes straight on to asking for a PIN. The result tells whether the user was
// created; a cancelled or failed PIN step still gives true.
QCoro::Task<bool> OfficeViewModel::createLocalUser(QString firstName, QString lastName)
{
    if (!canManageUserRoles()) {
        toastService().logError(dialogParent(), u"Nur Admins können Benutzer anlegen."_s);
        co_return false;
    }
    firstName = firstName.trimmed();
    lastName = lastName.trimmed();
    // One of the two names is enough; only when both are blank after trimming is the input
    // refused.
    if (firstName.isEmpty() && lastName.isEmpty()) {
        toastService().logError(dialogParent(), u"Bitte Vor- und Nachname eingeben."_s);
        co_return false;
    }
    const LifeGuard::Token alive = lifeToken();
    // Remains empty when the callback is missing, throws or returns nothing, and the check below
    // treats these alike.
    std::optional<UserProfile> created;
    if (d_.users.createLocalUser) {
        try {
            created = co_await d_.users.createLocalUser(firstName, lastName);
        } catch (...) {
            devLog(u"❌ local user not created: "_s + describeError(std::current_exception()));
        }
    }
    if (!alive)
        co_return false;
    if (!created) {
        toastService().logError(dialogParent(), u"Benutzer konnte nicht angelegt werden."_s);
        co_return false;
    }
    toastService().logInfo(dialogParent(), created->formattedName() + u" wurde angelegt."_s);
    QCoro::Task<void> pin = setUserPin(*created);
    // No member is used after this wait, so the life token need not be asked again.
    co_await pin;
    co_return true;
}

// Supplies the length and the store callback, and leaves the dialog, the storing and the toasts to
// promptAndStorePin.
QCoro::Task<void> OfficeViewModel::setUserPin(UserProfile user)
{
    if (refusedForNonAdmin() || !d_.users.storeUserPin)
        co_return;
    // Without a callback for the length, four digits are asked for.
    const int length = d_.users.pinLengthFor ? d_.users.pinLengthFor(user) : 4;
    // The store lambda holds copies of the callback and the user, so it does not reach back into
    // the view model when it runs after the dialog.
    QCoro::Task<void> asking = promptAndStorePin(
        user.formattedName(), length,
        [store = d_.users.storeUserPin, user](QString pin) { return store(user, std::move(pin)); });
    co_await asking;
}

// Works like setUserPin but with a fixed length of 4. A therapist without an id has nothing to
// store the PIN under and is skipped silently.
QCoro::Task<void> OfficeViewModel::setTherapistPin(Therapist therapist)
{
    if (refusedForNonAdmin() || !therapist.id || !d_.users.storeTherapistPin)
        co_return;
    QCoro::Task<void> asking = promptAndStorePin(
        therapist.formattedName(), 4,
        [store = d_.users.storeTherapistPin, id = *therapist.id](QString pin) { return store(id, std::move(pin)); });
    co_await asking;
}

// Shared by users and therapists: the store function passed in decides where the PIN goes. Name
// and function are taken by value because they are needed after the suspensions.
QCoro::Task<void> OfficeViewModel::promptAndStorePin(QString name, int length,
                                                     std::function<QCoro::Task<bool>(QString pin)> store)
{
    // A QPointer turns null when its widget is destroyed, which can happen while the dialog is
    // open.
    QPointer<QWidget> context = dialogParentPointer();
    if (!context || !d_.users.promptForNewPin)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<std::optional<QString>> prompt
        = d_.users.promptForNewPin(context, u"PIN für "_s + name, office_users::pinHint(length), length);
    const std::optional<QString> pin = co_await prompt;
    // No PIN means the prompt gave none; that ends without a toast, unlike a failed store.
    if (!alive || !pin || !context)
        co_return;
    bool stored = false;
    try {
        QCoro::Task<bool> storing = store(*pin);
        stored = co_await storing;
    } catch (...) {
        devLog(u"❌ PIN not stored: "_s + describeError(std::current_exception()));
    }
    if (!alive)
        co_return;
    if (stored)
        toastService().logInfo(dialogParent(), u"PIN für "_s + name + u" gespeichert."_s);
    else
        toastService().logError(dialogParent(), u"PIN konnte nicht gespeichert werden."_s);
}

QCoro::Task<void> OfficeViewModel::revealPin(office_users::UserRowTarget target)
{
    if (refusedForNonAdmin())
        co_return;
    QPointer<QWidget> context = dialogParentPointer();
    if (!context || !d_.users.revealPin)
        co_return;
    // The owner kind must match the id picked below. Both prefer the therapist, so a target
    // carrying both is looked up as a therapist with the therapist's id.
    const UnlockPinOwner owner = target.therapist ? UnlockPinOwner::therapist : UnlockPinOwner::user;
    std::optional<qint64> id;
    QString name;
    if (target.therapist) {
        id = target.therapist->id;
        name = target.therapist->formattedName();
    } else if (target.user) {
        id = target.user->id;
        name = target.user->formattedName();
    }
    // Reached with no id when the target is empty or its therapist or user has none yet.
    if (!id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const std::optional<QString> pin = co_await d_.users.revealPin(*id, owner);
    if (!alive || !context)
        co_return;
    // An absent PIN is no error: the user is told to assign it once more, after which it can be
    // looked at.
    if (!pin) {
        toastService().logInfo(context, u"Für "_s + name
                                            + u" liegt keine lesbare Kopie des PINs vor — bitte den PIN einmal neu vergeben."_s);
        co_return;
    }
    if (d_.users.showPin) {
        QCoro::Task<void> dialog = d_.users.showPin(context, u"PIN von "_s + name,
                                                    u"Mit diesem PIN entsperrt "_s + name + u" das Gerät."_s, *pin);
        co_await dialog;
    }
}

// Deletes on the server first, then in the local store, then in the state. The later steps run
// only once the server has confirmed, so a refused deletion leaves the user in the list.
QCoro::Task<void> OfficeViewModel::deleteUser(qint64 id)
{
    if (refusedForNonAdmin())
        co_return;
    const LifeGuard::Token alive = lifeToken();
    try {
        if (!d_.users.invoke)
            throw StateError(u"no backend"_s);
        QCoro::Task<FunctionResponse> call = d_.users.invoke(u"delete_office_user"_s, Row{{"user_id", id}});
        const FunctionResponse response = co_await call;
        if (!alive)
            co_return;
        // Handles replies outside 200 to 299; the body supplies the text of the toast.
        if (!succeeded(response)) {
            devLog(u"❌ Failed to delete user %1: "_s.arg(id) + QString::fromStdString(response.data.dump()));
            toastService().logError(dialogParent(), office_users::deleteUserErrorMessage(response.data));
            co_return;
        }
        // A good status is not enough: the body must be an object whose success value is the
        // boolean true. A missing key or the text "true" goes to the error branch.
        if (response.data.is_object() && response.data.value("success", Row()) == Row(true)) {
            if (d_.users.removeLocalUser)
                co_await d_.users.removeLocalUser(id);
            // Asked anew because removing the local user may have suspended as well.
            if (!alive)
                co_return;
            update([id](OfficeState& s) {
                // Takes the user out of the list at once, without waiting for the users to be
                // loaded again.
                std::erase_if(s.users, [id](const UserProfile& user) { return user.id == id; });
                ++s.revision;
            });
            toastService().logInfo(dialogParent(), u"Benutzer wurde gelöscht und der Zugang entzogen."_s);
        } else {
            toastService().logError(dialogParent(), office_users::deleteUserErrorMessage(response.data));
        }
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ Failed to delete user %1: "_s.arg(id) + describeError(std::current_exception()));
        toastService().logError(dialogParent(), u"Benutzer konnte nicht gelöscht werden."_s);
    }
}

// Common toasts for the image operations below; removal only selects the wording.
void OfficeViewModel::reportImageResult(bool success, bool removal)
{
    if (success)
        toastService().logInfo(dialogParent(), removal ? u"Bild entfernt."_s : u"Bild hochgeladen."_s);
    else
        toastService().logError(dialogParent(), removal ? u"Bild konnte nicht entfernt werden."_s
                                                        : u"Bild konnte nicht hochgeladen werden."_s);
}

QCoro::Task<void> OfficeViewModel::pickUserImage(UserProfile user)
{
    if (!d_.users.pickUserImage)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const std::optional<bool> done = co_await d_.users.pickUserImage(user.id);
    // An empty answer means there is no outcome to report, so a toast appears only for true or
    // false.
    if (alive && done)
        reportImageResult(*done, false);
}

QCoro::Task<void> OfficeViewModel::uploadUserImageFromBytes(UserProfile user, QByteArray bytes)
{
    if (!d_.users.uploadUserImage)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // The bytes are moved on to the callback, so they must not be used here afterwards.
    const bool done = co_await d_.users.uploadUserImage(user.id, std::move(bytes));
    if (alive)
        reportImageResult(done, false);
}

QCoro::Task<void> OfficeViewModel::removeUserImage(UserProfile user)
{
    if (!d_.users.removeUserImage)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const bool done = co_await d_.users.removeUserImage(user.id);
    if (alive)
        reportImageResult(done, true);
}

// Reports the outcome only. The device list is left alone here; a changed list comes in through
// the subscription made in followDevices.
QCoro::Task<void> OfficeViewModel::removeDevice(OfficeDevice device)
{
    if (refusedForNonAdmin() || !d_.users.removeDevice)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const bool removed = co_await d_.users.removeDevice(device);
    if (!alive)
        co_return;
    if (removed)
        toastService().logInfo(dialogParent(), u"Gerät entfernt."_s);
    else
        toastService().logError(dialogParent(), u"Gerät konnte nicht entfernt werden."_s);
}

QCoro::Task<void> OfficeViewModel::requestDeviceSignOut(OfficeDevice device)
{
    if (refusedForNonAdmin() || !d_.users.requestSignOut)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // The first value tells whether the request was placed; the second matters only then and
    // shapes the text of the answer.
    const std::pair<bool, bool> answer = co_await d_.users.requestSignOut(device);
    if (!alive)
        co_return;
    if (!answer.first)
        toastService().logError(dialogParent(), u"Abmeldung konnte nicht angefordert werden."_s);
    else
        toastService().logInfo(dialogParent(), office_devices::signOutAnswer(device, answer.second));
}
