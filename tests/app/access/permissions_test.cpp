/*
 * Checks the rights matrix first as plain values, resolved from a role and a stored map of
 * deviations, and then as PermissionService publishes it. The service has two inputs, the state of
 * the app lock and the practice's stored role_permissions, and PermissionWorld lets a test drive
 * both. After a change of either input a test calls settle(), since the change travels through
 * streams, and only then reads can(), current() or the collected matrices. The mobile flag is the
 * exception: it is asked for at the call and needs no settling.
 */
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/di/service_locator.h"
#include "app/data/services/access/access_services_registration.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/office/office_service_impl.h"
#include "tests/app/access/state_app_lock.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

using Rights = QList<OfficePermission>;
using P = OfficePermission;

// QList compares element by element, so the order counts here as well as the content.
const Rights kTherapistDefaults{P::changeAppointmentTimes, P::changeAppointmentTimesOnMobile, P::editTherapistImage};

// Walks kOfficePermissions, so the result keeps that order however the missing rights are listed,
// and can be compared with granted() directly. An empty argument gives the full list of 12 rights,
// three missing ones leave 9.
Rights allBut(const Rights& missing)
{
    Rights rights;
    for (OfficePermission permission : kOfficePermissions) {
        if (!missing.contains(permission))
            rights.append(permission);
    }
    return rights;
}

UserProfile profile(qint64 id, const QString& role, const QString& email = u"anna@praxis-a.de"_s)
{
    UserProfile p;
    p.id = id;
    p.email = email;
    p.role = role;
    return p;
}

// activeUserProfileId repeats the id of the profile, 1, so the signed-in user is also the one in
// charge. A change to one of the two ids has to be made to the other.
AppLockState signedInAs(const QString& role)
{
    AppLockState state;
    state.authenticatedUser = profile(1, role);
    state.activeAccessType = ActiveAccessType::authenticatedUser;
    state.activeUserProfileId = 1;
    return state;
}

} // namespace

