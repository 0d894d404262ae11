// The practice page's user and device operations on fakes: the refusal of everyone but administrators,
// invitations and their refusal texts, deleting users, local users with their PIN, PIN reveal, and the
// device actions' answers.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/office/office_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

// The last name is fixed, so formatted names have two words unless a test clears it. The default
// role is one that may not administer.
UserProfile userNamed(qint64 id, const QString& first, const QString& uuid, const QString& role = u"receptionist"_s)
{
    UserProfile user;
    user.id = id;
    user.uuid = uuid;
    user.firstName = first;
    user.lastName = u"Muster"_s;
    user.role = role;
    return user;
}

// A view model wired to fakes: tests set the answers, call an operation through run() and read
// what was recorded. The fakes capture this, so a world must not be copied or moved.
struct UsersWorld {
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    BehaviorSubject<std::vector<TherapistMeeting>> meetings{std::vector<TherapistMeeting>{}};
    // The role starts as administrator, so operations pass the guard unless a test emits another
    // role.
    BehaviorSubject<UserRole> role{UserRole::admin};
    BehaviorSubject<std::vector<UserProfile>> users{std::vector<UserProfile>{}};
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
    // The recorders and answers below are declared after the view model and therefore destroyed
    // before it. The dispose() in the destructor runs while they all still exist.
    std::shared_ptr<OfficeViewModel> viewModel;

    // What the fakes were asked and answer.
    std::vector<std::pair<QString, Row>> invoked;
    // One answer serves each server function, whatever its name, so a test must set it before the
    // call it is meant for.
    FunctionResponse answer{200, Row{{"ok", true}}};
    std::vector<qint64> removedLocally;
    std::vector<QString> prompts;
    // What the PIN prompt returns. Resetting it plays a cancelled prompt.
    std::optional<QString> typedPin = u"4711"_s;
    std::vector<QString> storedPins;
    // Empty at first, which means that no readable copy of the PIN exists.
    std::optional<QString> revealed;
    std::optional<UserProfile> created;
    std::vector<QString> shownPins;
    std::vector<qint64> deletedInvitations;
    // The first value tells whether the request was accepted, the second whether the device
    // already counts as signed out.
    std::pair<bool, bool> signOutAnswer{true, false};
    bool deviceRemoved = true;

    UsersWorld()
    {
        OfficeUsersAccess access;
        access.users = users;
        // A test makes a profile the viewer's own by giving it this uuid.
        access.currentUserUuid = [] { return std::optional<QString>(u"own-uuid"_s); };
        // The parameters are taken by value because a coroutine copies those into its frame, while
        // a reference could outlive its argument. The call is recorded before the answer is
        // returned, so refused calls are listed too.
        access.invoke = [this](QString name, Row body) -> QCoro::Task<FunctionResponse> {
            invoked.emplace_back(name, body);
            co_return answer;
        };
        access.deleteInvitation = [this](qint64 id) -> QCoro::Task<void> {
            deletedInvitations.push_back(id);
            co_return;
        };
        // Only records the id and leaves the users subject alone. If a row disappears from the
        // state, the view model removed it itself.
        access.removeLocalUser = [this](qint64 id) -> QCoro::Task<void> {
            removedLocally.push_back(id);
            co_return;
        };
        // Returns a user without an address and with exactly the last name passed in, so an empty
        // last name shows up as "Eva" alone in later texts.
        access.createLocalUser = [this](QString first, QString last) -> QCoro::Task<std::optional<UserProfile>> {
            UserProfile user = userNamed(9, first, u"local-uuid"_s);
            user.lastName = last;
            user.email = QString();
            created = user;
            co_return user;
        };
        // Administrators get six digits and everyone else four, which lets a test see from the
        // prompt whose length was asked for.
        access.pinLengthFor = [](const UserProfile& user) { return user.role == u"admin" ? 6 : 4; };
        // Recorded as name and PIN in one string, so a PIN stored for the wrong user fails the
        // comparison as well.
        access.storeUserPin = [this](UserProfile user, QString pin) -> QCoro::Task<bool> {
            storedPins.push_back(user.formattedName() + u'=' + pin);
            co_return true;
        };
        access.storeTherapistPin = [this](qint64 id, QString pin) -> QCoro::Task<bool> {
            storedPins.push_back(QString::number(id) + u'=' + pin);
            co_return true;
        };
        access.revealPin = [this](qint64, UnlockPinOwner) -> QCoro::Task<std::optional<QString>> { co_return revealed; };
        // Title, hint and length are joined with the length last, so a test can check the length
        // alone by the end of the text.
        access.promptForNewPin = [this](QWidget*, QString title, QString hint, int length) -> QCoro::Task<std::optional<QString>> {
            prompts.push_back(title + u'|' + hint + u'|' + QString::number(length));
            co_return typedPin;
        };
        access.showPin = [this](QWidget*, QString title, QString message, QString pin) -> QCoro::Task<void> {
            shownPins.push_back(title + u'|' + message + u'|' + pin);
            co_return;
        };
        access.removeDevice = [this](OfficeDevice) -> QCoro::Task<bool> { co_return deviceRemoved; };
        access.requestSignOut = [this](OfficeDevice) -> QCoro::Task<std::pair<bool, bool>> { co_return signOutAnswer; };
        // Only what these operations use is filled in. The access object is moved here, so it must
        // be complete by now. The practice id 7 comes back in the body of an invitation.
        viewModel = std::make_shared<OfficeViewModel>(OfficeViewModel::Dependencies{
            .meetings = meetings,
            .officeId = []() -> QCoro::Task<qint64> { co_return 7; },
            .toasts = toasts,
            .effectiveRole = role,
            .users = std::move(access),
        });
        // The prompts and the PIN display take a widget, and the world owns this one for as long
        // as the view model is in use.
        viewModel->setDialogParent(screen.get());
        // Lets the first values of the subjects reach the view model, so that a test starts from a
        // settled state.
        lumrik::test::drainEvents();
    }
    ~UsersWorld() { viewModel->dispose(); }

