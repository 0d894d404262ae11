#pragma once

#include <map>

#include <QByteArray>

namespace lumrik::test {

// The health card's side of the command exchange, without any transport: SELECT of the health-care
// application and READ BINARY of EF.PD (short file id 1) and EF.VD (2), by short file id or by offset in
// the file read last. Answers 62 82 when a read reaches the end of a file, 6B 00 for an offset at or past
// it, 6A 82 for a file the card does not hold (an empty image) and 6D 00 for other instructions.
class HealthCardApplet {
public:
    HealthCardApplet(QByteArray personalData, QByteArray insuranceData);

    // The response APDU (data, SW1, SW2) to one command APDU.
    QByteArray respond(const QByteArray& command);
    // Power on or reset: nothing selected.
    void reset();
    // Answers exactly `command` with `statusWord` alone from now on.
    void answerWith(const QByteArray& command, const QByteArray& statusWord);

private:
    QByteArray readBinary(const QByteArray& command);

    QByteArray personalData_;
    QByteArray insuranceData_;
    std::map<QByteArray, QByteArray> scripted_;
    bool applicationSelected_ = false;
    int currentFile_ = 0;
};

} // namespace lumrik::test