// A stored value counts as a deviation only if it is a JSON boolean inside the object of the role
// asked for. Whatever else is stored falls back to that role's defaults, and an admin has every
// right whatever the map says. Traced for the receptionist: the defaults lack three rights,
// office_settings true gives one back and delete_records false takes another, so again three are
// missing and 9 of 12 remain.
TEST(OfficePermissions, ResolveAppliesOnlyBooleanDeviationsOfTheNonAdminRoles)
{
    // Shared by a receptionist and a therapist case, so each also shows that the entries of the
    // other roles have no effect. The therapist entry holds the text "true" and the number 1,
    // which look like consent but are no booleans.
    const Row denyingEverything{{"admin", {{"office_settings", false}}},
                                {"receptionist", {{"office_settings", true}, {"delete_records", false}}},
                                {"therapist", {{"messages_tab", "true"}, {"view_history", 1}}}};
    // A stored value of std::nullopt means no map at all, which differs from an empty object; both
    // have to lead to the defaults.
    struct Case {
        const char* name;
        UserRole role;
        std::optional<Row> stored;
        Rights want;
    };
    const Case cases[] = {
        {"admin whatever is stored", UserRole::admin, Row{{"admin", {{"backoffice_tabs", false}}}},
         allBut({})},
        {"therapist defaults", UserRole::therapist, std::nullopt, kTherapistDefaults},
        {"receptionist defaults", UserRole::receptionist, Row::object(),
         allBut({P::createTherapists, P::officeSettings, P::financeStatistics})},
        {"receptionist deviations", UserRole::receptionist, denyingEverything,
         allBut({P::createTherapists, P::financeStatistics, P::deleteRecords})},
        {"text and number are no deviation", UserRole::therapist, denyingEverything, kTherapistDefaults},
        {"a role entry that is a list", UserRole::therapist, Row{{"therapist", Row::array({"messages_tab"})}},
         kTherapistDefaults},
        {"a column that is no object", UserRole::receptionist, Row("kaputt"),
         allBut({P::createTherapists, P::officeSettings, P::financeStatistics})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OfficePermissions resolved = OfficePermissions::resolve(c.role, c.stored);
        EXPECT_EQ(resolved.role(), c.role);
        EXPECT_EQ(resolved.granted(), c.want);
    }
    // The fixed count complements the cases above: allBut() grows along with kOfficePermissions,
    // so they would still pass with a thirteenth right, while this line would fail.
    EXPECT_EQ(OfficePermissions::resolve(UserRole::admin, std::nullopt), OfficePermissions::admin());
    EXPECT_EQ(OfficePermissions::admin().granted().size(), 12);
}

// Blanks around the role text and its case do not matter, so " Therapist" and "RECEPTIONIST " find
// their roles. A text that names no known role, the empty one included, reads as admin.
TEST(OfficePermissions, TheRoleTextOfAProfileDecidesTheMatrixAndUnknownTextReadsAsAdmin)
{
    struct Case {
        const char* role;
        UserRole want;
    };
    const Case cases[] = {{" Therapist", UserRole::therapist}, {"RECEPTIONIST ", UserRole::receptionist},
                          {"chef", UserRole::admin}, {"", UserRole::admin}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(signedInAs(QString::fromLatin1(c.role)).effectiveRole(), c.want);
    }
    // Without any profile the role still reads as admin, so effectiveRole() alone does not tell
    // whether somebody is identified. PermissionService treats that question separately, as its
    // first test shows with an empty state.
    AppLockState noRole;
    noRole.activeAccessType = ActiveAccessType::authenticatedUser;
    EXPECT_EQ(noRole.effectiveRole(), UserRole::admin);
}

// The map holds only what differs from a role's defaults. Setting a right to its default value
// therefore removes an entry or writes none, and later changes to the defaults reach every role
// without a deviation of its own.
TEST(OfficePermissions, WithOverrideStoresOnlyDeviationsAndLeavesItsInputAlone)
{
    const Row empty = Row::object();
    const Row granted = OfficePermissions::withOverride(empty, UserRole::receptionist, P::createTherapists, true);
    EXPECT_EQ(granted, (Row{{"receptionist", {{"create_therapists", true}}}}));
    EXPECT_EQ(OfficePermissions::withOverride(empty, UserRole::receptionist, P::createTherapists, false), empty)
        << "false is the default";
    // Going back to the default takes away the right and also the role's object that it leaves
    // empty: the result is {} and not {"receptionist": {}}.
    EXPECT_EQ(OfficePermissions::withOverride(granted, UserRole::receptionist, P::createTherapists, false), empty);
    // A map that was never stored is treated like an empty object.
    EXPECT_EQ(OfficePermissions::withOverride(std::nullopt, UserRole::therapist, P::messagesTab, true),
              (Row{{"therapist", {{"messages_tab", true}}}}));

    // Two roles with one deviation each: the change must add to the receptionist's object without
    // losing delete_records, and must leave the therapist's entry untouched.
    const Row both{{"therapist", {{"messages_tab", true}}}, {"receptionist", {{"delete_records", false}}}};
    const Row before = both;
    const Row changed = OfficePermissions::withOverride(both, UserRole::receptionist, P::viewHistory, false);
    EXPECT_EQ(changed, (Row{{"therapist", {{"messages_tab", true}}},
                            {"receptionist", {{"delete_records", false}, {"view_history", false}}}}));
    EXPECT_EQ(both, before) << "the map passed in stays as it was";
}

namespace {

// The real office service on top of the sync world's database and client. Members are initialised
// in the order of their declaration, so officeDao has to stand before office, which takes it in
// its initialiser.
struct PermissionWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeDao> officeDao = sync_test::daoOf(database.db, &AppDatabase::officeDao);
    std::shared_ptr<OfficeServiceImpl> office = std::make_shared<OfficeServiceImpl>(
        OfficeServiceImpl::Dependencies{.client = client,
                                        .officeDao = officeDao,
                                        .userProfileDao = sync_test::daoOf(database.db, &AppDatabase::userProfileDao),
                                        .entities = sync_test::unowned(entities),
                                        .imagePicker = std::make_shared<media_test::FakeImagePicker>()},
        clock, scheduler);
    std::shared_ptr<StateAppLock> appLock = std::make_shared<StateAppLock>();
    // The services under test get a lambda that reads this flag, so a test can flip it between two
    // calls without building a new service.
    bool mobile = false;

    // Updates the practice's row at the backend and goes round the office service, which learns of
    // the new map only by loading it or through its subscription. Tests that call this start the
    // subscription beforehand and settle afterwards.
    void storeRolePermissions(Row stored)
    {
        run(service.from(u"office"_s).update(Row{{"role_permissions", std::move(stored)}}).eq(u"id"_s, officeA).execute());
    }
    // Moves the scheduler on by one second of virtual time, which is enough for the realtime
    // message and the streams behind it to arrive.
    void settle() { scheduler.advance(std::chrono::seconds(1)); }
};

// Every matrix a listener gets.
struct Published {
    std::vector<OfficePermissions> matrices;
    Subscription subscription;
    bool done = false;
    // The listeners capture this, so an object must stay where it was built and must not be copied
    // or moved. matrices is declared before subscription: it exists already if listen() delivers a
    // matrix at once, and it is destroyed after the subscription.
    explicit Published(const PermissionService& service)
        : subscription(service.observe().listen([this](const OfficePermissions& m) { matrices.push_back(m); },
                                                 {}, [this] { done = true; }))
    {
    }
};

} // namespace

