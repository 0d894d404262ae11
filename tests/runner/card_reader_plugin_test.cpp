/*
 * Exercises the card reader plug-in from the application's side of the method channel down to a
 * pcscd test daemon with virtual readers. A test calls PluginOnChannel::call, which sends the
 * method over the messenger, lets callInto turn the result or exception into one line of text, and
 * runs the event loop until that line is there. The virtual card at the far end records the
 * commands it receives, so a test can compare what was sent with what arrived. Tests that need a
 * card call startWithCard first; the others control the daemon themselves.
 */
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <winscard.h>

#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/log/dev_log.h"
#include "runner/card_reader/card_reader_plugin.h"
#include "runner/card_reader/pcsc_error_text.h"
#include "tests/support/channel_calls.h"
#include "tests/support/event_loop.h"
#include "tests/support/pcsc_test_daemon.h"
#include "tests/support/qt_printers.h"
#include "tests/support/virtual_health_card.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using lumrik::test::CallOutcome;
using lumrik::test::PcscTestDaemon;
using lumrik::test::runUntil;
using lumrik::test::VirtualHealthCard;

namespace {

const QString kFirstReader = u"Virtual PCD 00 00"_s;
const QString kSecondReader = u"Virtual PCD 00 01"_s;

// QByteArray::fromHex skips characters that are not hex digits, so a typo shortens the command
// instead of failing.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

// Typed data shows as its bytes, everything else as the channel describes it.
QString describe(const EncodableValue& value)
{
    if (const auto* bytes = value.getIf<QByteArray>())
        return u"bytes "_s + QString::fromLatin1(bytes->toHex(' '));
    return value.describe();
}

// The outcome is shared, so an answer that comes after call() has given up still writes to live
// memory. The done flag is set last because call() reads the text as soon as it sees the flag. An
// exception of another type leaves it unset, which ends as "no answer".
QCoro::Task<void> callInto(std::shared_ptr<CallOutcome> outcome, QCoro::Task<EncodableValue> call)
{
    try {
        outcome->text = u"value "_s + describe(co_await call);
    } catch (const PlatformException& e) {
        outcome->text = u"error "_s + e.code() + u" / "_s + e.errorMessage().value_or(u"null"_s);
    } catch (const MissingPluginException&) {
        outcome->text = u"not implemented"_s;
    }
    outcome->done = true;
}

// The plug-in on a messenger of its own, called as the application calls it.
struct PluginOnChannel {
    // Declared before the plug-in, which is built on it and therefore has to be destroyed first.
    BinaryMessenger messenger;
    std::unique_ptr<CardReaderPlugin> plugin = std::make_unique<CardReaderPlugin>(messenger);

    // The answer in words: "value <v>", "error <code> / <message>" or "not implemented".
    QString call(const QString& method, const EncodableValue& arguments = {})
    {
        auto outcome = std::make_shared<CallOutcome>();
        const MethodChannel appSide(messenger, CardReaderPlugin::kChannel);
        callInto(outcome, appSide.invokeMethod(method, arguments));
        // The time limit turns a lost answer into a failed comparison instead of a test that
        // hangs.
        return runUntil([&outcome] { return outcome->done; }, 30s) ? outcome->text : u"no answer"_s;
    }
};

EncodableValue readerArgument(const EncodableValue& reader)
{
    return EncodableMap{{u"reader"_s, reader}};
}

EncodableValue apduArgument(const EncodableValue& apdu)
{
    return EncodableMap{{u"apdu"_s, apdu}};
}

// A daemon with the virtual readers and a health card in the first one, ready for a test.
class CardReaderPluginPcsc : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running at all, so a machine without the needed
    // tools reports a skip, not a failure.
    void SetUp() override
    {
        if (const auto missing = PcscTestDaemon::whatIsMissing())
            GTEST_SKIP() << missing->toStdString();
    }

    void startWithCard()
    {
        ASSERT_TRUE(daemon.start()) << daemon.lastError().toStdString();
        // The daemon has to run first, since the card is given its port. The 300 'P' bytes are
        // what the read command in the transmit test gets back as 50.
        card = std::make_unique<VirtualHealthCard>(daemon.port(), QByteArray(300, 'P'), QByteArray(20, 'V'));
        ASSERT_TRUE(card->isInserted());
        // Waits until the card is visible through PC/SC; without this a connect could come too
        // early and find an empty reader.
        ASSERT_TRUE(PcscTestDaemon::waitForCard(kFirstReader, true));
    }

    // Members are destroyed in reverse order, so the card goes while the daemon object still
    // exists.
    PcscTestDaemon daemon;
    std::unique_ptr<VirtualHealthCard> card;
};

} // namespace

