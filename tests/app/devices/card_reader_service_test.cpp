/*
 * Runs CardReaderServiceImpl against a real method channel whose other end is faked, so the tests
 * see the calls and card commands it sends as well as its results. A FakeRunner answers on its
 * messenger, passes card commands to a HealthCardApplet and records the calls; a test changes its
 * answers, starts a read and waits for the outcome through settled or failureOf. Together the
 * cases fix the sequence of list, connect, transmit and disconnect, the paging through a file, the
 * mapping of errors to kinds and messages, and the registration of the service.
 */
#include <exception>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QPointer>

#include "app/data/di/service_locator.h"
#include "app/data/services/devices/card_reader_registration.h"
#include "app/data/services/devices/card_reader_service_impl.h"
#include "platform/async/outcome.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/platform_exception.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "tests/app/devices/insured_person_data_printer.h"
#include "tests/support/encodable_printers.h"
#include "tests/support/health_card_applet.h"
#include "tests/support/health_card_files.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::HealthCardApplet;
using lumrik::test::insuranceDataFile;
using lumrik::test::personalDataFile;

namespace {

const QByteArray kPersonalDocument = "<Root><Versicherten_ID>X110411675</Versicherten_ID><Vorname>Jo</Vorname>"
                                     "<Nachname>Kranz</Nachname></Root>";
const QByteArray kInsuranceDocument
    = "<Root><Name>Kasse Nord</Name><Kostentraegerkennung>109519005</Kostentraegerkennung></Root>";

QByteArray hex(const char* digits)
{
    // fromHex skips characters that are not hex digits, so a typing error gives a different
    // command without any complaint.
    return QByteArray::fromHex(digits);
}

// The runner's side of the card-reader channel in a test: readers, "connect" and "disconnect" answered as
// set, "transmit" by a card applet unless set otherwise. Records every call.
struct FakeRunner {
    using Answer = std::function<void(const MethodCall&, const MethodResult&)>;

    static Answer value(const EncodableValue& answer)
    {
        // The lambda holds its own copy of the answer and can reply to any number of calls.
        // value({}) replies with null, which is not the same as an empty Answer: see the handler.
        return [answer](const MethodCall&, const MethodResult& result) { result.success(answer); };
    }
    static Answer error(const QString& code, const std::optional<QString>& message)
    {
        return [code, message](const MethodCall&, const MethodResult& result) { result.error(code, message); };
    }

    // A personalSize other than 0 builds the default document as a file of that size and ignores
    // personal; 0 takes personal as given. The handler captures this, so a FakeRunner must stay
    // where it was built and not be copied or moved.
    explicit FakeRunner(qsizetype personalSize = 0, QByteArray personal = personalDataFile(kPersonalDocument),
                        QByteArray insurance = insuranceDataFile(kInsuranceDocument))
        : card(personalSize ? personalDataFile(kPersonalDocument, personalSize) : std::move(personal), std::move(insurance))
    {
        channel.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
            // Recorded before it is answered, so refused and unknown calls are in the list too.
            calls.append(call);
            // The members are looked up at each call, not when the handler is set, so a test can
            // replace an Answer after construction and even between two reads.
            const Answer* answer = call.method == u"listReaders" ? &listReaders
                                   : call.method == u"connect"   ? &connect
                                   : call.method == u"transmit"  ? &transmit
                                   : call.method == u"disconnect" ? &disconnect
                                                                  : nullptr;
            // An empty Answer falls through: for transmit the card replies, for the other methods
            // the call counts as not implemented. A method with none of the four names ends there
            // as well.
            if (answer && *answer)
                (*answer)(call, result);
            else if (call.method == u"transmit")
                result.success(card.respond(apduOf(call)));
            else
                result.notImplemented();
        });
    }

    QStringList methods() const
    {
        QStringList names;
        for (const MethodCall& call : calls)
            names.append(call.method);
        return names;
    }

    static QByteArray apduOf(const MethodCall& call)
    {
        // A call without a map, without "apdu" or with another type there gives an empty array, so
        // a malformed request turns up as an empty string in commands() instead of crashing the
        // handler.
        const auto* map = call.arguments.getIf<EncodableMap>();
        const EncodableValue* apdu = map ? map->find(u"apdu"_s) : nullptr;
        return apdu && apdu->is<QByteArray>() ? *apdu->getIf<QByteArray>() : QByteArray();
    }

    // The commands sent, as hex.
    QStringList commands() const
    {
        QStringList sent;
        for (const MethodCall& call : calls) {
            if (call.method == u"transmit")
                sent.append(QString::fromLatin1(apduOf(call).toHex(' ')));
        }
        return sent;
    }

    // The channel is built on the messenger, so the messenger has to be declared first and outlive
    // it.
    BinaryMessenger messenger;
    MethodChannel channel{messenger, CardReaderServiceImpl::kChannel};
    HealthCardApplet card;
    QList<MethodCall> calls;
    Answer listReaders = value(EncodableList{u"Lesegerät A"_s, u"Lesegerät B"_s});
    Answer connect = value(true);
    Answer transmit;
    Answer disconnect = value({});
};