// Runs one service through a whole session: nobody identified, a receptionist, a changed practice
// row, sign-out, and a local user. The map is stored before the service is created, so the first
// matrix of the receptionist must already contain its deviations.
TEST(PermissionService, GrantsNothingUntilSomebodyIsIdentifiedAndFollowsTheRoleAndThePractice)
{
    PermissionWorld world;
    world.run(world.office->initialLoadFromRemote());
    world.office->startSubscription();
    world.storeRolePermissions(Row{{"receptionist", {{"office_settings", true}, {"delete_records", false}}}});
    world.settle();
    PermissionService permissions(world.appLock, world.office, [&world] { return world.mobile; });
    Published published(permissions);
    world.settle();
    // The practice's map is loaded by now, but the app lock still holds its default state. Without
    // an identified person not even the defaults of a role apply.
    for (OfficePermission permission : kOfficePermissions)
        EXPECT_FALSE(permissions.can(permission)) << "before any state: " << key(permission).toStdString();

    world.appLock->setState(signedInAs(u"receptionist"_s));
    world.settle();
    EXPECT_TRUE(permissions.can(P::officeSettings));
    EXPECT_FALSE(permissions.can(P::deleteRecords));
    EXPECT_TRUE(permissions.can(P::viewHistory));
    EXPECT_EQ(permissions.current().role(), UserRole::receptionist);

    // Another device changes the practice's deviations: the row arrives over realtime.
    const std::size_t before = published.matrices.size();
    // delete_records is no longer mentioned and so returns to the receptionist's default, which
    // grants it; office_settings stays as it was. The two inputs changed once in total, so exactly
    // one more matrix is expected.
    world.storeRolePermissions(Row{{"receptionist", {{"office_settings", true}}}});
    world.settle();
    EXPECT_TRUE(permissions.can(P::deleteRecords));
    ASSERT_EQ(published.matrices.size(), before + 1);

    // The same rights stored in another order: nothing new.
    world.storeRolePermissions(Row{{"therapist", Row::object()}, {"receptionist", {{"office_settings", true}}}});
    world.settle();
    // The stored map did change, as it gained an empty therapist entry, but it resolves to an
    // equal matrix. Listeners are told about different matrices and not about different maps.
    EXPECT_EQ(published.matrices.size(), before + 1);

    // Nobody identified again (signed out): no right at all.
    world.appLock->setState(AppLockState{});
    world.settle();
    for (OfficePermission permission : kOfficePermissions)
        EXPECT_FALSE(permissions.can(permission)) << "after sign-out: " << key(permission).toStdString();

    // A local user in charge without a profile row of the signed-in user still identifies somebody.
    AppLockState localUser;
    // authenticatedUser stays unset; the person is found in localUsers by the id 7, and the role
    // comes from that profile. The access type has to be localUser for this.
    localUser.localUsers = {profile(7, u"therapist"_s, QString())};
    localUser.activeAccessType = ActiveAccessType::localUser;
    localUser.activeUserProfileId = 7;
    world.appLock->setState(localUser);
    world.settle();
    EXPECT_EQ(permissions.current().granted(), kTherapistDefaults);
}