TEST_F(CardReaderPluginPcsc, FollowsTheServiceAsItGoesAndComes)
{
    // Created before any daemon runs and kept through all the stages, so the plug-in has to cope
    // with a service that appears, changes and vanishes during its lifetime.
    PluginOnChannel channel;

    // No pcscd at all.
    EXPECT_EQ(channel.call(u"listReaders"_s), u"value []"_s);
    // The code no_reader covers several situations, and the message tells them apart: no service
    // here, a service without readers below, and a named reader that is absent in the next test.
    // Listing readers gives an empty list instead of an error in the first two.
    EXPECT_EQ(channel.call(u"connect"_s), u"error no_reader / Kein Kartenleser-Dienst verfuegbar"_s);
    EXPECT_EQ(channel.call(u"connect"_s, readerArgument(u"X"_s)), u"error no_reader / Kein Kartenleser-Dienst verfuegbar"_s);

    // pcscd without readers.
    ASSERT_TRUE(daemon.start(false)) << daemon.lastError().toStdString();
    EXPECT_EQ(channel.call(u"listReaders"_s), u"value []"_s);
    EXPECT_EQ(channel.call(u"connect"_s), u"error no_reader / Kein Kartenleser gefunden"_s);

    // Back with readers: the same plug-in finds them.
    ASSERT_TRUE(daemon.start(true)) << daemon.lastError().toStdString();
    EXPECT_EQ(channel.call(u"listReaders"_s), u"value [\"Virtual PCD 00 00\", \"Virtual PCD 00 01\"]"_s);

    // Gone again.
    daemon.stop();
    EXPECT_EQ(channel.call(u"listReaders"_s), u"value []"_s);
    EXPECT_EQ(channel.call(u"connect"_s), u"error no_reader / Kein Kartenleser-Dienst verfuegbar"_s);
}

TEST_F(CardReaderPluginPcsc, ConnectChoosesTheReaderAndAnswersByItsCard)
{
    startWithCard();
    PluginOnChannel channel;

    EXPECT_EQ(channel.call(u"listReaders"_s, u"ignored"_s), u"value [\"Virtual PCD 00 00\", \"Virtual PCD 00 01\"]"_s);
    EXPECT_EQ(channel.call(u"connect"_s, readerArgument(u"X"_s)), u"error no_reader / Lesegeraet X nicht da"_s);
    // An empty reader is an ordinary answer, false, and not an error; the error no_card appears
    // when the card is there but cannot be opened.
    EXPECT_EQ(channel.call(u"connect"_s, readerArgument(kSecondReader)), u"value false"_s) << "a reader without a card";

    // No reader named: the first one. Each new session replaces the one before.
    const struct {
        const char* name;
        // Unusable arguments count as no choice and are not refused. The last entry names the
        // second reader inside a list, yet the first is opened: the answer is true, and only that
        // reader holds a card.
        EncodableValue arguments;
    } unnamed[] = {
        {"no arguments", {}},
        {"reader null", readerArgument({})},
        {"reader not text", readerArgument(5)},
        {"not a map", EncodableList{kSecondReader}},
    };
    for (const auto& c : unnamed) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each entry, so exactly one log line is expected even though the
        // earlier session is being replaced.
        DevLogCapture log;
        EXPECT_EQ(channel.call(u"connect"_s, c.arguments), u"value true"_s);
        EXPECT_EQ(log.lines(), QStringList{u"💳 CardReaderPlugin: Session auf Virtual PCD 00 00 offen"_s});
    }
    EXPECT_EQ(channel.call(u"connect"_s, readerArgument(kFirstReader)), u"value true"_s);
    EXPECT_EQ(channel.call(u"disconnect"_s), u"value null"_s);
}

TEST_F(CardReaderPluginPcsc, TransmitSendsTheCommandUnchangedWithinASession)
{
    startWithCard();
    PluginOnChannel channel;
    const QByteArray select = hex("00a4040c06d27600000102");
    EXPECT_EQ(channel.call(u"transmit"_s, apduArgument(select)), u"error not_connected / Keine Kartensitzung"_s);

    // The arguments are checked first, then the session.
    const struct {
        const char* name;
        // Only a byte array under the key "apdu" is accepted. The two number lists hold the first
        // four bytes of the select command and are still refused, whether generic or typed.
        EncodableValue arguments;
    } malformed[] = {
        {"no map", select},
        {"no apdu", EncodableMap{{u"command"_s, select}}},
        {"a list of numbers", apduArgument(EncodableList{0, 0xA4, 4, 0x0C})},
        {"numbers as typed integers", apduArgument(QList<qint32>{0, 0xA4, 4, 0x0C})},
    };
    // The first pass runs without a session and the second opens one, which stays open for the
    // commands after the loop.
    for (const bool connected : {false, true}) {
        if (connected) {
            ASSERT_EQ(channel.call(u"connect"_s), u"value true"_s);
        }
        for (const auto& c : malformed) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(channel.call(u"transmit"_s, c.arguments), u"error bad_arguments / apdu fehlt"_s);
        }
    }
    EXPECT_EQ(channel.call(u"transmit"_s, apduArgument(select)), u"value bytes 90 00"_s);
    // The final byte 05 asks for five bytes: five times 50, the letter P from the card's data,
    // followed by the status word 90 00.
    EXPECT_EQ(channel.call(u"transmit"_s, apduArgument(hex("00b0810005"))), u"value bytes 50 50 50 50 50 90 00"_s);
    // A command the card rejects is still an answer: its status word.
    EXPECT_EQ(channel.call(u"transmit"_s, apduArgument(hex("00ca000000"))), u"value bytes 6d 00"_s);
    // Exactly three commands in sending order, so neither the malformed calls nor the transmit
    // before the session reached the card.
    EXPECT_EQ(card->commands(), (QList<QByteArray>{select, hex("00b0810005"), hex("00ca000000")}));

    EXPECT_EQ(channel.call(u"disconnect"_s), u"value null"_s);
    // Ending a session that is already over gives the same answer as ending an open one.
    EXPECT_EQ(channel.call(u"disconnect"_s), u"value null"_s);
    EXPECT_EQ(channel.call(u"transmit"_s, apduArgument(select)), u"error not_connected / Keine Kartensitzung"_s);
    EXPECT_EQ(channel.call(u"eject"_s), u"not implemented"_s);
    EXPECT_EQ(card->commands().size(), 3) << "nothing reached the card without a session";
}

