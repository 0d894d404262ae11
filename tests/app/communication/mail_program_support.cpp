/*
 * Connects the demo practice's program to a test mail server and drives it from there. The
 * constructor writes the server's port and a sender into the preferences and then registers the
 * mail functions with them, so the port must be known by then. A test triggers a mail and waits in
 * settleUntilDelivered(), which alternates between running the program and sleeping.
 * openCommunicationTab() works on any program world and clicks like a user would.
 */
#include "tests/app/communication/mail_program_support.h"

#include <QTabBar>
#include <QTest>
#include <QThread>

#include "app/data/services/mail/mail_functions.h"
#include "app/ui/office/screens/communication/communication_screen.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "platform/mail/mail_server_settings.h"
#include "tests/support/smtp_sink.h"

using namespace Qt::StringLiterals;

namespace lumrik::test {

bool openCommunicationTab(ProgramWorld& world, CommunicationScreen* screen, const QString& key)
{
    const int index = int(screen->tabKeys().indexOf(key));
    // An unknown key gives index -1 and would have no tab to click.
    if (index < 0 || !screen->tabs()->tabBar())
        return false;
    QTabBar* bar = screen->tabs()->tabBar()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    world.settle(20);
    return screen->tabs()->controller()->index() == index;
}

MailSinkProgram::MailSinkProgram(const SmtpSink& sink, QSize size) : DemoPracticeProgram(size)
{
    Preferences& preferences = *options.environment.preferences;
    preferences.setString(QString::fromLatin1(kMailServerPreference), u"smtp://127.0.0.1:%1"_s.arg(sink.port()));
    preferences.setString(QString::fromLatin1(kMailFromPreference), u"Praxis A <praxis@example.de>"_s);
    registerMailFunctions(*backend, &preferences, nullptr);
}

bool MailSinkProgram::settleUntilDelivered(const SmtpSink& sink, int count)
{
    for (int round = 0; round < 300; ++round) {
        settle(1);
        if (sink.rawMessages().size() >= count) {
            // The message can arrive before the program has handled the server's reply, so it gets
            // more time.
            settle(20);
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

} // namespace lumrik::test
