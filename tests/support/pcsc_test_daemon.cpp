/*
 * Runs a private pcscd for tests and lets them wait for cards in its virtual readers. start() ends
 * an earlier daemon, writes the reader configuration, opens the listening socket itself and hands
 * it to the child, then polls through the PC/SC client library until the service answers. stop()
 * ends and reaps the child and removes the socket. Both find the socket through
 * clientSocketPath(), so daemon and client library meet at the same path. A positive pid_ means a
 * child that has not been reaped yet.
 */
#include "tests/support/pcsc_test_daemon.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <winscard.h>

extern char** environ;

namespace lumrik::test {

namespace {

const QString kVpcdDriver = QStringLiteral("/usr/lib/pcsc/drivers/serial/libifdvpcd.so");

QString pcscdProgram()
{
    // Ordinary users often have no sbin folder in PATH, so those are searched second.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("pcscd"));
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(QStringLiteral("pcscd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// The socket path the client library of this process uses.
QString clientSocketPath()
{
    // The first call stores its choice in the environment and later calls read it back, so the
    // path stays the same for the whole process. The process id in the folder name keeps test
    // processes running side by side apart.
    QString path = qEnvironmentVariable("PCSCLITE_CSOCK_NAME");
    if (path.isEmpty()) {
        path = QDir::temp().filePath(QStringLiteral("lumrik-pcscd-%1/pcscd.comm").arg(QCoreApplication::applicationPid()));
        qputenv("PCSCLITE_CSOCK_NAME", path.toLocal8Bit());
    }
    return path;
}

// Tries the port on all interfaces and releases it at once, so that the reader driver can take it
// later. A socket that cannot be created counts as a port that is not free.
bool canBind(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

// Two free neighbouring ports below the usual ephemeral range: one per virtual reader.
quint16 freePortPair()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The upper bound is exclusive: the highest first port is 29997, which makes 29998 its
        // neighbour. 0 is returned when no attempt finds a pair.
        const auto port = quint16(QRandomGenerator::global()->bounded(20000, 29998));
        if (canBind(port) && canBind(port + 1))
            return port;
    }
    return 0;
}

int listeningSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // A name as long as sun_path is refused too, because the terminating zero needs the last byte.
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ::unlink(name.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Clients can connect from listen() on; their connections queue until pcscd accepts them.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    // Above the standard descriptors and 3, so that handing it over as descriptor 3 is a plain dup2.
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

} // namespace

PcscTestDaemon::PcscTestDaemon()
{
    // Settled before the test's first PC/SC call, which may come before the first start.
    clientSocketPath();
}

PcscTestDaemon::~PcscTestDaemon()
{
    stop();
}

std::optional<QString> PcscTestDaemon::whatIsMissing()
{
    if (pcscdProgram().isEmpty())
        return QStringLiteral("pcscd is not installed (Debian package pcscd)");
    if (!QFileInfo::exists(kVpcdDriver))
        return QStringLiteral("the virtual reader driver %1 is missing (Debian package vsmartcard-vpcd)").arg(kVpcdDriver);
    const QFileInfo runDirectory(QStringLiteral("/run/pcscd"));
    // When the folder does not exist yet, its parent has to be writable so that it can be created.
    const QString writable = runDirectory.exists() ? runDirectory.filePath() : QStringLiteral("/run");
    if (::access(QFile::encodeName(writable).constData(), W_OK) != 0)
        return QStringLiteral("pcscd writes /run/pcscd/pcscd.pid, which this user may not (run the tests as root)");
    return std::nullopt;
}

bool PcscTestDaemon::fail(const QString& error)
{
    // Stores the reason and returns false, so that start() can leave with one statement.
    lastError_ = error;
    return false;
}

bool PcscTestDaemon::start(bool withReaders)
{
    stop();
    if (const std::optional<QString> missing = whatIsMissing())
        return fail(*missing);
    if (!directory_.isValid())
        return fail(QStringLiteral("no temporary folder"));

    const QString config = directory_.filePath(QStringLiteral("readers"));
    // A reader entry left by an earlier start would otherwise bring the readers back in a start
    // without them.
    QDir(config).removeRecursively();
    QDir().mkpath(config);
    if (withReaders) {
        port_ = freePortPair();
        if (port_ == 0)
            return fail(QStringLiteral("no two free neighbouring ports for the virtual readers"));
        QFile entry(config + QStringLiteral("/vpcd"));
        if (!entry.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write %1").arg(entry.fileName()));
        // The port is written in hexadecimal in both places: 20000 becomes 0x4e20 in DEVICENAME
        // and in CHANNELID.
        entry.write(QStringLiteral("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:0x%1\nLIBPATH %2\nCHANNELID 0x%1\n")
                        .arg(QString::number(port_, 16), kVpcdDriver)
                        .toUtf8());
    }

    const QString socketPath = clientSocketPath();
    QDir().mkpath(QFileInfo(socketPath).absolutePath());
    const int listening = listeningSocket(socketPath);
    if (listening < 0)
        return fail(QStringLiteral("cannot listen on %1: %2").arg(socketPath, QString::fromLocal8Bit(std::strerror(errno))));

    const QByteArray program = QFile::encodeName(pcscdProgram());
    const QByteArray configPath = QFile::encodeName(config);
    const QByteArray logPath = QFile::encodeName(directory_.filePath(QStringLiteral("pcscd.log")));
    // The shell puts its own pid into LISTEN_PID and then becomes pcscd, which checks that it is meant.
    const char* arguments[] = {"sh",
                               "-c",
                               "LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\" \"$@\"",
                               program.constData(),
                               "--foreground",
                               "--config",
                               configPath.constData(),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child. dup2 clears close-on-exec on the copy, so
    // descriptor 3 survives the shell and its exec, while the original closes by itself.
    posix_spawn_file_actions_adddup2(&actions, listening, 3);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Error output follows standard output into the log, so it has to be redirected after the log
    // is opened.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(listening);
    // posix_spawn() returns its error number instead of setting errno.
    if (spawned != 0)
        return fail(QStringLiteral("cannot start pcscd: %1").arg(QString::fromLocal8Bit(std::strerror(spawned))));
    pid_ = pid;

    const auto log = [&logPath] {
        QFile file(QFile::decodeName(logPath));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    for (;;) {
        int status = 0;
        // A child that ended is reaped by this call, so pid_ is cleared at once; a later stop()
        // must not signal a number the system may have given to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            return fail(QStringLiteral("pcscd ended at its start:\n") + log());
        }
        SCARDCONTEXT context = 0;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) == SCARD_S_SUCCESS) {
            DWORD size = 0;
            const LONG listed = SCardListReaders(context, nullptr, nullptr, &size);
            SCardReleaseContext(context);
            // The list is a sequence of zero-terminated names closed by one more zero, so a size
            // of 1 means no reader. Until a name appears the loop goes on, since the service can
            // answer before its readers are registered.
            if (!withReaders || (listed == SCARD_S_SUCCESS && size > 1))
                return true;
        }
        if (deadline.hasExpired()) {
            const QString output = log();
            // A failed start leaves no child behind; stop() also resets pid_, so isRunning() is
            // false afterwards.
            stop();
            return fail(QStringLiteral("pcscd did not answer within 20 s:\n") + output);
        }
        QThread::msleep(20);
    }
}

void PcscTestDaemon::stop()
{
    // Makes a repeated stop() harmless, also from the destructor or at the beginning of start().
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    int status = 0;
    // waitpid() returns 0 while the child still runs. After 10 s it is killed and then waited for
    // without a limit, so that no zombie remains.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        QThread::msleep(10);
    }
    pid_ = 0;
    const QString socketPath = clientSocketPath();
    ::unlink(QFile::encodeName(socketPath).constData());
    // Made again by the next start; only when nothing else lies there.
    QDir().rmdir(QFileInfo(socketPath).absolutePath());
}

bool PcscTestDaemon::waitForCard(const QString& reader, bool present, std::chrono::milliseconds timeout)
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    const QByteArray name = reader.toUtf8();
    SCARD_READERSTATE state{};
    state.szReader = name.constData();
    // An unaware state makes the first call report the present situation at once instead of
    // waiting for a change.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const QDeadlineTimer deadline(timeout);
    bool reached = false;
    for (;;) {
        const LONG result = SCardGetStatusChange(context, DWORD(deadline.remainingTime()), &state, 1);
        // A timeout is no failure here: the state is judged once more before the deadline ends the
        // loop. Other errors, such as an unknown reader, give false.
        if (result != SCARD_S_SUCCESS && result != SCARD_E_TIMEOUT)
            break;
        // A card that does not respond is reported as mute and counts as no card.
        const bool hasCard = (state.dwEventState & SCARD_STATE_PRESENT) && !(state.dwEventState & SCARD_STATE_MUTE);
        if (hasCard == present) {
            reached = true;
            break;
        }
        if (deadline.hasExpired())
            break;
        // The state just seen becomes the known one, so the next call blocks until something
        // differs. Without this it would return immediately each time and the loop would spin.
        state.dwCurrentState = state.dwEventState & ~DWORD(SCARD_STATE_CHANGED);
    }
    SCardReleaseContext(context);
    return reached;
}

} // namespace lumrik::test