TEST_F(CardReaderPluginPcsc, APulledCardFailsTheNextCommand)
{
    startWithCard();
    PluginOnChannel channel;
    // Set before connecting, so the select command gets its answer and the card is gone for the
    // read after it.
    card->pullAfterAnswers(1);

    ASSERT_EQ(channel.call(u"connect"_s), u"value true"_s);
    EXPECT_EQ(channel.call(u"transmit"_s, apduArgument(hex("00a4040c06d27600000102"))), u"value bytes 90 00"_s);
    // Depending on whether pcscd noticed the removal first, the exchange fails or the card is gone.
    const QString failed = channel.call(u"transmit"_s, apduArgument(hex("00b0810000")));
    // The dereferences rely on pcscErrorText having a text for both codes.
    EXPECT_TRUE(failed == u"error transmit_failed / "_s + *pcscErrorText(SCARD_E_NOT_TRANSACTED)
                || failed == u"error transmit_failed / "_s + *pcscErrorText(SCARD_W_REMOVED_CARD))
        << failed.toStdString();
    // The session can still be ended normally after its card has disappeared.
    EXPECT_EQ(channel.call(u"disconnect"_s), u"value null"_s);
}

TEST_F(CardReaderPluginPcsc, AnAnswerWithoutStatusWordIsAFailedExchange)
{
    startWithCard();
    PluginOnChannel channel;
    const QByteArray readBinary = hex("00b0810000");
    // One byte is less than the two a status word takes, so the plug-in must not pass it on as an
    // answer; it reports the exchange as failed, although the card did reply.
    card->answerWith(readBinary, hex("90"));

    ASSERT_EQ(channel.call(u"connect"_s), u"value true"_s);
    EXPECT_EQ(channel.call(u"transmit"_s, apduArgument(readBinary)),
              u"error transmit_failed / "_s + *pcscErrorText(SCARD_E_NOT_TRANSACTED));
    EXPECT_EQ(channel.call(u"disconnect"_s), u"value null"_s);
}

TEST_F(CardReaderPluginPcsc, AReplacedOrEndedSessionLeavesTheReaderFree)
{
    startWithCard();
    PluginOnChannel channel;

    // While another program holds the card alone, no session opens.
    SCARDCONTEXT context = 0;
    // The test opens a PC/SC context of its own to play the other program, bypassing the plug-in.
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
    // Kept in a variable because constData() points into it and both SCardConnect calls use that
    // pointer.
    const QByteArray reader = kFirstReader.toUtf8();
    SCARDHANDLE exclusive = 0;
    DWORD protocol = 0;
    // Exclusive access is granted only while nobody else is connected to the reader. Here it
    // blocks the plug-in; at the end of the test the same call serves as a probe.
    ASSERT_EQ(SCardConnect(context, reader.constData(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T1, &exclusive, &protocol),
              SCARD_S_SUCCESS);
    EXPECT_EQ(channel.call(u"connect"_s), u"error no_card / "_s + *pcscErrorText(SCARD_E_SHARING_VIOLATION));
    // Must come before the next connect, which would otherwise meet the same sharing violation.
    SCardDisconnect(exclusive, SCARD_LEAVE_CARD);

    // Two sessions, the first replaced by the second, then ended: nothing of the plug-in holds the reader.
    EXPECT_EQ(channel.call(u"connect"_s), u"value true"_s);
    EXPECT_EQ(channel.call(u"connect"_s), u"value true"_s);
    EXPECT_EQ(channel.call(u"disconnect"_s), u"value null"_s);
    // Answered after the disconnect's own PC/SC work, which runs in call order.
    EXPECT_EQ(channel.call(u"listReaders"_s), u"value [\"Virtual PCD 00 00\", \"Virtual PCD 00 01\"]"_s);
    // Succeeds only if both plug-in sessions are closed. Had the replaced first one been left
    // open, this would return SCARD_E_SHARING_VIOLATION.
    EXPECT_EQ(SCardConnect(context, reader.constData(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T1, &exclusive, &protocol),
              SCARD_S_SUCCESS);
    SCardDisconnect(exclusive, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
}
