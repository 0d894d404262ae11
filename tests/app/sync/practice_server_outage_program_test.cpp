// The running program as one device of a practice server while the server is gone for 20 seconds (of the
// program's time): the offline strip shows, a new patient is refused with the cause named and stored
// nowhere, and a patient that another device stores right after the server is back reaches the program's
// patient list without any click. The strip also stands over the full-screen pages (the new-patient
// wizard, the patient record) when the server goes while one of them is open. The pictures are saved
// (tests/screenshots/ of the build).

#include <functional>

#include <QLineEdit>
#include <QTest>

#include "app/ui/office/main/connection_error.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_screen.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "tests/app/shell/practice_server_program.h"

using namespace Qt::StringLiterals;
using lumrik::test::PostgresTestServer;

namespace {

// The tests drive the whole program against a real server process that they stop and start, and
// let the program's own time pass with settle between the steps. Each one prepares the practice
// and signs the device in before the program starts, then opens the patient list and watches the
// same strip widget through outage and return. The helper reads last names in the order of the
// table model, so comparisons check the order as well as the content.
QStringList listedLastNames(PatientsScreen* screen)
{
    QStringList names;
    for (int row = 0; row < screen->model()->rowCount(); ++row)
        names << screen->model()->patientAt(row)->patient.lastName;
    return names;
}

} // namespace

