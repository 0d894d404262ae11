// The running program as a device of a practice server without the mail server's password: the practice's
// administrator sets the mail server under Praxis → Einstellungen, a booking's mail on this device stays
// queued and shows under Nachrichten › E-Mail as "Wartet auf Versand". Pictured in tests/screenshots/. The
// same through the practice server process, which holds no password for the practice yet either.

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/data/services/mail/practice_mail_delivery.h"
#include "app/data/services/mail/practice_mail_settings.h"
#include "app/ui/office/screens/communication/communication_screen.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/office/practice_mail_settings_card.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "platform/log/dev_log.h"
#include "tests/app/office/office_program_support.h"
#include "tests/app/shell/practice_server_program.h"

using namespace Qt::StringLiterals;

namespace {

// The practice server world both tests share. Its constructor leaves a running program signed in
// as anna@praxis-a.de, so a test can go straight to the pages; `via` picks how the device reaches
// the server.
struct PracticeMailProgram : lumrik::test::PracticeServerProgram {
    explicit PracticeMailProgram(Via via) : PracticeServerProgram(QSize(1400, 900), via)
    {
        // The server process sends with the passwords in its data folder: none there yet.
        if (via == Via::ServerProcess)
            registerServerMailFunctions(server.server(), std::make_shared<ServerMailPasswords>(passwords.path()));
        // Written before the sign-in and the start, so that the program finds the office with its
        // name and its onboarding timestamp from its first read.
        server.await(server.service->from(u"office"_s)
                         .update(Row{{"onboarding_completed_at", "2026-01-05T09:00:00Z"}, {"name", "Praxis am See"}})
                         .eq(u"id"_s, server.officeA)
                         .execute());
        privacyAcceptedOnThisDevice();
        // The session has to exist before startOnServer(), as no test types a login later.
        server.await(device->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
        startOnServer();
    }

    // A fresh, empty directory whose path is handed to ServerMailPasswords. As a member it is
    // constructed before the constructor body runs, which is why the body can already read
    // passwords.path().
    QTemporaryDir passwords;

    // Switches tabs by a mouse click at the middle of the tab, as a user would, and reports
    // whether the controller followed. `keys` must be in the order of the tabs, because the
    // position of `key` in it is taken as the tab index: a key in second place clicks tabRect(1).
    bool clickTab(TabBarBlurredLayout* tabs, const QStringList& keys, const QString& key)
    {
        const int index = int(keys.indexOf(key));
        // indexOf() gives -1 for an unknown key. This and a missing bar end as false, so the
        // caller's assertion fails instead of the test running into a null pointer.
        if (index < 0 || !tabs || !tabs->tabBar())
            return false;
        QTabBar* bar = tabs->tabBar()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        settle(20);
        // Reading the index back catches a click that was delivered but did not switch the page.
        return tabs->controller()->index() == index;
    }
};

// findChildren() searches the whole subtree, so labels of nested widgets are included, and hidden
// ones as well.
QStringList labelTexts(QWidget* page)
{
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// `waiting`: what the log says of the queued mail; `prefix` names the pictures.
void theAdministratorSetsTheMailServerAndABookedMailWaits(lumrik::test::PracticeServerProgram::Via via,
                                                            const QString& waiting, const QString& prefix)
{
    PracticeMailProgram world(via);
    // On failure the names on the router's stack tell which page stands there in place of the
    // scaffold.
    ASSERT_NE(world.scaffold(), nullptr) << world.router().stackNames().join(u',').toStdString();

    // Praxis → Einstellungen: the practice's mail server, entered as the administrator.
    ASSERT_TRUE(office_test::openPractice(world));
    auto* office = world.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    ASSERT_TRUE(office_test::openPracticeTab(world, office, u"einstellungen"_s));
    // The cast gives null for a widget of another class, so the assertion after it covers both a
    // missing card and a wrong one.
    auto* card = qobject_cast<PracticeMailSettingsCard*>(office->mailSettingsCard());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    // The labels are the keys for card->field() below and must match the card's wording. No port
    // is entered here, yet the stored row is expected to hold 465, so that value has to come from
    // the program.
    const struct {
        QString label;
        QString text;
    } entries[] = {{u"Mailserver"_s, u"mail.praxis-am-see.de"_s},
                   {u"Benutzername"_s, u"praxis@praxis-am-see.de"_s},
                   {u"Absender"_s, u"Praxis am See <praxis@praxis-am-see.de>"_s}};
    for (const auto& entry : entries) {
        FieldText* field = card->field(entry.label);
        ASSERT_NE(field, nullptr) << entry.label.toStdString();
        ASSERT_NE(field->lineEdit(), nullptr);
        lumrik::test::ProgramWorld::type(field->lineEdit(), entry.text);
    }
    world.settle(5);
    // Checked before the click, so that a form which still refuses to save is reported here and
    // not later as a missing row.
    ASSERT_TRUE(card->saveButton()->isEnabled());
    card->saveButton()->button()->click();
    world.settle(30);
    // Climbs from the card to the nearest enclosing scroll area and brings the save button into
    // view for the picture. Without such an area the climb ends at the top widget and nothing is
    // scrolled.
    for (QWidget* up = card->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(card->saveButton());
            break;
        }
    }
    world.settle(5);
    world.save(prefix + u"_settings.png"_s);
    // Who holds the password, as the card tells it.
    const bool serverSends = via == lumrik::test::PracticeServerProgram::Via::ServerProcess;
    // Two booleans are compared, so the check works both ways: the command must be on the card
    // through the server process and must be absent through the database.
    EXPECT_EQ(labelTexts(card).join(u' ').contains(u"lumrik-server --set-mail-password --practice"_s), serverSends);
    // Read back from the server and not from the card, so the check proves that the save arrived
    // there. The size is asserted first because the lines after it index stored[0].
    const std::vector<Row> stored =
        world.server.await(world.server.service->from(u"office_mail_settings"_s).select().list());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["server"], "mail.praxis-am-see.de");
    EXPECT_EQ(stored[0]["port"], 465);
    EXPECT_EQ(stored[0]["sender"], "Praxis am See <praxis@praxis-am-see.de>");

