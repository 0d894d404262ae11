#pragma once

// What the practice page's users, invitations and devices need of the services, as plain calls: the
// factory fills them from the locator, tests from fakes. Anything left empty is simply not offered.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/office_device.h"
#include "app/data/entities/office_invitation.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/user_profile.h"
#include "app/data/services/access/app_lock_state.h"
#include "app/data/services/access/unlock_pin_service.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/stream.h"

class QWidget;

struct OfficeUsersAccess {
    std::optional<Stream<std::vector<UserProfile>>> users;
    std::optional<Stream<std::vector<OfficeInvitation>>> invitations;
    // The app lock: test practice and who is at the device.
    std::optional<Stream<AppLockState>> lockState;
    // The signed-in account's id; none when nobody is signed in.
    std::function<std::optional<QString>()> currentUserUuid;
    // A server function; its refusals (non-2xx) come back as data.
    std::function<QCoro::Task<FunctionResponse>(QString name, Row body)> invoke;
    // Deletes the invitation on the backend, then locally; throws on failure.
    std::function<QCoro::Task<void>(qint64 id)> deleteInvitation;
    // Removes the local user_profile row.
    std::function<QCoro::Task<void>(qint64 id)> removeLocalUser;
    // A partial update of the user's profile row; false when nothing was stored.
    std::function<QCoro::Task<bool>(qint64 id, Row fields)> updateUser;
    std::function<QCoro::Task<std::optional<UserProfile>>(QString firstName, QString lastName)> createLocalUser;
    std::function<int(const UserProfile&)> pinLengthFor;
    std::function<QCoro::Task<bool>(UserProfile user, QString pin)> storeUserPin;
    std::function<QCoro::Task<bool>(qint64 therapistId, QString pin)> storeTherapistPin;
    std::function<QCoro::Task<std::optional<QString>>(qint64 id, UnlockPinOwner owner)> revealPin;
    // The new-PIN prompt (none when cancelled) and the dialog that shows a PIN.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QString hint, int length)>
        promptForNewPin;
    std::function<QCoro::Task<void>(QWidget* context, QString title, QString message, QString pin)> showPin;
    // Profile pictures: each answers whether it worked; a pick answers none when nothing was picked.
    std::function<QCoro::Task<std::optional<bool>>(qint64 userId)> pickUserImage;
    std::function<QCoro::Task<bool>(qint64 userId, QByteArray bytes)> uploadUserImage;
    std::function<QCoro::Task<bool>(qint64 userId)> removeUserImage;

    // The device registry; without `observeDevices` the list stays empty.
    std::function<QString()> deviceKey;
    std::function<QCoro::Task<void>()> startRegistry;
    std::function<Stream<std::vector<OfficeDevice>>(qint64 officeId)> observeDevices;
    std::function<QCoro::Task<bool>(OfficeDevice device)> removeDevice;
    // (accepted, sessions revoked)
    std::function<QCoro::Task<std::pair<bool, bool>>(OfficeDevice device)> requestSignOut;
};
