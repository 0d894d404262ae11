/*
 * Plays a card over a loopback TCP connection. The constructor connects and starts a thread that
 * reads length-prefixed messages, answers control bytes itself and passes commands to the applet.
 * The test's thread and the serving thread share the applet, the command list, the pull counter
 * and the inserted flag, all under one mutex once the thread runs. The loop ends on a failed read
 * or write, or on a planned pull.
 */
#include "tests/support/virtual_health_card.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace lumrik::test {

namespace {

// TS 3B, T0 80 (TD1 follows, no historical bytes), TD1 01 (T=1), TCK.
const QByteArray kAnswerToReset = QByteArray::fromHex("3b800181");

bool receiveExactly(int socket, char* data, qsizetype size)
{
    // TCP may deliver a message in pieces, so one recv can return less than asked; 0 means the
    // connection has ended.
    while (size > 0) {
        const ssize_t got = ::recv(socket, data, size_t(size), 0);
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

} // namespace

VirtualHealthCard::VirtualHealthCard(quint16 port, QByteArray personalData, QByteArray insuranceData)
    : applet_(std::move(personalData), std::move(insuranceData))
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return;
    const int on = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    inserted_ = true;
    thread_ = std::thread(&VirtualHealthCard::serve, this);
}

VirtualHealthCard::~VirtualHealthCard()
{
    // Shutting down wakes a recv blocked in serve(), without which the join could wait forever.
    // The descriptor is closed only after the join, so the thread never uses a number that has
    // been reused.
    if (socket_ >= 0)
        ::shutdown(socket_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    if (socket_ >= 0)
        ::close(socket_);
}

bool VirtualHealthCard::isInserted() const
{
    const std::lock_guard lock(mutex_);
    return inserted_;
}

void VirtualHealthCard::answerWith(const QByteArray& command, const QByteArray& statusWord)
{
    const std::lock_guard lock(mutex_);
    applet_.answerWith(command, statusWord);
}

void VirtualHealthCard::pullAfterAnswers(int count)
{
    const std::lock_guard lock(mutex_);
    answersBeforePull_ = count;
}

QList<QByteArray> VirtualHealthCard::commands() const
{
    const std::lock_guard lock(mutex_);
    return commands_;
}

bool VirtualHealthCard::sendFrame(const QByteArray& payload)
{
    QByteArray frame;
    frame.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF)).append(payload);
    return ::send(socket_, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) == frame.size();
}

void VirtualHealthCard::serve()
{
    for (;;) {
        char header[2];
        if (!receiveExactly(socket_, header, 2))
            break;
        // The casts keep bytes from 0x80 up from turning negative where char is signed: header 01
        // 02 gives 1 * 256 + 2 = 258.
        QByteArray message(quint8(header[0]) * 256 + quint8(header[1]), Qt::Uninitialized);
        if (!receiveExactly(socket_, message.data(), message.size()))
            break;
        if (message.size() == 1) {
            const quint8 control = quint8(message[0]);
            if (control == 1 || control == 2) {
                const std::lock_guard lock(mutex_);
                applet_.reset();
            }
            if (control == 4 && !sendFrame(kAnswerToReset))
                break;
            continue;
        }
        bool pullNow = false;
        QByteArray response;
        {
            const std::lock_guard lock(mutex_);
            commands_.append(message);
            response = applet_.respond(message);
            // With a count of 2 the first answer leaves 1, the second reaches 0 and pulls, after
            // its response is sent. Zero or a negative count never pulls.
            if (answersBeforePull_ > 0)
                pullNow = --answersBeforePull_ == 0;
        }
        if (!sendFrame(response) || pullNow)
            break;
    }
    ::shutdown(socket_, SHUT_RDWR);
    const std::lock_guard lock(mutex_);
    inserted_ = false;
}

} // namespace lumrik::test
