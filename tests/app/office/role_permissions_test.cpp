// The rights matrix of the practice page with its view model on the embedded backend: a right switched and
// switched back stores only deviations; a refused write turns the box back with its toast; only an
// administrator changes anything; the reset writes null and reports either way.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWidget>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/ui/office/screens/office/office_view_model.h"
#include "app/ui/office/screens/office/rights/role_permissions_section.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "platform/async/detach.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/office_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

// The whole loop in one fixture: a click on a box goes through onChanged to the view model and on
// to the office service, the view model's changed signal calls render(), and that hands the stored
// rights back to the section.
struct RightsWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // The role the device believes in. It is separate from the role in the backend's profile, and
    // the tests set the two apart on purpose.
    BehaviorSubject<UserRole> role{UserRole::admin};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::shared_ptr<OfficeViewModel> viewModel;
    // Owned by the window as its child, so this pointer is not to be deleted here.
    RolePermissionsSection* section = nullptr;

    RightsWorld()
    {
        run(office->initialLoadFromRemote());
        // A copy of the id, so that the callback below does not have to capture the fixture.
        const qint64 id = officeA;
        viewModel = std::make_shared<OfficeViewModel>(OfficeViewModel::Dependencies{
            .meetings = children.observe<TherapistMeeting>(),
            .officeId = [id]() -> QCoro::Task<qint64> { co_return id; },
            .children = sync_test::unowned(children),
            .toasts = toasts,
            .clock = &clock,
            .office = office,
            .entities = sync_test::unowned(entities),
            .effectiveRole = role,
        });
        viewModel->setDialogParent(window.get());
        OfficeViewModel* vm = viewModel.get();
        section = new RolePermissionsSection(
            {.onChanged = [vm](UserRole r, OfficePermission p, bool v) { detach(vm->setRolePermission(r, p, v)); },
             .onReset = [vm] { detach(vm->resetRolePermissions()); }},
            window.get());
        // The section is the context of the connection, which ends with it; render() then cannot
        // be called for a section that is gone.
        QObject::connect(vm, &ViewModelBase::changed, section, [this] { render(); });
        window->resize(900, 1400);
        window->show();
        // Waits for the office, since without it render() would pass no rights at all and the
        // first checks would see the defaults for the wrong reason.
        lumrik::test::runUntil([&] { return viewModel->state().office.has_value(); });
        settle();
    }
    ~RightsWorld() { viewModel->dispose(); }

    void render()
    {
        const OfficeState& s = viewModel->state();
        section->setValues({.rolePermissions = s.office ? s.office->rolePermissions : std::nullopt,
                            .canManageUserRoles = s.effectiveRole == UserRole::admin});
    }
    void settle()
    {
        // Five rounds of 100 ms move the test's scheduler on by half a second. Events and timers
        // take turns because each can set off the other, and one last drain picks up what the
        // final step left.
        for (int i = 0; i < 5; ++i) {
            lumrik::test::drainEvents();
            scheduler.advance(std::chrono::milliseconds(100));
        }
        lumrik::test::drainEvents();
        render();
    }
    void click(UserRole r, OfficePermission p)
    {
        QTest::mouseClick(section->checkbox(r, p), Qt::LeftButton);
        settle();
    }
    Row stored()
    {
        // Reads the row from the backend and decrypts it, so the tests compare what was really
        // written and not what the view model holds.
        return decryptEntityJson(u"office"_s, run(service.from(u"office"_s).select().eq(u"id"_s, officeA).single()))["role_permissions"];
    }
    // The signed-in account's role as the backend knows it; the device's role in effect stays as it is.
    void backendRole(const char* value)
    {
        // Changes the profiles of this office in the backend without going through the device,
        // whose role subject is not touched.
        run(service.from(u"user_profile"_s).update(Row{{"role", value}}).eq(u"office_id"_s, officeA).execute());
    }
    QStringList shown() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
};

} // namespace

// One right that is on by default and one that is off, each switched there and back, so that
// deviations in both directions are covered.
TEST(RolePermissions, SwitchingBackToTheDefaultLeavesNoDeviation)
{
    RightsWorld w;
    CheckboxDefault* deleting = w.section->checkbox(UserRole::receptionist, OfficePermission::deleteRecords);
    CheckboxDefault* history = w.section->checkbox(UserRole::therapist, OfficePermission::viewHistory);
    EXPECT_TRUE(deleting->value());
    EXPECT_FALSE(history->value());
    EXPECT_TRUE(deleting->isEnabled());
    // With no deviation from the defaults there is nothing to reset, and the button stays hidden.
    EXPECT_FALSE(w.section->resetButton()->isVisibleTo(w.window.get()));
    EXPECT_EQ(w.section->lock(OfficePermission::officeSettings)->toolTip(), u"Admins dürfen immer alles."_s);
    EXPECT_EQ(w.section->checkbox(UserRole::admin, OfficePermission::officeSettings), nullptr) << "only locks";

    w.click(UserRole::receptionist, OfficePermission::deleteRecords);
    w.click(UserRole::therapist, OfficePermission::viewHistory);
    // Just the two switched rights are stored, each under its role with its new value; the
    // untouched rights do not appear.
    EXPECT_EQ(w.stored(), (Row{{"receptionist", {{"delete_records", false}}}, {"therapist", {{"view_history", true}}}}));
    EXPECT_FALSE(deleting->value());
    EXPECT_TRUE(history->value());
    EXPECT_TRUE(w.section->resetButton()->isVisibleTo(w.window.get()));

    w.click(UserRole::receptionist, OfficePermission::deleteRecords);
    EXPECT_EQ(w.stored(), (Row{{"therapist", {{"view_history", true}}}})) << "the role object went with its last key";
    w.click(UserRole::therapist, OfficePermission::viewHistory);
    // After the last deviation an empty object is left, not null. Null is what the reset writes.
    EXPECT_EQ(w.stored(), Row::object());
    EXPECT_TRUE(deleting->value());
    EXPECT_FALSE(w.section->resetButton()->isVisibleTo(w.window.get()));
    EXPECT_TRUE(w.shown().isEmpty()) << "success shows no toast: " << w.shown().join(u" | "_s).toStdString();
}