TEST(OutageProgramPostgres, AfterTwentySecondsWithoutTheServerAPatientStoredMeanwhileArrivesWithoutAClick)
{
    lumrik::test::PracticeServerProgram world(QSize(1280, 800));
    auto& server = world.server;
    server.await(server.service->from(u"office"_s)
                     .update(Row{{"onboarding_completed_at", "2026-01-05T09:00:00Z"}})
                     .eq(u"id"_s, server.officeA)
                     .execute());
    // This patient is stored before the program starts, so the list has a known row before the
    // outage.
    server.insert(*server.service, u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Vorher"}, {"office_id", server.officeA}});
    world.privacyAcceptedOnThisDevice();
    server.await(world.device->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    world.startOnServer();
    ASSERT_NE(world.scaffold(), nullptr) << world.router().stackNames().join(u',').toStdString();
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    // The strip exists even while it is hidden, so one lookup serves the whole test and the checks
    // ask whether it is visible.
    auto* strip = world.practiceApp()->findChild<ConnectionError*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(listedLastNames(patients), QStringList{u"Vorher"_s});

    PostgresTestServer::instance().stop();
    // This wait is the 20 seconds in the test's name, long enough for the program to notice the
    // loss by itself.
    world.settle(200);
    EXPECT_TRUE(strip->isVisible()) << "the offline strip while the server is gone";
    world.save(u"practice_server_offline.png"_s);

    // A new patient while the server is gone: refused, and the message says why.
    lumrik::test::ProgramWorld::type(patients->searchField()->editor(), u"Maria Neumann"_s);
    world.settle(5);
    // The wizard's fields are not filled in by the test; the name typed into the search field is
    // the only input given before finish is called.
    patients->addButton()->button()->click();
    world.settle(5);
    auto* wizard = world.top<PatientWizardScreen>();
    ASSERT_NE(wizard, nullptr);
    // Calls finish on the view model directly instead of clicking through the pages. It runs on
    // the program's fake time with a limit of 30 seconds.
    const bool stored = lumrik::test::runOnFakeTime(world.scheduler, wizard->viewModel().finish(), std::chrono::seconds(30),
                                                    [&] { return world.deviceBusy(); });
    EXPECT_FALSE(stored);
    world.settle(10);
    // Toasts are looked up from the window, not from the wizard, and all messages are collected so
    // that a failed check prints what was shown instead.
    QStringList told;
    for (ToastWidget* toast : world.root.window()->findChildren<ToastWidget*>())
        told << toast->content().message;
    EXPECT_TRUE(told.contains(u"Patient konnte nicht angelegt werden. Der Praxisserver ist nicht erreichbar."_s))
        << told.join(u'|').toStdString();
    world.save(u"practice_server_refused_write.png"_s);
    // The refused finish leaves the wizard open, so it is closed here to get back to the patient
    // list.
    ASSERT_TRUE(world.router().pop());
    world.settle(5);
    // The search still holds "Maria Neumann" and would filter out Vorher, so it must be empty
    // before the list is compared.
    if (auto* search = qobject_cast<QLineEdit*>(patients->searchField()->editor()))
        search->clear();
    world.settle(5);
    EXPECT_EQ(listedLastNames(patients), QStringList{u"Vorher"_s}) << "nothing stored, nothing waiting";

    // The server has to run again before the second device can sign in and store its patient.
    PostgresTestServer::instance().start();
    // Right after the restart, before this device has noticed: the other device stores a patient.
    const std::shared_ptr<BackendClient> other = world.newDevice();
    server.await(other->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    server.insert(*other, u"patient"_s, Row{{"first_name", "Max"}, {"last_name", "Danach"}, {"office_id", server.officeA}});

    // Nothing is clicked from here on; only time passes, so the new row can reach the list only
    // through the program's own reconnect.
    world.settle(200);
    EXPECT_FALSE(strip->isVisible()) << "the server is back";
    // The order counts: Danach stands before Vorher although it was stored later.
    EXPECT_EQ(listedLastNames(patients), (QStringList{u"Danach"_s, u"Vorher"_s}));
    world.save(u"practice_server_back.png"_s);
}

TEST(OutageProgramPostgres, TheOfflineStripStandsOverTheFullScreenPagesWhenTheServerGoesWhileOneIsOpen)
{
    lumrik::test::PracticeServerProgram world(QSize(1280, 800));
    auto& server = world.server;
    server.await(server.service->from(u"office"_s)
                     .update(Row{{"onboarding_completed_at", "2026-01-05T09:00:00Z"}})
                     .eq(u"id"_s, server.officeA)
                     .execute());
    server.insert(*server.service, u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Vorher"}, {"office_id", server.officeA}});
    world.privacyAcceptedOnThisDevice();
    server.await(world.device->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    world.startOnServer();
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    auto* strip = world.practiceApp()->findChild<ConnectionError*>();
    ASSERT_NE(strip, nullptr);

    // The page is looked up through a function because it exists only after open has run. The
    // lambdas refer to local variables of the test, which outlive the loop.
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> page;
        QString picture;
    } pages[] = {
        {"the new-patient wizard", [&] { patients->addButton()->button()->click(); },
         [&]() -> QWidget* { return world.top<PatientWizardScreen>(); }, u"practice_server_offline_wizard.png"_s},
        {"the patient record",
         [&] {
             auto* rows = patients->findChild<TableBody*>();
             // ASSERT_NE leaves only this lambda, not the test; if no table is found, the loop
             // goes on and stops at its own check for a missing page.
             ASSERT_NE(rows, nullptr);
             // The click goes to the viewport, which receives the mouse events of an item view, at
             // the centre of the first cell. Row 0 is the only patient seeded.
             QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
         },
         [&]() -> QWidget* { return world.top<patient_detail::PatientDetailScreen>(); }, u"practice_server_offline_record.png"_s},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        page.open();
        world.settle(10);
        QWidget* shown = page.page();
        ASSERT_NE(shown, nullptr) << world.router().stackNames().join(u',').toStdString();
        ASSERT_EQ(world.scaffold(), nullptr) << "a full-screen page, the main screen hidden below it";
        EXPECT_FALSE(strip->isVisible());

        // The server goes only once the page is open, so the strip has to appear over a page that
        // already fills the window.
        PostgresTestServer::instance().stop();
        world.settle(200);
        EXPECT_TRUE(strip->isVisible()) << "the offline strip over the full-screen page";
        // A strip stretched by the layout would be taller than its size hint.
        EXPECT_EQ(strip->height(), strip->sizeHint().height()) << "one line, the page takes the rest";
        QWidget* window = world.root.window();
        // Both positions are converted to window coordinates, since the two widgets may have
        // different parents. The page's top edge must not lie above the strip's bottom edge: with
        // a strip from 0 to 30, the page starts at 30 or lower.
        EXPECT_GE(shown->mapTo(window, QPoint(0, 0)).y(), strip->mapTo(window, QPoint(0, strip->height())).y())
            << "the page starts below the strip";
        world.save(page.picture);

        // The server must be back before the next round, which opens its page and expects the
        // strip hidden at first.
        PostgresTestServer::instance().start();
        world.settle(200);
        EXPECT_FALSE(strip->isVisible()) << "the server is back";
        // Returns to the patient list, since the next round's click needs that screen on top.
        ASSERT_TRUE(world.router().pop());
        world.settle(10);
    }
}
