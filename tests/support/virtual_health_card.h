#pragma once

#include <mutex>
#include <thread>

#include <QByteArray>
#include <QList>

#include "tests/support/health_card_applet.h"

namespace lumrik::test {

// A health card in a virtual reader of vsmartcard-vpcd. It connects to the reader's TCP port (pcscd sees
// a card then) and answers in vpcd's framing: a 2-byte big-endian length, then the message. Length 1 is a
// control byte (0 power off, 1 power on, 2 reset, 4 asks for the ATR, answered with one announcing T=1);
// anything else is a command APDU, answered with length + response APDU. Runs on its own thread.
//
// The card answers as HealthCardApplet does; every command is recorded.
class VirtualHealthCard {
public:
    // The images of EF.PD and EF.VD as the card holds them; an empty one is "file not found".
    VirtualHealthCard(quint16 port, QByteArray personalData, QByteArray insuranceData);
    // Pulls the card.
    ~VirtualHealthCard();
    VirtualHealthCard(const VirtualHealthCard&) = delete;
    VirtualHealthCard& operator=(const VirtualHealthCard&) = delete;

    // Whether the connection to the reader stands.
    bool isInserted() const;
    // Answers exactly `command` with `statusWord` alone from now on.
    void answerWith(const QByteArray& command, const QByteArray& statusWord);
    // Closes the connection after `count` more command answers: the card is pulled out.
    void pullAfterAnswers(int count);
    // Every command APDU received, in order.
    QList<QByteArray> commands() const;

private:
    void serve();
    bool sendFrame(const QByteArray& payload);

    int socket_ = -1;
    mutable std::mutex mutex_;
    HealthCardApplet applet_;
    bool inserted_ = false;
    int answersBeforePull_ = -1;
    QList<QByteArray> commands_;
    std::thread thread_;
};

} // namespace lumrik::test
