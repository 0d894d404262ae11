/*
 * Builds the column of users, invitations and devices and ties it to one view model. An action in
 * a section runs its callback, which calls a view model method; the outcome comes back through the
 * view model's changed signal, and render() then writes the current state into all three sections.
 * The page passes nothing directly from one section to another. The sections must exist before the
 * first render, because render() uses them unchecked.
 */
#include "app/ui/office/screens/office/users_devices_page.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/office/screens/office/devices/devices_section.h"
#include "app/ui/office/screens/office/office_view_model.h"
#include "app/ui/office/screens/office/users/users_section.h"
#include "app/ui/shared/views/images/avatar_dialogs.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

UsersDevicesPage::UsersDevicesPage(std::shared_ptr<OfficeViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"UsersDevicesPage"_s);
    // The callbacks capture this plain pointer, and viewModel_ holds the share that keeps the
    // object alive while the page exists. It must not be null, since its methods are called right
    // below.
    OfficeViewModel* vm = viewModel_.get();
    users_ = new UsersSection(
        {.onRole = [vm](UserProfile user, QString role) { detach(vm->updateUserRole(std::move(user), std::move(role))); },
         .onCreateLocal = [vm](QString first, QString last) { return vm->createLocalUser(std::move(first), std::move(last)); },
         .onSetUserPin = [vm](UserProfile user) { detach(vm->setUserPin(std::move(user))); },
         .onSetTherapistPin = [vm](Therapist therapist) { detach(vm->setTherapistPin(std::move(therapist))); },
         .onReveal = [vm](office_users::UserRowTarget target) { detach(vm->revealPin(std::move(target))); },
         .onDelete = [vm](qint64 id) { detach(vm->deleteUser(id)); },
         .onAvatar =
             [this, vm](UserProfile user) {
                 // Each action keeps its own copy of the user, because the dialog is detached and
                 // its buttons run after this handler has returned. The user is read again for the
                 // dialog's arguments, so it must not be moved into an action.
                 UserAvatarDialogCallbacks actions{
                     .onPhoto = [vm, user](QByteArray bytes) { detach(vm->uploadUserImageFromBytes(user, std::move(bytes))); },
                     .onUpload = [vm, user] { detach(vm->pickUserImage(user)); },
                     .onDelete = [vm, user] { detach(vm->removeUserImage(user)); }};
                 detach(showUserAvatarDialog(this, user.imageUrl, user.initials(), user.formattedName(), std::move(actions)));
             }});
    // The invite inputs are handed over once, here; render() later passes just the list, the
    // chosen role and the busy flag.
    invitations_ = new InvitationsSection(vm->inviteEmail(), vm->inviteFirstName(), vm->inviteLastName(),
                                          {.onInvite = [vm] { detach(vm->inviteUser()); },
                                           .onDelete = [vm](qint64 id) { detach(vm->deleteInvitation(id)); },
                                           .onRole = [vm](UserRole role) { vm->updateInviteRole(role); }});
    devices_ = new DevicesSection({.onRemove = [vm](OfficeDevice device) { detach(vm->removeDevice(std::move(device))); },
                                   .onSignOut =
                                       [vm](OfficeDevice device) { detach(vm->requestDeviceSignOut(std::move(device))); }});
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
    column_->addWidget(users_);
    column_->addWidget(invitations_);
    column_->addWidget(devices_);
    // The page is the receiver, so Qt drops the connection with it even if the view model lives on
    // elsewhere.
    connect(vm, &ViewModelBase::changed, this, &UsersDevicesPage::render);
    // The signal reports later changes only, so the state that already exists is drawn by hand.
    render();
}

void UsersDevicesPage::render()
{
    const OfficeState& s = viewModel_->state();
    // Asked once per render so that users and devices are shown under the same permission.
    const bool manage = viewModel_->canManageUserRoles();
    users_->setValues({.users = s.users,
                       .therapists = s.therapists,
                       .devices = s.devices,
                       .canManageUserRoles = manage,
                       .isTestPractice = s.isTestPractice,
                       .currentUserUuid = viewModel_->currentUserUuid()});
    invitations_->setValues(s.invitations, s.inviteRole, s.inviting);
    OfficeViewModel* vm = viewModel_.get();
    devices_->setValues({.devices = s.devices,
                         .ownDeviceKey = vm->deviceKey(),
                         .accountLabelFor = [vm](const std::optional<QString>& uuid) { return vm->accountLabelFor(uuid); },
                         .canManageUserRoles = manage});
}