// appointmentTimeChangeBlock() returns nothing if the change is allowed and otherwise a sentence
// that opens with the action passed in. The two refusals differ in wording, so the test also sees
// which of the two rights was missing.
TEST(PermissionService, AppointmentTimesNeedTheRightAndAwayFromTheDesktopTheMobileRight)
{
    PermissionWorld world;
    world.run(world.office->initialLoadFromRemote());
    world.office->startSubscription();
    // Each role loses exactly one of the two rights. The therapist still has the mobile right by
    // default, which shows that it does not replace the general one.
    world.storeRolePermissions(Row{{"therapist", {{"change_appointment_times", false}}},
                                   {"receptionist", {{"change_appointment_times_mobile", false}}}});
    world.settle();
    PermissionService permissions(world.appLock, world.office, [&world] { return world.mobile; });

    world.appLock->setState(signedInAs(u"therapist"_s));
    world.settle();
    EXPECT_EQ(permissions.appointmentTimeChangeBlock(u"Termine absagen"_s),
              u"Termine absagen — dafür fehlt dieser Rolle das Recht."_s);

    world.appLock->setState(signedInAs(u"receptionist"_s));
    world.settle();
    EXPECT_EQ(permissions.appointmentTimeChangeBlock(u"Termine absagen"_s), std::nullopt) << "on the desktop";
    world.mobile = true;
    // No settle() after the flag was set: the service asks for the device at each call. The
    // receptionist still has the general right, so the refusal names the device and not the role's
    // missing right.
    EXPECT_EQ(permissions.appointmentTimeChangeBlock(u"Termine erstellen, verschieben oder absagen"_s),
              u"Termine erstellen, verschieben oder absagen — für diese Rolle nur am Rechner, nicht auf Tablet oder Handy."_s);

    // mobile is still true here, so the admin passes on a mobile device as well.
    world.appLock->setState(signedInAs(u"admin"_s));
    world.settle();
    EXPECT_EQ(permissions.appointmentTimeChangeBlock(u"Termine absagen"_s), std::nullopt);
}

// Both services that the permission service follows are registered before it is fetched. The
// therapist's state is set before the first getShared(), so the new service has to pick up a state
// older than itself.
TEST(PermissionService, TheLocatorCreatesItOnFirstUseAndResetEndsItsStreamOnce)
{
    PermissionWorld world;
    ServiceLocator locator;
    locator.registerSingleton<AppLockService>(world.appLock);
    locator.registerSingleton<OfficeService>(world.office);
    registerPermissionService(locator);
    world.appLock->setState(signedInAs(u"therapist"_s));
    world.settle();

    // Holding a shared pointer keeps the service alive beyond locator.reset(), which is what
    // allows reading its last matrix after disposal.
    const std::shared_ptr<PermissionService> permissions = locator.getShared<PermissionService>();
    int ends = 0;
    Subscription watching = permissions->observe().listen([](const OfficePermissions&) {}, {}, [&ends] { ++ends; });
    world.settle();
    EXPECT_EQ(permissions->current().granted(), kTherapistDefaults);

    locator.reset();
    world.settle();
    EXPECT_EQ(ends, 1);
    // An admin would have all 12 rights. Staying at the therapist's three shows that the service
    // no longer listens to the app lock, although that lock still lives in the test's world.
    world.appLock->setState(signedInAs(u"admin"_s));
    world.settle();
    EXPECT_EQ(permissions->current().granted(), kTherapistDefaults) << "a disposed service follows nothing";
}
