#pragma once

// Smart-card readers (the electronic health card) on the channel "de.lumrik.praxis/card_reader", through
// PC/SC: list the readers, open a card session, send one command APDU, end the session.
//
// Decided: one worker thread makes every PC/SC call (they block); the answers, and every change of the held
// session, happen on the main thread. So "is a card held" is known at once there, and "not_connected" is
// answered without asking the service. The calls that need the service are answered when the worker is
// done, in the order they came.

#include <memory>
#include <optional>
#include <unordered_map>

#include <QObject>

#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registry.h"

class MainThreadMailbox;
class PcscCardAccess;
class PcscWorker;

class CardReaderPlugin final : public Plugin {
public:
    static inline const QString kChannel = QStringLiteral("de.lumrik.praxis/card_reader");

    static void registerWithRegistrar(PluginRegistrar& registrar);

    explicit CardReaderPlugin(BinaryMessenger& messenger);
    ~CardReaderPlugin() override;

private:
    void handle(const MethodCall& call, const MethodResult& result);
    void listReaders(const MethodResult& result);
    void connect(const EncodableValue& arguments, const MethodResult& result);
    void transmit(const EncodableValue& arguments, const MethodResult& result);
    void disconnect(const MethodResult& result);

    // Runs `work` on the worker thread; `answer` gets its outcome and the call's result on the main thread.
    template<class Work, class Answer>
    void runOnWorker(const MethodResult& result, Work work, Answer answer);
    PcscWorker& worker();

    MethodChannel channel_;
    // The receiver of the worker's results; goes first when the plug-in goes, with the mailbox closed.
    std::unique_ptr<QObject> mainThread_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
    // Made by the first call: nothing touches PC/SC at start.
    std::unique_ptr<PcscWorker> worker_;
    // The calls waiting for the worker, by number.
    std::unordered_map<quint64, MethodResult> pending_;
    quint64 nextCallId_ = 1;
    // The session of the last successful "connect", until "disconnect".
    std::optional<quint64> heldSession_;
};