TEST(RolePermissions, ARefusedWriteTurnsTheBoxBack)
{
    RightsWorld w;
    // The device believes an administrator is at work; the backend knows the account as a receptionist.
    w.backendRole("receptionist");
    CheckboxDefault* deleting = w.section->checkbox(UserRole::receptionist, OfficePermission::deleteRecords);
    QTest::mouseClick(deleting, Qt::LeftButton);
    w.settle();
    EXPECT_TRUE(deleting->value()) << "turned back";
    // Still null, as on the first day: the refused write left nothing behind in the backend.
    EXPECT_TRUE(w.stored().is_null());
    EXPECT_EQ(w.shown(), QStringList{u"error: Recht konnte nicht gespeichert werden."_s});

}

TEST(RolePermissions, TheResetWritesNullAndReportsEitherWay)
{
    RightsWorld w;
    w.click(UserRole::receptionist, OfficePermission::messagesTab);
    ASSERT_TRUE(w.section->resetButton()->isVisibleTo(w.window.get()));
    // resetButton() returns a widget around the actual button, so the click has to go to the
    // KitButton inside it.
    QTest::mouseClick(w.section->resetButton()->findChild<KitButton*>(), Qt::LeftButton);
    w.settle();
    EXPECT_TRUE(w.stored().is_null());
    EXPECT_FALSE(w.section->resetButton()->isVisibleTo(w.window.get()));
    EXPECT_EQ(w.shown(), QStringList{u"info: Rechte auf den Standard zurückgesetzt."_s});

    // Makes a new deviation while the backend still accepts writes; the role is taken away
    // afterwards, so that the refused reset has something it could have removed.
    w.click(UserRole::receptionist, OfficePermission::messagesTab);
    w.backendRole("therapist");
    // Drops the success toast from the first half, or the comparison below would find two.
    w.toasts->shown.clear();
    w.run(w.viewModel->resetRolePermissions());
    w.settle();
    EXPECT_EQ(w.stored(), (Row{{"receptionist", {{"messages_tab", false}}}}));
    EXPECT_EQ(w.shown(), QStringList{u"error: Rechte konnten nicht zurückgesetzt werden."_s});
}

// Checks the rule at two levels: the boxes are switched off, and the view model turns the change
// down even when it is called directly.
TEST(RolePermissions, OnlyAnAdministratorChangesRights)
{
    RightsWorld w;
    w.click(UserRole::therapist, OfficePermission::manageAbsences);
    const Row before = w.stored();
    // The stored rights have to hold something, since a reset to null could not be noticed
    // otherwise.
    ASSERT_FALSE(before.is_null());

    // The administrator's own rights are never written.
    w.run(w.viewModel->setRolePermission(UserRole::admin, OfficePermission::officeSettings, false));
    w.settle();
    EXPECT_EQ(w.stored(), before);

    // Takes the administrator's role away on the device alone. The backend would still accept a
    // write, so an unchanged row shows that the device held it back.
    w.role.add(UserRole::receptionist);
    w.settle();
    CheckboxDefault* box = w.section->checkbox(UserRole::receptionist, OfficePermission::deleteRecords);
    EXPECT_FALSE(box->isEnabled()) << "the matrix shows, inert";
    EXPECT_TRUE(w.section->checkbox(UserRole::therapist, OfficePermission::manageAbsences)->value());
    // A deviation exists, but the reset is hidden from anyone who may not use it.
    EXPECT_FALSE(w.section->resetButton()->isVisibleTo(w.window.get()));
    QTest::mouseClick(box, Qt::LeftButton);
    // Called past the disabled widgets, so the view model's own check has to stop both writes.
    w.run(w.viewModel->setRolePermission(UserRole::receptionist, OfficePermission::deleteRecords, false));
    w.run(w.viewModel->resetRolePermissions());
    w.settle();
    EXPECT_EQ(w.stored(), before);
    // The refusal on the device is silent, unlike a write the backend turns down, which shows an
    // error toast.
    EXPECT_TRUE(w.shown().isEmpty()) << w.shown().join(u" | "_s).toStdString();
}
