/*
 * Drives a smart card reader through a method channel and turns the two files it reads into
 * insured person data. A read lists the readers, connects to the first, selects the health-care
 * application, fetches both files block by block and parses them on a worker thread, then
 * disconnects whatever the outcome. Runner error codes become typed exceptions on the way up, and
 * one function maps any failure to a German message. After construction the only state is the
 * messenger pointer; the coroutines hand it on by value, so a running read does not depend on the
 * service object.
 */
#include "app/data/services/devices/card_reader_service_impl.h"

#include <exception>
#include <utility>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "app/data/services/devices/egk_vsd_parser.h"
#include "platform/channels/platform_exception.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// SELECT of the health-care application D2 76 00 00 01 02, no response data.
const QByteArray kSelectHealthCareApplication = QByteArray::fromHex("00a4040c06d27600000102");

constexpr int kStatusOk = 0x9000;
// Still a successful read: the payload is kept as the file's tail, and no further block is
// requested.
constexpr int kStatusEndOfFile = 0x6282;
constexpr qsizetype kBytesPerRead = 256;
constexpr qsizetype kMaxFileSize = 65536;
// The first offset that 15 bits cannot address.
constexpr qsizetype kFirstUnaddressableOffset = 0x8000;

// Combines the last two bytes, high byte first: 0x90 0x00 gives 144 * 256 + 0 = 0x9000. The quint8
// casts matter where char is signed, since 0x90 would otherwise count as negative. Needs at least
// two bytes, which transmit() ensures.
int statusWordOf(const QByteArray& answer)
{
    return quint8(answer[answer.size() - 2]) * 256 + quint8(answer[answer.size() - 1]);
}

QByteArray payloadOf(const QByteArray& answer)
{
    return answer.first(answer.size() - 2);
}

// Builds the five bytes 00 B0 p1 p2 00. The closing zero asks for up to 256 bytes, which is why a
// full block is measured against kBytesPerRead.
QByteArray readBinary(quint8 p1, quint8 p2)
{
    QByteArray command(5, '\0');
    command[1] = char(0xB0);
    command[2] = char(p1);
    command[3] = char(p2);
    return command;
}

// Codes other than the two named ones, including codes added to the runner later, end up as
// communicationFailed.
CardReaderError kindOfRunnerCode(const QString& code)
{
    if (code == u"no_reader")
        return CardReaderError::noReader;
    if (code == u"no_card")
        return CardReaderError::noCard;
    return CardReaderError::communicationFailed;
}

CardReaderException fromChannelError(const PlatformException& e)
{
    return CardReaderException(kindOfRunnerCode(e.code()), e.errorMessage());
}

// Built outside the coroutines: g++ 12 cannot keep an initializer list's array across a co_await.
EncodableValue argumentMap(const QString& key, const EncodableValue& value)
{
    EncodableMap map;
    map.insert(key, value);
    return map;
}

// The QPointer turns null when the messenger is destroyed, which can happen while a read is
// suspended, so the channel is built anew before each call instead of being kept. The StateError
// is not a CardReaderException and leads to the general failure text.
MethodChannel channelOn(const QPointer<BinaryMessenger>& messenger)
{
    if (!messenger)
        throw StateError(QStringLiteral("Kartenleser: der Kanal zum Runner ist nicht mehr da"));
    return MethodChannel(*messenger, CardReaderServiceImpl::kChannel);
}

} // namespace

QString cardReaderErrorName(CardReaderError error)
{
    switch (error) {
    case CardReaderError::unsupportedPlatform: return QStringLiteral("unsupportedPlatform");
    case CardReaderError::noReader: return QStringLiteral("noReader");
    case CardReaderError::noCard: return QStringLiteral("noCard");
    case CardReaderError::notAHealthCard: return QStringLiteral("notAHealthCard");
    case CardReaderError::unreadableData: return QStringLiteral("unreadableData");
    case CardReaderError::communicationFailed: return QStringLiteral("communicationFailed");
    }
    // Reached only by a value outside the enumeration. Without a default label the compiler can
    // warn when a new kind has no case.
    return {};
}

// text_ is built by toString(), which reads error_ and message_, so it must stay declared after
// both. Storing the text keeps the pointer returned by what() valid as long as the exception
// lives.
CardReaderException::CardReaderException(CardReaderError error, std::optional<QString> message)
    : error_(error), message_(std::move(message)), text_(toString().toStdString())
{
}

QString CardReaderException::toString() const
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the runner's message
    // stays as it is.
    return QStringLiteral("CardReaderException(%1: %2)")
        .arg(cardReaderErrorName(error_), message_.value_or(QStringLiteral("null")));
}