    // Blocks in an event loop until the task is done, which lets the tests read as a plain
    // sequence. Tasks without a result go to the overload below.
    template<class T>
    T run(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }
    void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }
    // Asking an empty vector for its last element is undefined, so no toast reads as an empty
    // text. Each recorded text begins with its kind, such as "error: ".
    QString lastToast() const { return toasts->shown.empty() ? QString() : toasts->shown.back(); }
};

// Name and platform together make the label "Tresen · Linux" that the toasts quote.
OfficeDevice deviceNamed(const QString& name)
{
    OfficeDevice device;
    device.id = u"3"_s;
    device.deviceName = name;
    device.platform = u"Linux"_s;
    return device;
}

} // namespace

TEST(OfficeUsersViewModel, EveryGuardedOperationRefusesAReceptionistAndCallsNothing)
{
    UsersWorld w;
    // The role arrives as an event. Without draining the queue the operations could still run
    // under the administrator role.
    w.role.add(UserRole::receptionist);
    lumrik::test::drainEvents();
    // The address is valid, so the invitation below can only be turned down because of the role.
    w.viewModel->inviteEmail()->setText(u"neu@example.de"_s);
    Therapist therapist;
    therapist.id = 4;
    const UserProfile user = userNamed(2, u"Eva"_s, u"eva-uuid"_s);
    // Each entry starts one operation and carries its name for the failure message. The lambdas
    // hold the user and the therapist by reference, and both live until the end of the test.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<void>(OfficeViewModel&)>>> operations = {
        {"setUserPin", [&](OfficeViewModel& vm) { return vm.setUserPin(user); }},
        {"setTherapistPin", [&](OfficeViewModel& vm) { return vm.setTherapistPin(therapist); }},
        {"revealPin", [&](OfficeViewModel& vm) { return vm.revealPin({user, std::nullopt}); }},
        {"deleteUser", [](OfficeViewModel& vm) { return vm.deleteUser(2); }},
        {"inviteUser", [](OfficeViewModel& vm) { return vm.inviteUser(); }},
        {"deleteInvitation", [](OfficeViewModel& vm) { return vm.deleteInvitation(5); }},
        {"removeDevice", [](OfficeViewModel& vm) { return vm.removeDevice(deviceNamed(u"Tresen"_s)); }},
        {"requestDeviceSignOut", [](OfficeViewModel& vm) { return vm.requestDeviceSignOut(deviceNamed(u"Tresen"_s)); }},
    };
    for (const auto& [name, operation] : operations) {
        // Cleared for each operation, so the comparison demands exactly one toast from it and not
        // just a matching last one.
        w.toasts->shown.clear();
        w.run(operation(*w.viewModel));
        EXPECT_EQ(w.toasts->shown, std::vector<QString>{u"blocked: Nur Admins können Benutzer und Geräte verwalten."_s}) << name;
    }
    EXPECT_TRUE(w.invoked.empty());
    EXPECT_TRUE(w.prompts.empty());
    EXPECT_TRUE(w.deletedInvitations.empty());
    // Creating a local user and changing a role have refusal texts of their own, shown as errors
    // and not as blocked. Creating also returns false.
    EXPECT_FALSE(w.run(w.viewModel->createLocalUser(u"Eva"_s, QString())));
    EXPECT_EQ(w.lastToast(), u"error: Nur Admins können Benutzer anlegen."_s);
    w.run(w.viewModel->updateUserRole(user, u"admin"_s));
    EXPECT_EQ(w.lastToast(), u"error: Nur Admins können Rollen ändern."_s);
}