template<class T>
Outcome<T> settled(QCoro::Task<T> task)
{
    // Blocks in an event loop until the task is done. outcomeOf turns a thrown exception into a
    // value, so a test can look at an error without a try block.
    return QCoro::waitFor(outcomeOf(std::move(task)));
}

// The failure of a read as its text form; "no failure" when it gave data.
QString failureOf(QCoro::Task<InsuredPersonData> task)
{
    const Outcome<InsuredPersonData> outcome = settled(std::move(task));
    if (!outcome.error)
        return u"no failure"_s;
    try {
        // An exception_ptr reveals its type when it is thrown again. The prefix "other: " keeps an
        // error that was passed on unchanged apart from one mapped to a CardReaderException.
        std::rethrow_exception(outcome.error);
    } catch (const CardReaderException& e) {
        return e.toString();
    } catch (...) {
        return u"other: "_s + describeError(outcome.error);
    }
}

} // namespace

TEST(CardReaderService, ReadsBothFilesInOrderAndDisconnectsLast)
{
    FakeRunner runner;
    CardReaderServiceImpl service(&runner.messenger);

    const Outcome<InsuredPersonData> outcome = settled(service.readInsuranceCard());

    ASSERT_FALSE(outcome.error) << describeError(outcome.error).toStdString();
    EXPECT_EQ(*outcome.value, (InsuredPersonData{.firstName = u"Jo"_s,
                                                 .lastName = u"Kranz"_s,
                                                 .insuranceNumber = u"X110411675"_s,
                                                 .insurerName = u"Kasse Nord"_s,
                                                 .insurerId = u"109519005"_s}));
    EXPECT_EQ(runner.methods(), (QStringList{u"listReaders"_s, u"connect"_s, u"transmit"_s, u"transmit"_s, u"transmit"_s,
                                             u"disconnect"_s}));
    EXPECT_EQ(runner.calls[0].arguments, EncodableValue());
    EXPECT_EQ(runner.calls[1].arguments, EncodableValue(EncodableMap{{u"reader"_s, u"Lesegerät A"_s}}));
    // The first command selects the health card application by its six-byte identifier. In the
    // reads, the top bit of the third byte marks a file number: 81 is file 1, the personal data,
    // and 82 is file 2, the insurance data. The closing 00 asks for up to 256 bytes.
    EXPECT_EQ(runner.commands(),
              (QStringList{u"00 a4 04 0c 06 d2 76 00 00 01 02"_s, u"00 b0 81 00 00"_s, u"00 b0 82 00 00"_s}));
    EXPECT_EQ(runner.calls.last().arguments, EncodableValue());
}