// Rethrows the error to find its type, so the pointer must not be null. A CardReaderException
// returns from within its handler; everything else falls through the empty handler to the general
// text at the end.
QString cardReaderFailureMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CardReaderException& e) {
        devLog(QStringLiteral("Kartenleser: ") + e.toString());
        switch (e.error()) {
        case CardReaderError::unsupportedPlatform:
            return QStringLiteral("Das Kartenlesen gibt es nur in der Windows- und der Mac-App.");
        case CardReaderError::noReader:
            return QStringLiteral(
                "Es ist kein Kartenlesegerät angeschlossen. Bitte Gerät einstecken und erneut versuchen.");
        case CardReaderError::noCard: return QStringLiteral("Es steckt keine Karte im Lesegerät.");
        case CardReaderError::notAHealthCard:
            return QStringLiteral("Diese Karte ist keine Gesundheitskarte. Für Berufsgenossenschaften gibt es keine "
                                  "Karte — dort die Daten bitte von Hand erfassen.");
        case CardReaderError::unreadableData:
            return QStringLiteral(
                "Die Karte konnte gelesen werden, enthielt aber keine verwertbaren Versichertendaten.");
        case CardReaderError::communicationFailed:
            return QStringLiteral(
                "Die Verbindung zum Lesegerät ist abgebrochen. Bitte Karte neu einstecken und erneut versuchen.");
        }
    } catch (...) {
    }
    devLog(QStringLiteral("Kartenleser: unerwarteter Fehler: ") + describeError(error));
    return QStringLiteral("Die Karte konnte nicht gelesen werden.");
}

CardReaderServiceImpl::CardReaderServiceImpl(QPointer<BinaryMessenger> messenger) : messenger_(std::move(messenger)) {}

CardReaderServiceImpl::~CardReaderServiceImpl() = default;

QCoro::Task<QStringList> CardReaderServiceImpl::listReaders()
{
    const std::optional<QStringList> readers = co_await listReadersOn(messenger_);
    co_return readers.value_or(QStringList());
}

// Three outcomes that callers tell apart: nullopt when nothing serves the channel, an empty list
// when there is no reader or the runner reported an error, otherwise the names. listReaders()
// merges the first two, while readInsuranceCard() reports them as unsupportedPlatform and
// noReader.
QCoro::Task<std::optional<QStringList>> CardReaderServiceImpl::listReadersOn(QPointer<BinaryMessenger> messenger)
{
    if (!messenger)
        co_return std::nullopt;
    EncodableValue answer;
    try {
        const MethodChannel channel = channelOn(messenger);
        answer = co_await channel.invokeMethod(QStringLiteral("listReaders"));
    } catch (const PlatformException& e) {
        devLog(QStringLiteral("Kartenleser: listReaders fehlgeschlagen: ")
               + e.errorMessage().value_or(QStringLiteral("null")));
        co_return QStringList();
    } catch (const MissingPluginException&) {
        // A runner built without the plug-in reads no cards, like no runner at all.
        co_return std::nullopt;
    }
    if (answer.isNull())
        co_return QStringList();
    const auto* list = answer.getIf<EncodableList>();
    if (!list)
        throw FormatError(QStringLiteral("Kartenleser: listReaders antwortete ") + answer.describe());
    QStringList names;
    // One item that is not a string fails the whole list, so no partial list is returned.
    for (const EncodableValue& item : *list) {
        const auto* name = item.getIf<QString>();
        if (!name)
            throw FormatError(QStringLiteral("Kartenleser: Lesername ") + item.describe());
        names.append(*name);
    }
    co_return names;
}