TEST(OfficeUsersViewModel, InvitingChecksTheAddressSendsTheFormAndShowsTheRefusalText)
{
    UsersWorld w;
    // Blanks only, then an invalid address: nothing is sent.
    w.viewModel->inviteEmail()->setText(u"   "_s);
    w.run(w.viewModel->inviteUser());
    EXPECT_EQ(w.lastToast(), u"error: Bitte eine E-Mail eingeben."_s);
    w.viewModel->inviteEmail()->setText(u"kein-at"_s);
    w.run(w.viewModel->inviteUser());
    EXPECT_EQ(w.lastToast(), u"error: Bitte eine gültige E-Mail-Adresse eingeben."_s);
    EXPECT_TRUE(w.invoked.empty());

    // A refusal keeps the form.
    w.viewModel->inviteEmail()->setText(u" anna@example.de "_s);
    // Blanks around the address and the name are deliberate: the fields keep them, the request
    // body must not.
    w.viewModel->inviteFirstName()->setText(u" Anna "_s);
    w.viewModel->updateInviteRole(UserRole::therapist);
    // A known code in the body chooses the specific text. The form stays as typed, so the inviter
    // can correct it and send again.
    w.answer = FunctionResponse{409, Row{{"ok", false}, {"error", "already_member"}}};
    w.run(w.viewModel->inviteUser());
    EXPECT_EQ(w.lastToast(), u"error: Diese E-Mail gehört bereits zu einem Benutzer dieser Praxis."_s);
    EXPECT_EQ(w.viewModel->inviteEmail()->text(), u" anna@example.de "_s);
    // An assertion that stops the test, because the next lines index the first call. The two
    // earlier attempts must not have been recorded.
    ASSERT_EQ(w.invoked.size(), 1u);
    EXPECT_EQ(w.invoked[0].first, u"invite_user_to_office"_s);
    // The last name was not typed and is sent as an empty text, not left out. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(w.invoked[0].second, (Row{{"email", "anna@example.de"}, {"office_id", 7}, {"first_name", "Anna"},
                                        {"last_name", ""}, {"role", "therapist"}}));
    // "boom" is no known code, so inviteErrorMessage gives nothing and the general text appears.
    w.answer = FunctionResponse{500, Row{{"ok", false}, {"error", "boom"}}};
    w.run(w.viewModel->inviteUser());
    EXPECT_EQ(w.lastToast(), u"error: Benutzer konnte nicht eingeladen werden. Bitte versuche es erneut."_s);

    // The form still holds Anna's data from the refused attempts, so this third call needs no new
    // input. Only success empties it.
    w.answer = FunctionResponse{200, Row{{"ok", true}}};
    w.run(w.viewModel->inviteUser());
    EXPECT_EQ(w.lastToast(), u"info: Einladung an anna@example.de gesendet."_s);
    EXPECT_TRUE(w.viewModel->inviteEmail()->text().isEmpty());
    EXPECT_TRUE(w.viewModel->inviteFirstName()->text().isEmpty());
    EXPECT_FALSE(w.viewModel->state().inviting);
}

TEST(OfficeUsersViewModel, DeletingAUserRemovesTheLocalRowOnlyOnSuccess)
{
    UsersWorld w;
    // Anna carries the uuid of the signed-in user, so user 1 is the viewer's own row and user 2
    // somebody else's.
    w.users.add({userNamed(1, u"Anna"_s, u"own-uuid"_s, u"admin"_s), userNamed(2, u"Eva"_s, u"eva-uuid"_s)});
    lumrik::test::drainEvents();
    w.answer = FunctionResponse{400, Row{{"ok", false}, {"error", "self_delete_forbidden"}}};
    w.run(w.viewModel->deleteUser(1));
    EXPECT_EQ(w.lastToast(), u"error: Du kannst deinen eigenen Benutzer nicht löschen."_s);
    w.answer = FunctionResponse{403, Row{{"ok", false}, {"error", "admin_required"}}};
    w.run(w.viewModel->deleteUser(2));
    EXPECT_EQ(w.lastToast(), u"error: Nur Admins können Benutzer löschen."_s);
    // Checked after both refusals: a user the server still has must not vanish locally.
    EXPECT_TRUE(w.removedLocally.empty());
    EXPECT_EQ(w.viewModel->state().users.size(), 2u);

    // The deletion reports "success" where the invitation reports "ok", and this answer has to
    // count as a success too.
    w.answer = FunctionResponse{200, Row{{"success", true}}};
    w.run(w.viewModel->deleteUser(2));
    EXPECT_EQ(w.lastToast(), u"info: Benutzer wurde gelöscht und der Zugang entzogen."_s);
    EXPECT_EQ(w.removedLocally, std::vector<qint64>{2});
    // The fake emits no new list, so the shorter one proves that the view model takes the row out
    // itself.
    ASSERT_EQ(w.viewModel->state().users.size(), 1u);
    EXPECT_EQ(w.invoked.back().second, (Row{{"user_id", 2}}));
}