    // A booking's mail on this device, which has no password: prepared and queued, not dropped.
    const Row patient = world.server.insert(*world.server.service, u"patient"_s,
                                            Row{{"office_id", world.server.officeA}, {"first_name", "Jörg"},
                                                {"last_name", "Groß"}, {"email", "joerg@example.org"}});
    // Relative to the current time, so that the appointment lies ahead whenever the test runs; the
    // end follows 1800 seconds, half an hour, later.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(3);
    world.server.insert(*world.server.service, u"appointment"_s,
                        Row{{"office_id", world.server.officeA}, {"patient_id", patient["id"]},
                            {"start", start.toString(Qt::ISODateWithMs).toStdString()},
                            {"end", start.addSecs(1800).toString(Qt::ISODateWithMs).toStdString()},
                            {"status", "planned"}, {"type", "physiotherapie"}, {"deleted", false}});
    // Set up before the call, so that the lines it writes are among the captured ones.
    DevLogCapture log;
    // The answer is expected to be 200 although no mail can leave yet: queueing counts as success,
    // and the log line checked below gives the reason for the wait.
    const FunctionResponse booked = world.server.await(
        world.device->invoke(u"send_new_appointments_email"_s, Row{{"patient_id", patient["id"]}}));
    ASSERT_EQ(booked.status, 200) << booked.data.dump();
    world.settle(40);
    EXPECT_TRUE(log.contains(waiting)) << log.lines().join(u'\n').toStdString();

    ASSERT_TRUE(world.openTab(u"Nachrichten"_s));
    auto* messages = world.shown<CommunicationScreen>();
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(world.clickTab(messages->tabs(), messages->tabKeys(), u"email"_s));
    world.settle(20);
    // The filtered indexes point into the full list of entries. Collecting the status of each
    // listed row and comparing the whole list also proves that exactly one mail is shown, not just
    // that a queued one is among them.
    QStringList statuses;
    for (const int index : messages->viewModel().filteredSentEmailIndexes())
        statuses << messages->viewModel().sentEmailEntries()[std::size_t(index)].primary.status;
    EXPECT_EQ(statuses, QStringList{u"queued"_s});
    world.save(prefix + u"_queued.png"_s);
}

} // namespace

TEST(PracticeMailProgramPostgres, TheAdministratorSetsTheMailServerAndABookedMailWaitsForADeviceWithThePassword)
{
    // Through the database it is the device that lacks the password, and the expected log text
    // says so. The picture prefix differs from the other test's, so neither overwrites the other's
    // files.
    theAdministratorSetsTheMailServerAndABookedMailWaits(lumrik::test::PracticeServerProgram::Via::Database,
                                                         u"auf diesem Gerät nicht eingerichtet"_s, u"practice_mail"_s);
}

TEST(PracticeMailProgramServerPostgres, TheAdministratorSetsTheMailServerAndABookedMailWaitsForThePasswordOnTheServer)
{
    // Here the constructor has registered the mail functions on the server with an empty password
    // directory, so the log is expected to name the practice server instead of the device.
    theAdministratorSetsTheMailServerAndABookedMailWaits(lumrik::test::PracticeServerProgram::Via::ServerProcess,
                                                         u"auf dem Praxisserver nicht eingerichtet"_s, u"server_process_mail"_s);
}
