// The mailing jobs in the running program on the embedded backend: the device's preferences point at a real
// SMTP server of the test; on a patient's birthday the next check prepares the greeting, which waits under
// "Freigabe" (birthday greetings wait for approval unless switched otherwise), goes out from there once, and
// later checks add nothing. The settings card says when the jobs last looked. Pictured in tests/screenshots/
// of the build.

#include <QJsonArray>
#include <QJsonObject>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/mail/mail_functions.h"
#include "app/data/services/mail/mail_job_runner.h"
#include "app/ui/office/screens/communication/communication_screen.h"
#include "app/ui/office/screens/communication/patient_mail_automation_section.h"
#include "app/ui/office/screens/communication/pending_appointment_mail_screen.h"
#include "app/ui/office/screens/communication/pending_appointment_mails_tab.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/mail/mail_server_settings.h"
#include "tests/app/shell/demo_practice_program.h"
#include "tests/support/smtp_sink.h"

using namespace Qt::StringLiterals;

namespace {

struct MailJobsProgram : lumrik::test::DemoPracticeProgram {
    explicit MailJobsProgram(const lumrik::test::SmtpSink& sink) : DemoPracticeProgram(QSize(1400, 900))
    {
        Preferences& preferences = *options.environment.preferences;
        preferences.setString(QString::fromLatin1(kMailServerPreference), u"smtp://127.0.0.1:%1"_s.arg(sink.port()));
        preferences.setString(QString::fromLatin1(kMailFromPreference), u"Praxis A <praxis@example.de>"_s);
        registerMailFunctions(*backend, &preferences, nullptr);
    }

    // Settles until the mail server holds `count` messages (delivery runs in real time).
    bool settleUntilDelivered(const lumrik::test::SmtpSink& sink, int count)
    {
        for (int round = 0; round < 300; ++round) {
            settle(1);
            if (sink.rawMessages().size() >= count) {
                settle(20);
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    // The next check of the running program: its timer fires a quarter of an hour on.
    void nextCheck()
    {
        scheduler.advance(MailJobRunner::kInterval);
        settle(30);
    }

    bool openCommunicationTab(CommunicationScreen* screen, const QString& key)
    {
        const int index = int(screen->tabKeys().indexOf(key));
        if (index < 0 || !screen->tabs()->tabBar())
            return false;
        QTabBar* bar = screen->tabs()->tabBar()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        settle(20);
        return screen->tabs()->controller()->index() == index;
    }

    std::vector<Row> mailsOf(qint64 patientId)
    {
        std::vector<Row> rows;
        for (const Row& row : await(service->from(u"sent_email"_s).select().eq(u"patient_id"_s, Row(patientId)).list()))
            rows.push_back(decryptEntityJson(u"sent_email"_s, row));
        return rows;
    }
};

} // namespace

TEST(MailJobsProgram, OnAPatientsBirthdayTheHeldGreetingGoesOutFromFreigabeOnce)
{
    lumrik::test::SmtpSink sink{{}};
    ASSERT_TRUE(sink.started());
    MailJobsProgram program(sink);

    // Today, in the practice's time, is the birthday of a patient who gets a real address.
    const QDate today =
        QDateTime::fromMSecsSinceEpoch(program.clock.nowMicros() / 1000, Qt::UTC).toTimeZone(QTimeZone("Europe/Berlin")).date();
    const qint64 officeId = program.await(program.service->from(u"office"_s).select(u"id"_s).single())["id"].get<qint64>();
    const Row patient = program.await(
        program.service->from(u"patient"_s).select(u"id"_s).eq(u"office_id"_s, Row(officeId)).limit(1).single());
    const qint64 patientId = patient["id"].get<qint64>();
    const QString birthDate = QDate(1984, today.month(), std::min(today.day(), 28)).toString(Qt::ISODate);
    ASSERT_EQ(today.day() <= 28, true) << "the fake clock's day exists in every year";
    program.await(program.service->from(u"patient"_s)
                      .update(encryptFieldUpdate(u"patient"_s, Row{{"email", "lena.hoffmann@example.org"},
                                                                   {"birth_date", birthDate.toStdString()},
                                                                   {"postal_dispatch", false},
                                                                   {"newsletter_enabled", true},
                                                                   {"birthday_greetings_enabled", true}}))
                      .eq(u"id"_s, Row(patientId))
                      .execute());
    program.settle();

    program.nextCheck();
    std::vector<Row> rows = program.mailsOf(patientId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["status"], "pending");
    EXPECT_EQ(rows[0]["metadata"]["hold_kind"], "birthday");
    EXPECT_TRUE(sink.rawMessages().isEmpty()) << "held until someone sends it";

    ASSERT_TRUE(program.openTab(u"Nachrichten"_s));
    auto* screen = program.shown<CommunicationScreen>();
    ASSERT_NE(screen, nullptr);
    program.settle();
    ASSERT_TRUE(program.openCommunicationTab(screen, u"terminaenderungen"_s));
    PendingAppointmentMailsTab* tab = screen->pendingMailsTab();
    int greeting = -1;
    for (int row = 0; row < int(tab->rows().size()); ++row) {
        if (tab->rowTexts(row).value(1) == u"Geburtstagsgruß"_s)
            greeting = row;
    }
    ASSERT_GE(greeting, 0);
    program.save(u"mail_jobs_held_birthday.png"_s);

    tab->tapRow(greeting);
    program.settle(30);
    auto* page = program.shown<PendingAppointmentMailScreen>();
    ASSERT_NE(page, nullptr);
    for (KitButton* button : page->findChildren<KitButton*>()) {
        if (button->text().trimmed() == u"Senden"_s && button->isVisible())
            button->click();
    }
    ASSERT_TRUE(program.settleUntilDelivered(sink, 1));
    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].value(u"rcpt_tos"_s).toArray(), QJsonArray{u"lena.hoffmann@example.org"_s});

    // Later checks of the same day find the greeting done.
    program.nextCheck();
    program.nextCheck();
    rows = program.mailsOf(patientId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["status"], "sent");
    EXPECT_EQ(sink.rawMessages().size(), 1);

    // The settings say when the jobs last looked.
    if (program.shown<PendingAppointmentMailScreen>())
        program.router().pop();
    program.settle(30);
    ASSERT_TRUE(program.openCommunicationTab(screen, u"einstellungen"_s));
    auto* section = screen->findChild<PatientMailAutomationSection*>();
    ASSERT_NE(section, nullptr);
    auto* status = qobject_cast<BaseText*>(section->jobStatus());
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().startsWith(u"Automatische E-Mails: zuletzt geprüft "_s)) << qPrintable(status->text());
    EXPECT_TRUE(status->text().endsWith(u", 0 vorbereitet"_s)) << qPrintable(status->text());
    program.save(u"mail_jobs_settings.png"_s);
}