TEST(OfficeUsersViewModel, ALocalUserNeedsOneNameAndGetsAFourDigitPin)
{
    UsersWorld w;
    // A single blank counts as no name. The refusal comes before anything is created.
    EXPECT_FALSE(w.run(w.viewModel->createLocalUser(u" "_s, QString())));
    EXPECT_EQ(w.lastToast(), u"error: Bitte Vor- und Nachname eingeben."_s);
    EXPECT_FALSE(w.created);

    // A first name alone is enough. One call runs the whole chain: create the user, ask for the
    // PIN, store it.
    EXPECT_TRUE(w.run(w.viewModel->createLocalUser(u"Eva"_s, QString())));
    ASSERT_TRUE(w.created);
    ASSERT_EQ(w.prompts.size(), 1u);
    // The title takes the formatted name, just "Eva" without a last name, and the hint repeats the
    // length that the prompt receives.
    EXPECT_EQ(w.prompts[0], u"PIN für Eva|Wähle einen 4-stelligen PIN — keine drei gleichen Ziffern, keine Folge, "
                            "keine Jahreszahl.|4"_s);
    EXPECT_EQ(w.storedPins, std::vector<QString>{u"Eva=4711"_s});
    // The full list fixes the order: the user is reported as created before the PIN is reported as
    // saved.
    EXPECT_EQ(w.toasts->shown, (std::vector<QString>{u"error: Bitte Vor- und Nachname eingeben."_s,
                                                     u"info: Eva wurde angelegt."_s, u"info: PIN für Eva gespeichert."_s}));

    // A cancelled prompt stores nothing; an administrator's PIN has six digits.
    w.typedPin.reset();
    w.run(w.viewModel->setUserPin(userNamed(1, u"Anna"_s, u"own-uuid"_s, u"admin"_s)));
    EXPECT_TRUE(w.prompts.back().endsWith(u"|6"_s));
    // The one entry is Eva's PIN from above.
    EXPECT_EQ(w.storedPins.size(), 1u);
}

TEST(OfficeUsersViewModel, RevealShowsTheCopyOrTellsThatThereIsNone)
{
    UsersWorld w;
    Therapist therapist;
    therapist.id = 4;
    therapist.firstName = u"Tina"_s;
    therapist.lastName = u"Thera"_s;
    // The argument holds either a user or a therapist. Here the first place is empty, so both
    // texts must take the therapist's name.
    w.run(w.viewModel->revealPin({std::nullopt, therapist}));
    EXPECT_EQ(w.lastToast(), u"info: Für Tina Thera liegt keine lesbare Kopie des PINs vor — bitte den PIN einmal neu vergeben."_s);
    EXPECT_TRUE(w.shownPins.empty());
    // The leading zero matters: a PIN is text, and as a number 0815 would lose a digit.
    w.revealed = u"0815"_s;
    w.run(w.viewModel->revealPin({std::nullopt, therapist}));
    EXPECT_EQ(w.shownPins, std::vector<QString>{u"PIN von Tina Thera|Mit diesem PIN entsperrt Tina Thera das Gerät.|0815"_s});
}

TEST(OfficeUsersViewModel, DeviceActionsToastTheirOutcome)
{
    UsersWorld w;
    const OfficeDevice device = deviceNamed(u"Tresen"_s);
    struct Case {
        std::pair<bool, bool> answer;
        QString toast;
    };
    // If the request fails, the second value doesn't matter. If it succeeds, that value decides
    // between "is signed out" and "will be signed out once online".
    const Case cases[] = {
        {{false, false}, u"error: Abmeldung konnte nicht angefordert werden."_s},
        {{true, true}, u"info: „Tresen · Linux\" ist abgemeldet. Die Praxisdaten werden dort gelöscht, sobald das Gerät online ist."_s},
        {{true, false}, u"info: „Tresen · Linux\" wird abgemeldet, sobald es online ist."_s},
    };
    for (const Case& c : cases) {
        w.signOutAnswer = c.answer;
        w.run(w.viewModel->requestDeviceSignOut(device));
        EXPECT_EQ(w.lastToast(), c.toast);
    }
    w.run(w.viewModel->removeDevice(device));
    EXPECT_EQ(w.lastToast(), u"info: Gerät entfernt."_s);
    // The same device again with the opposite answer, so the toast depends on the result of the
    // removal and on nothing else.
    w.deviceRemoved = false;
    w.run(w.viewModel->removeDevice(device));
    EXPECT_EQ(w.lastToast(), u"error: Gerät konnte nicht entfernt werden."_s);
}
