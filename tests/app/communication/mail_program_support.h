#pragma once
// What the program tests of the communication screen and of real mail delivery share: the demo practice's
// program whose preferences point at the test's mail server, and opening one of the screen's tabs by a click.

#include <QSize>
#include <QString>

#include "tests/app/shell/demo_practice_program.h"

class CommunicationScreen;

namespace lumrik::test {

class SmtpSink;

// Clicks the tab `key` of the communication screen; true when it is then the open one.
bool openCommunicationTab(ProgramWorld& world, CommunicationScreen* screen, const QString& key);

// The demo practice's program with this device's preferences pointing at `sink`. The program reads them
// when it connects its backend; set after the start, they are read the same way here.
struct MailSinkProgram : DemoPracticeProgram {
    explicit MailSinkProgram(const SmtpSink& sink, QSize size = QSize(1400, 900));

    // Settles until the mail server holds `count` messages (delivery runs in real time); false after
    // about six seconds.
    bool settleUntilDelivered(const SmtpSink& sink, int count);
};

} // namespace lumrik::test
