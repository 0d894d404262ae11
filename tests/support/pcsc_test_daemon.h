#pragma once

#include <chrono>
#include <optional>

#include <QString>
#include <QTemporaryDir>

namespace lumrik::test {

// A pcscd of the test's own, with the two virtual readers of vsmartcard-vpcd ("Virtual PCD 00 00" and
// "Virtual PCD 00 01", waiting for a card on TCP ports port() and port() + 1) or with no reader at all.
//
// pcscd's socket path is built in, but it takes a listening socket handed over as systemd does
// (descriptor 3, LISTEN_FDS, LISTEN_PID). The client library reads its path from PCSCLITE_CSOCK_NAME once
// per process: the ctest entry sets it (when it is unset, the first daemon object sets it, which only works
// before the process made any PC/SC call). The daemon can be stopped and started again behind that path, which is
// how tests make "no service". pcscd also writes /run/pcscd/pcscd.pid, so only one such test runs at a time.
class PcscTestDaemon {
public:
    PcscTestDaemon();
    ~PcscTestDaemon();
    PcscTestDaemon(const PcscTestDaemon&) = delete;
    PcscTestDaemon& operator=(const PcscTestDaemon&) = delete;

    // What this machine lacks to run pcscd with the virtual readers, in words; nothing when it has all.
    static std::optional<QString> whatIsMissing();

    // Starts pcscd with the virtual readers (or none) and waits until it answers with them; false, with
    // lastError(), when it does not come up.
    bool start(bool withReaders = true);
    // Stops pcscd and waits for its end.
    void stop();
    bool isRunning() const { return pid_ > 0; }
    QString lastError() const { return lastError_; }
    // The port of "Virtual PCD 00 00" (of the last start).
    quint16 port() const { return port_; }

    // Waits until pcscd reports a usable card in `reader` (present) or none (!present); false after
    // `timeout`.
    static bool waitForCard(const QString& reader, bool present,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    bool fail(const QString& error);

    QTemporaryDir directory_;
    int pid_ = 0;
    quint16 port_ = 0;
    QString lastError_;
};

} // namespace lumrik::test
