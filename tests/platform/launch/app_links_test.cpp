// The address the program was opened with: which texts count as one, and the hand-over from a second start
// to the running program over a real local socket.
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/launch/app_links.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

const QString kReturn = u"lumrik://bank-return?baReentry=1&state=abc"_s;

// Writes `bytes` as an outside program would and waits until the socket is done.
void sendRaw(const QString& name, const QByteArray& bytes)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
}

} // namespace

TEST(AppLinks, TakesOnlyBoundedLumrikAddresses)
{
    struct Case {
        const char* name;
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {"bank return", kReturn, true},
        {"scheme in capitals", u"LUMRIK://bank-return?baReentry=1"_s, true},
        {"web address", u"https://bank.example/?baReentry=1"_s, false},
        {"file address", u"file:///etc/passwd"_s, false},
        {"empty", QString(), false},
        {"control character", u"lumrik://bank-return\n?baReentry=1"_s, false},
        {"longest allowed", u"lumrik://x?"_s + QString(AppLinks::kMaxLength - 11, u'a'), true},
        {"one too long", u"lumrik://x?"_s + QString(AppLinks::kMaxLength - 10, u'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppLinks::isAcceptable(c.text), c.accepted);
    }
    EXPECT_EQ(AppLinks::fromArguments({u"lumrik"_s, u"--verbose"_s, u"https://x.de"_s, kReturn}), kReturn);
    EXPECT_EQ(AppLinks::fromArguments({kReturn}), QString()) << "the program's own name is no address";
    EXPECT_EQ(AppLinks::fromArguments({u"lumrik"_s}), QString());

    AppLinks links;
    EXPECT_FALSE(links.setAddress(u"https://evil.example"_s));
    EXPECT_EQ(links.address(), QString());
    EXPECT_TRUE(links.setAddress(kReturn));
    EXPECT_EQ(links.address(), kReturn);
}

TEST(AppLinks, TheSocketBelongsToThisUser)
{
    const QString name = AppLinks::serverName();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString folder = QFileInfo(name).absolutePath();
    EXPECT_TRUE((!runtime.isEmpty() && folder == runtime) || folder == QDir::homePath()) << name.toStdString();
    const QFileInfo info(folder);
    EXPECT_EQ(info.ownerId(), ::getuid()) << "a folder of this user";
}

TEST(AppLinks, ASecondStartHandsItsAddressToTheRunningProgram)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(u"links"_s);
    EXPECT_FALSE(AppLinks::handOver(name, kReturn, 200)) << "nobody listens yet: the start runs itself";

    AppLinks running;
    ASSERT_TRUE(running.listen(name));
    QSignalSpy received(&running, &AppLinks::addressReceived);
    AppLinks second;
    EXPECT_FALSE(second.listen(name)) << "the running program keeps its socket";

    ASSERT_TRUE(AppLinks::handOver(name, kReturn));
    ASSERT_TRUE(lumrik::test::runUntil([&] { return received.count() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(running.address(), kReturn);

    // What does not pass as an address changes nothing: another scheme, an endless line, no line end.
    sendRaw(name, "https://evil.example/?baReentry=1\n");
    sendRaw(name, QByteArray(5 * AppLinks::kMaxLength, 'a') + '\n');
    sendRaw(name, "lumrik://bank-return?baReentry=2");
    lumrik::test::drainEvents();
    for (int i = 0; i < 20; ++i)
        lumrik::test::drainEvents();
    EXPECT_EQ(received.count(), 1);
    EXPECT_EQ(running.address(), kReturn);
    EXPECT_FALSE(AppLinks::handOver(name, u"https://evil.example"_s)) << "a start hands over only an address";
}

TEST(AppLinks, AStaleSocketOfAnEndedProgramIsReplaced)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(u"links"_s);
    {
        AppLinks ended;
        ASSERT_TRUE(ended.listen(name));
    }
    // A crashed program leaves its socket file behind.
    QFile stale(name);
    if (!stale.exists()) {
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
    }
    AppLinks next;
    EXPECT_TRUE(next.listen(name));
    QSignalSpy received(&next, &AppLinks::addressReceived);
    ASSERT_TRUE(AppLinks::handOver(name, kReturn));
    EXPECT_TRUE(lumrik::test::runUntil([&] { return received.count() == 1; }, std::chrono::seconds(5)));
}