QCoro::Task<InsuredPersonData> CardReaderServiceImpl::readInsuranceCard()
{
    // Only members read before the first suspension: the service may be reset while a read waits.
    const QPointer<BinaryMessenger> messenger = messenger_;
    if (!messenger)
        throw CardReaderException(CardReaderError::unsupportedPlatform);
    const std::optional<QStringList> readers = co_await listReadersOn(messenger);
    if (!readers)
        throw CardReaderException(CardReaderError::unsupportedPlatform);
    if (readers->isEmpty())
        throw CardReaderException(CardReaderError::noReader);

    EncodableValue connected;
    try {
        const MethodChannel channel = channelOn(messenger);
        connected = co_await channel.invokeMethod(QStringLiteral("connect"), argumentMap(u"reader"_s, readers->first()));
    } catch (const PlatformException& e) {
        throw fromChannelError(e);
    }
    // Only a boolean true counts as connected; false, null or another type is reported as noCard.
    // No disconnect follows here, because no connection was made.
    if (connected != EncodableValue(true))
        throw CardReaderException(CardReaderError::noCard);

    // The outcome is held back until the disconnect is done. Exactly one of the two is set
    // afterwards, so result has a value whenever failure is empty.
    std::optional<InsuredPersonData> result;
    std::exception_ptr failure;
    try {
        result = co_await readConnected(messenger);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed disconnect is only logged; letting it escape would discard data already read or
    // hide the first failure.
    try {
        const MethodChannel channel = channelOn(messenger);
        co_await channel.invokeMethod(QStringLiteral("disconnect"));
    } catch (...) {
        devLog(QStringLiteral("Kartenleser: disconnect fehlgeschlagen: ") + describeError(std::current_exception()));
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return *result;
}

QCoro::Task<InsuredPersonData> CardReaderServiceImpl::readConnected(QPointer<BinaryMessenger> messenger)
{
    try {
        const QByteArray selected = co_await transmit(messenger, kSelectHealthCareApplication);
        if (statusWordOf(selected) != kStatusOk)
            throw CardReaderException(CardReaderError::notAHealthCard);
        // The files are read strictly one after the other, since the follow-up reads in readFile()
        // carry only an offset and depend on the file selected last. A file that yields nothing
        // reaches the parser as nullopt and does not end the read.
        const std::optional<QByteArray> personalData = co_await readFile(messenger, 1);
        const std::optional<QByteArray> insuranceData = co_await readFile(messenger, 2);
        // Off the loop: a card's files are small, but the parse of a crafted one must not stall the program.
        QFuture<EgkVsdParser::Reading> parsing = QtConcurrent::run(
            [personalData, insuranceData] { return EgkVsdParser::read(personalData, insuranceData); });
        const EgkVsdParser::Reading reading = co_await parsing;
        // Logged here, after the await, instead of inside the worker's lambda.
        for (const QString& line : reading.logLines)
            devLog(line);
        if (!reading.data || !reading.data->isUsable())
            throw CardReaderException(CardReaderError::unreadableData);
        co_return *reading.data;
    } catch (const PlatformException& e) {
        throw fromChannelError(e);
    }
}

QCoro::Task<std::optional<QByteArray>> CardReaderServiceImpl::readFile(QPointer<BinaryMessenger> messenger,
                                                                       int shortFileId)
{
    // Setting the top bit of p1 makes its low bits a short file id, so file 1 is addressed as
    // 0x81. This first read also selects the file for the offset reads below.
    QByteArray answer = co_await transmit(messenger, readBinary(quint8(0x80 | shortFileId), 0x00));
    int status = statusWordOf(answer);
    if (status != kStatusOk && status != kStatusEndOfFile) {
        devLog(QStringLiteral("Kartenleser: Datei %1 nicht lesbar (SW 0x%2).").arg(shortFileId).arg(status, 0, 16));
        co_return std::nullopt;
    }
    QByteArray collected = payloadOf(answer);
    qsizetype lastPayloadSize = collected.size();
    // A block of exactly 256 bytes may have a successor; a shorter one ends the file. 600 bytes
    // arrive as 256, 256 and 88 from offsets 0, 256 and 512. With full blocks the last offset is
    // 0x7F00, and the loop stops at 32768 bytes collected.
    while (status == kStatusOk && lastPayloadSize == kBytesPerRead && collected.size() < kMaxFileSize
           && collected.size() < kFirstUnaddressableOffset) {
        const qsizetype offset = collected.size();
        // The offset is split into high and low byte: 512 gives p1 = 2 and p2 = 0. The mask keeps
        // the top bit of p1 clear, so the card takes it as an offset.
        answer = co_await transmit(messenger, readBinary(quint8((offset >> 8) & 0x7F), quint8(offset & 0xFF)));
        status = statusWordOf(answer);
        const QByteArray payload = payloadOf(answer);
        // Ends the file without failing it, keeping the earlier blocks. A file of exactly 512
        // bytes gets here when the third read, at offset 512, brings an error status or no data.
        if ((status != kStatusOk && status != kStatusEndOfFile) || payload.isEmpty())
            break;
        collected.append(payload);
        lastPayloadSize = payload.size();
    }
    if (collected.isEmpty())
        co_return std::nullopt;
    co_return collected;
}

// Sends one command and returns the raw answer, status bytes included. The length check guards
// statusWordOf() and payloadOf(), which index from the end unchecked. Channel errors pass through
// and are translated in readConnected().
QCoro::Task<QByteArray> CardReaderServiceImpl::transmit(QPointer<BinaryMessenger> messenger, QByteArray command)
{
    const MethodChannel channel = channelOn(messenger);
    const EncodableValue answer
        = co_await channel.invokeMethod(QStringLiteral("transmit"), argumentMap(u"apdu"_s, command));
    const auto* bytes = answer.getIf<QByteArray>();
    if (!bytes || bytes->size() < 2)
        throw CardReaderException(CardReaderError::communicationFailed);
    co_return *bytes;
}
