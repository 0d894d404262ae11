/*
 * Answers the channel's calls for card readers by moving the blocking work to a worker and the
 * answers back to the main thread. A call is parked under a number in pending_, its job runs on
 * the worker, and the outcome comes back through the mailbox to take the parked result out and
 * answer it. Connecting stores the session number that transmitting needs and disconnecting clears
 * it, so a caller has to await the answer to "connect" before it sends an APDU.
 */
#include "runner/card_reader/card_reader_plugin.h"

#include <utility>

#include "platform/log/dev_log.h"
#include "runner/card_reader/pcsc_card_access.h"
#include "runner/card_reader/pcsc_error_text.h"
#include "runner/card_reader/pcsc_worker.h"

void CardReaderPlugin::registerWithRegistrar(PluginRegistrar& registrar)
{
    registrar.addPlugin(std::make_unique<CardReaderPlugin>(registrar.messenger()));
}

CardReaderPlugin::CardReaderPlugin(BinaryMessenger& messenger)
    : channel_(messenger, kChannel),
      mainThread_(std::make_unique<QObject>()),
      mailbox_(std::make_shared<MainThreadMailbox>(mainThread_.get()))
{
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResult result) { handle(call, result); });
}

CardReaderPlugin::~CardReaderPlugin()
{
    // The handler captures `this`, so it is taken off first and no new call can start a job during
    // the teardown.
    channel_.setMethodCallHandler({});
    // Results still on their way are dropped with their receiver; the waiting calls are answered "no_reply"
    // as the pending results go.
    mailbox_->close();
    mainThread_.reset();
    worker_.reset();
}

PcscWorker& CardReaderPlugin::worker()
{
    if (!worker_)
        worker_ = std::make_unique<PcscWorker>();
    return *worker_;
}

template<class Work, class Answer>
void CardReaderPlugin::runOnWorker(const MethodResult& result, Work work, Answer answer)
{
    const quint64 id = nextCallId_++;
    // The result stays on the main thread and only its number travels, so pending_ needs no lock.
    pending_.emplace(id, result);
    worker().post([this, id, mailbox = mailbox_, work = std::move(work), answer = std::move(answer)](
                      PcscCardAccess& access) {
        // Only `work` runs on the worker thread. `this` is merely carried through to the inner
        // lambda, which uses it on the main thread; the job's own share of the mailbox keeps that
        // alive even when the plug-in has let go of it.
        auto outcome = work(access);
        mailbox->deliver([this, id, outcome = std::move(outcome), answer] {
            // The entry leaves the map before `answer` runs, so a call is answered once at most; a
            // number no longer waiting is ignored.
            auto waiting = pending_.extract(id);
            if (!waiting.empty())
                answer(outcome, waiting.mapped());
        });
    });
}

void CardReaderPlugin::handle(const MethodCall& call, const MethodResult& result)
{
    if (call.method == u"listReaders")
        listReaders(result);
    else if (call.method == u"connect")
        connect(call.arguments, result);
    else if (call.method == u"transmit")
        transmit(call.arguments, result);
    else if (call.method == u"disconnect")
        disconnect(result);
    else
        result.notImplemented();
}

void CardReaderPlugin::listReaders(const MethodResult& result)
{
    runOnWorker(
        result, [](PcscCardAccess& access) { return access.listReaders(); },
        [](const QStringList& names, const MethodResult& answer) {
            EncodableList list;
            for (const QString& name : names)
                list.emplace_back(name);
            answer.success(list);
        });
}

void CardReaderPlugin::connect(const EncodableValue& arguments, const MethodResult& result)
{
    // No map, no key, null or anything but text: no reader named.
    std::optional<QString> reader;
    if (const auto* map = arguments.getIf<EncodableMap>()) {
        if (const EncodableValue* value = map->find(QStringLiteral("reader")); value && value->is<QString>())
            reader = *value->getIf<QString>();
    }
    runOnWorker(
        result, [reader](PcscCardAccess& access) { return access.connect(reader); },
        [this](const PcscConnectOutcome& outcome, const MethodResult& answer) {
            using Kind = PcscConnectOutcome::Kind;
            switch (outcome.kind) {
            case Kind::connected:
                // Set only when the outcome reaches the main thread: a "transmit" that arrives
                // while the first "connect" is still running is answered "not_connected".
                heldSession_ = outcome.session;
                devLog(QStringLiteral("💳 CardReaderPlugin: Session auf %1 offen").arg(outcome.reader));
                answer.success(true);
                return;
            // A missing usable card is an ordinary answer, false, while the cases below are
            // errors.
            case Kind::noUsableCard: answer.success(false); return;
            case Kind::noService:
                answer.error(QStringLiteral("no_reader"), QStringLiteral("Kein Kartenleser-Dienst verfuegbar"));
                return;
            case Kind::noReaderFound:
                answer.error(QStringLiteral("no_reader"), QStringLiteral("Kein Kartenleser gefunden"));
                return;
            case Kind::unknownReader:
                answer.error(QStringLiteral("no_reader"), QStringLiteral("Lesegeraet ") + outcome.reader
                                                              + QStringLiteral(" nicht da"));
                return;
            case Kind::failed:
                answer.error(QStringLiteral("no_card"),
                             pcscErrorText(outcome.code).value_or(QStringLiteral("Karte nicht lesbar")));
                return;
            }
        });
}

void CardReaderPlugin::transmit(const EncodableValue& arguments, const MethodResult& result)
{
    const QByteArray* command = nullptr;
    if (const auto* map = arguments.getIf<EncodableMap>()) {
        if (const EncodableValue* value = map->find(QStringLiteral("apdu")))
            command = value->getIf<QByteArray>();
    }
    // Still null without a map, without the key or when the value is not a byte array. This is
    // tested before the session, so such a call gets "bad_arguments" even when no card is held.
    if (!command) {
        result.error(QStringLiteral("bad_arguments"), QStringLiteral("apdu fehlt"));
        return;
    }
    if (!heldSession_) {
        result.error(QStringLiteral("not_connected"), QStringLiteral("Keine Kartensitzung"));
        return;
    }
    runOnWorker(
        result,
        [session = *heldSession_, bytes = *command](PcscCardAccess& access) { return access.transmit(session, bytes); },
        [](const PcscTransmitOutcome& outcome, const MethodResult& answer) {
            if (outcome.response)
                answer.success(*outcome.response);
            else
                answer.error(QStringLiteral("transmit_failed"),
                             pcscErrorText(outcome.code).value_or(QStringLiteral("Uebertragung gescheitert")));
        });
}

void CardReaderPlugin::disconnect(const MethodResult& result)
{
    // The exchange clears the session at once, so a following "transmit" is refused while the
    // worker has yet to end it. The job is posted without a parked result because the caller is
    // not kept waiting; with no session held the call succeeds without starting a worker.
    if (const std::optional<quint64> session = std::exchange(heldSession_, std::nullopt))
        worker().post([session = *session](PcscCardAccess& access) { access.disconnect(session); });
    result.success();
}
