/*
 * Answers smart card commands from two file images in memory and keeps what a card remembers
 * between commands: whether the application is selected and which file is current. A scripted
 * answer wins over everything else and changes no state. Otherwise respond() checks length and
 * class byte and dispatches on the instruction; reads are refused until a selection has succeeded.
 */
#include "tests/support/health_card_applet.h"

#include <utility>

namespace lumrik::test {

namespace {

const QByteArray kHealthCareApplication = QByteArray::fromHex("d27600000102");

QByteArray statusWord(quint8 sw1, quint8 sw2)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(sw1);
    bytes[1] = char(sw2);
    return bytes;
}

} // namespace

HealthCardApplet::HealthCardApplet(QByteArray personalData, QByteArray insuranceData)
    : personalData_(std::move(personalData)), insuranceData_(std::move(insuranceData))
{
}

void HealthCardApplet::reset()
{
    applicationSelected_ = false;
    currentFile_ = 0;
}

void HealthCardApplet::answerWith(const QByteArray& command, const QByteArray& statusWord)
{
    scripted_[command] = statusWord;
}

QByteArray HealthCardApplet::respond(const QByteArray& command)
{
    if (const auto scripted = scripted_.find(command); scripted != scripted_.end())
        return scripted->second;
    if (command.size() < 4)
        return statusWord(0x67, 0x00);
    if (command[0] != 0)
        return statusWord(0x6E, 0x00);
    switch (quint8(command[1])) {
    case 0xA4:
        // Selection by application identifier only.
        if (quint8(command[2]) == 0x04 && command.size() >= 5
            && command.mid(5, quint8(command[4])) == kHealthCareApplication) {
            applicationSelected_ = true;
            // A new selection also drops the current file, so the next read has to name one by
            // short id.
            currentFile_ = 0;
            return statusWord(0x90, 0x00);
        }
        return statusWord(0x6A, 0x82);
    case 0xB0: return readBinary(command);
    default: return statusWord(0x6D, 0x00);
    }
}

QByteArray HealthCardApplet::readBinary(const QByteArray& command)
{
    if (!applicationSelected_)
        return statusWord(0x69, 0x86);
    const quint8 p1 = quint8(command[2]);
    const quint8 p2 = quint8(command[3]);
    qsizetype offset = 0;
    // With the top bit set, P1 names the file and P2 is the offset: 82 08 reads file 2 from byte
    // 8. Otherwise both form a 15-bit offset, so 01 00 means byte 256 of the current file.
    if (p1 & 0x80) {
        currentFile_ = p1 & 0x1F;
        offset = p2;
    } else {
        offset = qsizetype(p1 & 0x7F) * 256 + p2;
    }
    const QByteArray file = currentFile_ == 1 ? personalData_ : currentFile_ == 2 ? insuranceData_ : QByteArray();
    if (file.isEmpty()) {
        currentFile_ = 0;
        return statusWord(0x6A, 0x82);
    }
    if (offset >= file.size())
        return statusWord(0x6B, 0x00);
    // A missing or zero length byte asks for 256 bytes. A read ending exactly on the last byte
    // still gets 90 00.
    const qsizetype wanted = command.size() >= 5 && command[4] != 0 ? quint8(command[4]) : 256;
    const QByteArray data = file.mid(offset, wanted);
    return data + (data.size() < wanted ? statusWord(0x62, 0x82) : statusWord(0x90, 0x00));
}

} // namespace lumrik::test
