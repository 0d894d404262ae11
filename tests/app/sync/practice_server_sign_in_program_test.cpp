// Two devices of a practice server: the running program (B) signs out and in again on its sign-in page
// without its window ever being activated again, while the other device (A) goes on storing patients.
// B then lists the patient A stored while B was signed out, and hears the one A stores next. The list
// after the new sign-in is saved as a picture (tests/screenshots/ of the build). Both devices reach the
// database directly, and then both through the practice server process.

#include <chrono>
#include <functional>

#include <QElapsedTimer>
#include <QLineEdit>

#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/ui/office/session/logout_utils.h"
#include "platform/log/dev_log.h"
#include "tests/app/shell/practice_server_program.h"

using namespace Qt::StringLiterals;

namespace {

QStringList sortedLastNames(PatientsScreen* screen)
{
    QStringList names;
    for (int row = 0; row < screen->model()->rowCount(); ++row)
        names << screen->model()->patientAt(row)->patient.lastName;
    names.sort();
    return names;
}

// Steps of the program's time until `done`, for at most `limit` of real time: the other device's change
// reaches the server's notification channel in real time.
bool settleUntilListed(lumrik::test::PracticeServerProgram& world, const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        world.settle(1);
    }
    return true;
}

void signOutAndInAgainWhileTheOtherDeviceStores(lumrik::test::PracticeServerProgram::Via via, const QString& picture)
{
    lumrik::test::PracticeServerProgram world(QSize(1280, 800), via);
    auto& server = world.server;
    server.await(server.service->from(u"office"_s)
                     .update(Row{{"onboarding_completed_at", "2026-01-05T09:00:00Z"}})
                     .eq(u"id"_s, server.officeA)
                     .execute());
    const std::shared_ptr<BackendClient> other = world.newDevice();
    server.await(other->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    auto store = [&](const char* lastName) {
        server.insert(*other, u"patient"_s, Row{{"first_name", "Eva"}, {"last_name", lastName}, {"office_id", server.officeA}});
    };
    store("Vorher");
    world.privacyAcceptedOnThisDevice();
    server.await(world.device->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    world.startOnServer();
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    ASSERT_NE(world.shown<PatientsScreen>(), nullptr);
    EXPECT_EQ(sortedLastNames(world.shown<PatientsScreen>()), QStringList{u"Vorher"_s});

    // From here on the window is never activated again: the device must not wait for that.
    DevLogCapture log;
    lumrik::test::runOnFakeTime(world.scheduler, logoutSupabase(getIt(), &world.router(), SignOutScope::Local),
                                std::chrono::seconds(30), [&] { return world.deviceBusy(); });
    world.settle(20);
    ASSERT_EQ(world.router().stackNames(), QStringList{u"LoginRoute"_s});
    store("Waehrenddessen");

    QWidget* login = world.router().topPage(); // the sign-in page
    ASSERT_NE(login, nullptr);
    lumrik::test::ProgramWorld::type(login->findChild<QWidget*>(u"LoginEmail"_s)->findChild<QLineEdit*>(), u"anna@praxis-a.de"_s);
    lumrik::test::ProgramWorld::type(login->findChild<QWidget*>(u"LoginPassword"_s)->findChild<QLineEdit*>(), u"geheim-A-123"_s);
    ASSERT_TRUE(lumrik::test::ProgramWorld::click(login, u"LoginSubmit"_s));
    world.settle();
    ASSERT_TRUE(world.device->currentSession());
    ASSERT_NE(world.scaffold(), nullptr) << world.router().stackNames().join(u',').toStdString();
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    EXPECT_TRUE(settleUntilListed(world, [&] { return sortedLastNames(patients).contains(u"Waehrenddessen"_s); }))
        << "the patient stored while signed out: " << sortedLastNames(patients).join(u',').toStdString();

    store("Danach");
    EXPECT_TRUE(settleUntilListed(world, [&] { return sortedLastNames(patients).contains(u"Danach"_s); }))
        << "the next change of the other device: " << sortedLastNames(patients).join(u',').toStdString();
    EXPECT_EQ(sortedLastNames(patients), (QStringList{u"Danach"_s, u"Vorher"_s, u"Waehrenddessen"_s}));
    world.save(picture);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.startsWith(u"🔄 Window focused"_s) || line.startsWith(u"🔄 App resumed"_s))
            << "the window was activated: " << line.toStdString();
    }
}

} // namespace

TEST(DevicesProgramPostgres, AfterSigningOutAndInWithoutLeavingTheWindowTheDeviceGetsWhatItMissedAndHearsTheOtherAgain)
{
    signOutAndInAgainWhileTheOtherDeviceStores(lumrik::test::PracticeServerProgram::Via::Database,
                                               u"practice_server_after_new_sign_in.png"_s);
}

TEST(DevicesProgramServerPostgres, AfterSigningOutAndInWithoutLeavingTheWindowTheDeviceGetsWhatItMissedAndHearsTheOtherAgain)
{
    signOutAndInAgainWhileTheOtherDeviceStores(lumrik::test::PracticeServerProgram::Via::ServerProcess,
                                               u"server_process_after_new_sign_in.png"_s);
}