TEST(CardReaderService, PagesThroughAFileUntilItsEnd)
{
    // One row per size of EF.PD: the commands of its read, then EF.VD's single one.
    const struct {
        const char* name;
        qsizetype size;
        // The first read names the file, the following ones give an offset in bytes three and
        // four: 01 00 is 256, 02 00 is 512. A full answer calls for another read, since it does
        // not tell whether the file ends there; 600 bytes come as 256, 256 and 88.
        QStringList commands;
    } cases[] = {
        {"exactly 256 bytes: the offset read is answered 6B 00 and the 256 bytes stand", 256,
         {u"00 b0 81 00 00"_s, u"00 b0 01 00 00"_s, u"00 b0 82 00 00"_s}},
        {"300 bytes: 256 with 90 00, then 44 with 62 82", 300,
         {u"00 b0 81 00 00"_s, u"00 b0 01 00 00"_s, u"00 b0 82 00 00"_s}},
        {"600 bytes", 600, {u"00 b0 81 00 00"_s, u"00 b0 01 00 00"_s, u"00 b0 02 00 00"_s, u"00 b0 82 00 00"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunner runner(c.size);
        CardReaderServiceImpl service(&runner.messenger);
        EXPECT_EQ(failureOf(service.readInsuranceCard()), u"no failure"_s);
        EXPECT_EQ(runner.commands().mid(1), c.commands);
    }
}

TEST(CardReaderService, StopsAFileBeforeTheOffsetNeedsASixteenthBit)
{
    // 40000 bytes is more than the 32768 that 128 reads of 256 bytes cover. From there on the top
    // bit of the offset would be set, and the card would take the byte as a file number. The part
    // read so far still gives the data, so stopping is no failure.
    FakeRunner runner(40000);
    CardReaderServiceImpl service(&runner.messenger);

    EXPECT_EQ(failureOf(service.readInsuranceCard()), u"no failure"_s);

    // 128 reads of 256 bytes: offsets 0 to 0x7F00; the next would be 0x8000.
    const QStringList commands = runner.commands();
    // One SELECT, 128 reads of file 1 and one of file 2. commands[128] is the 128th read, at 127 ×
    // 256 = 0x7F00. The ASSERT also keeps the indexes below in range.
    ASSERT_EQ(commands.size(), 1 + 128 + 1);
    EXPECT_EQ(commands[1], u"00 b0 81 00 00"_s);
    EXPECT_EQ(commands[128], u"00 b0 7f 00 00"_s);
    EXPECT_EQ(commands[129], u"00 b0 82 00 00"_s);
}

TEST(CardReaderService, AnUnreadableFileIsLoggedAndTheOtherStillRead)
{
    FakeRunner runner;
    // Replaces the reply to this one command; the SELECT and the read of file 2 are still answered
    // by the card as usual.
    runner.card.answerWith(hex("00b0810000"), hex("6a82"));
    CardReaderServiceImpl service(&runner.messenger);
    DevLogCapture log;

    // EF.VD alone carries no name and no number.
    EXPECT_EQ(failureOf(service.readInsuranceCard()), u"CardReaderException(unreadableData: null)"_s);
    EXPECT_TRUE(log.lines().contains(u"Kartenleser: Datei 1 nicht lesbar (SW 0x6a82)."_s))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(runner.commands().last(), u"00 b0 82 00 00"_s);
    EXPECT_EQ(runner.methods().last(), u"disconnect"_s);
}

TEST(CardReaderService, FailsByKindAndDisconnectsOnlyAfterATrueConnect)
{
    const struct {
        const char* name;
        std::function<void(FakeRunner&)> arrange;
        // The text after the kind is the runner's own message, or null if there was none: the
        // error no_card with message X gives "noCard: X".
        QString failure;
        // True once connect has answered with the boolean true: 1 and null count as no card and
        // leave nothing to disconnect, while a failure after that point must still release the
        // card.
        bool disconnects;
    } cases[] = {
        {"no reader", [](FakeRunner& r) { r.listReaders = FakeRunner::value(EncodableList{}); },
         u"CardReaderException(noReader: null)"_s, false},
        {"reader list null", [](FakeRunner& r) { r.listReaders = FakeRunner::value({}); },
         u"CardReaderException(noReader: null)"_s, false},
        {"connect null", [](FakeRunner& r) { r.connect = FakeRunner::value({}); }, u"CardReaderException(noCard: null)"_s,
         false},
        {"connect false", [](FakeRunner& r) { r.connect = FakeRunner::value(false); },
         u"CardReaderException(noCard: null)"_s, false},
        {"connect 1 instead of true", [](FakeRunner& r) { r.connect = FakeRunner::value(1); },
         u"CardReaderException(noCard: null)"_s, false},
        {"connect: runner error no_card", [](FakeRunner& r) { r.connect = FakeRunner::error(u"no_card"_s, u"X"_s); },
         u"CardReaderException(noCard: X)"_s, false},
        {"connect: runner error no_reader",
         [](FakeRunner& r) { r.connect = FakeRunner::error(u"no_reader"_s, u"Kein Kartenleser gefunden"_s); },
         u"CardReaderException(noReader: Kein Kartenleser gefunden)"_s, false},
        {"SELECT answered 6A 82", [](FakeRunner& r) { r.card.answerWith(hex("00a4040c06d27600000102"), hex("6a82")); },
         u"CardReaderException(notAHealthCard: null)"_s, true},
        {"a one-byte answer", [](FakeRunner& r) { r.transmit = FakeRunner::value(hex("90")); },
         u"CardReaderException(communicationFailed: null)"_s, true},
        {"a null answer", [](FakeRunner& r) { r.transmit = FakeRunner::value({}); },
         u"CardReaderException(communicationFailed: null)"_s, true},
        {"transmit: runner error transmit_failed",
         [](FakeRunner& r) { r.transmit = FakeRunner::error(u"transmit_failed"_s, u"Die Karte wurde entfernt."_s); },
         u"CardReaderException(communicationFailed: Die Karte wurde entfernt.)"_s, true},
        {"transmit: runner error no_card", [](FakeRunner& r) { r.transmit = FakeRunner::error(u"no_card"_s, std::nullopt); },
         u"CardReaderException(noCard: null)"_s, true},
        {"transmit not implemented: passes unchanged",
         [](FakeRunner& r) { r.transmit = [](const MethodCall&, const MethodResult& result) { result.notImplemented(); }; },
         u"other: No implementation found for method transmit on channel de.lumrik.praxis/card_reader"_s, true},
        {"both files unreadable", [](FakeRunner& r) { r.card = HealthCardApplet(personalDataFile("kaputt"), {}); },
         u"CardReaderException(unreadableData: null)"_s, true},
        {"EF.PD a nested document of 384 bytes",
         [](FakeRunner& r) {
             r.card = HealthCardApplet(personalDataFile(lumrik::test::nestedPersonDocument(40100)),
                                       insuranceDataFile(kInsuranceDocument));
         },
         u"CardReaderException(unreadableData: null)"_s, true},
        {"no family name and no number",
         [](FakeRunner& r) { r.card = HealthCardApplet(personalDataFile("<Root><Vorname>Jo</Vorname></Root>"), {}); },
         u"CardReaderException(unreadableData: null)"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunner runner;
        c.arrange(runner);
        CardReaderServiceImpl service(&runner.messenger);
        EXPECT_EQ(failureOf(service.readInsuranceCard()), c.failure);
        EXPECT_EQ(runner.methods().contains(u"disconnect"_s), c.disconnects);
        if (c.disconnects) {
            // Being last means that nothing more is sent to a card already released.
            EXPECT_EQ(runner.methods().last(), u"disconnect"_s);
        }
    }
}

TEST(CardReaderService, AFailedDisconnectIsLoggedAndKeepsTheOutcome)
{
    FakeRunner runner;
    runner.disconnect = FakeRunner::error(u"error"_s, u"kaputt"_s);
    CardReaderServiceImpl service(&runner.messenger);
    DevLogCapture log;

    EXPECT_EQ(failureOf(service.readInsuranceCard()), u"no failure"_s);
    EXPECT_TRUE(log.contains(u"Kartenleser: disconnect fehlgeschlagen: "_s)) << log.lines().join(u'\n').toStdString();

    // The same runner and service again, so this also shows that a failed disconnect does not
    // block the next read. The SELECT now fails, and its error has to win over that of the
    // disconnect.
    runner.card.answerWith(hex("00a4040c06d27600000102"), hex("6a82"));
    EXPECT_EQ(failureOf(service.readInsuranceCard()), u"CardReaderException(notAHealthCard: null)"_s);
}

TEST(CardReaderService, ListsReadersAndGivesNoneOnNullOrAnError)
{
    const struct {
        const char* name;
        FakeRunner::Answer answer;
        QStringList want;
        // Null and an error both end in an empty list, and the log is what tells them apart.
        bool logged;
    } cases[] = {
        {"names in the runner's order", FakeRunner::value(EncodableList{u"B"_s, u"A"_s}), {u"B"_s, u"A"_s}, false},
        {"null", FakeRunner::value({}), {}, false},
        {"an error", FakeRunner::error(u"busy"_s, u"belegt"_s), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunner runner;
        runner.listReaders = c.answer;
        CardReaderServiceImpl service(&runner.messenger);
        DevLogCapture log;
        const Outcome<QStringList> outcome = settled(service.listReaders());
        ASSERT_FALSE(outcome.error);
        EXPECT_EQ(*outcome.value, c.want);
        EXPECT_EQ(log.contains(u"Kartenleser: listReaders fehlgeschlagen: belegt"_s), c.logged);
    }
}

TEST(CardReaderService, WithoutTheRunnerOrItsPlugInReadingIsUnsupported)
{
    // No handler is set on this messenger, so the first call finds no implementation. That becomes
    // unsupportedPlatform, unlike a transmit that is not implemented after a successful connect,
    // which passes unchanged.
    BinaryMessenger withoutPlugIn;
    const struct {
        const char* name;
        BinaryMessenger* messenger;
    } cases[] = {
        {"no runner", nullptr},
        {"a runner without the card-reader plug-in", &withoutPlugIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardReaderServiceImpl service(c.messenger);
        EXPECT_EQ(failureOf(service.readInsuranceCard()), u"CardReaderException(unsupportedPlatform: null)"_s);
        const Outcome<QStringList> readers = settled(service.listReaders());
        ASSERT_FALSE(readers.error);
        EXPECT_EQ(*readers.value, QStringList());
    }
}

TEST(CardReaderService, EachFailureHasItsGermanMessage)
{
    const struct {
        std::exception_ptr error;
        QString message;
        // A CardReaderException is logged by its text form, another error, here a StateError, as
        // unexpected with its own text.
        QString logLine;
    } cases[] = {
        {std::make_exception_ptr(CardReaderException(CardReaderError::unsupportedPlatform)),
         u"Das Kartenlesen gibt es nur in der Windows- und der Mac-App."_s,
         u"Kartenleser: CardReaderException(unsupportedPlatform: null)"_s},
        {std::make_exception_ptr(CardReaderException(CardReaderError::noReader)),
         u"Es ist kein Kartenlesegerät angeschlossen. Bitte Gerät einstecken und erneut versuchen."_s,
         u"Kartenleser: CardReaderException(noReader: null)"_s},
        {std::make_exception_ptr(CardReaderException(CardReaderError::noCard, u"X"_s)),
         u"Es steckt keine Karte im Lesegerät."_s, u"Kartenleser: CardReaderException(noCard: X)"_s},
        {std::make_exception_ptr(CardReaderException(CardReaderError::notAHealthCard)),
         u"Diese Karte ist keine Gesundheitskarte. Für Berufsgenossenschaften gibt es keine Karte — dort die Daten "
         u"bitte von Hand erfassen."_s,
         u"Kartenleser: CardReaderException(notAHealthCard: null)"_s},
        {std::make_exception_ptr(CardReaderException(CardReaderError::unreadableData)),
         u"Die Karte konnte gelesen werden, enthielt aber keine verwertbaren Versichertendaten."_s,
         u"Kartenleser: CardReaderException(unreadableData: null)"_s},
        {std::make_exception_ptr(CardReaderException(CardReaderError::communicationFailed)),
         u"Die Verbindung zum Lesegerät ist abgebrochen. Bitte Karte neu einstecken und erneut versuchen."_s,
         u"Kartenleser: CardReaderException(communicationFailed: null)"_s},
        {std::make_exception_ptr(StateError(u"weg"_s)), u"Die Karte konnte nicht gelesen werden."_s,
         u"Kartenleser: unerwarteter Fehler: weg"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logLine.toStdString());
        DevLogCapture log;
        EXPECT_EQ(cardReaderFailureMessage(c.error), c.message);
        // Compares the whole list, so the call has to log exactly one line.
        EXPECT_EQ(log.lines(), QStringList{c.logLine});
    }
}

TEST(CardReaderService, IsRegisteredAsOneInstanceOnTheRunnersMessenger)
{
    FakeRunner runner;
    ServiceLocator locator;
    // The messenger belongs to the runner, which is declared before the locator and so outlives
    // the service registered in it.
    registerCardReaderService(locator, &runner.messenger);

    EXPECT_EQ(locator.registeredTypeNames(), QStringList{u"CardReaderService"_s});
    CardReaderService& service = locator.get<CardReaderService>();
    // Equal addresses show that one instance is shared rather than built for each get.
    EXPECT_EQ(&locator.get<CardReaderService>(), &service);
    // The names come from the fake, which proves that the service talks over the messenger it was
    // given.
    EXPECT_EQ(*settled(service.listReaders()).value, (QStringList{u"Lesegerät A"_s, u"Lesegerät B"_s}));
}
