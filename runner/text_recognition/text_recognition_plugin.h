#pragma once

#include <map>
#include <memory>

#include <QObject>
#include <QThread>

#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registry.h"
#include "runner/text_recognition/recognized_line.h"

class TesseractRecognizer;

// On-device text recognition on the channel "de.lumrik.praxis/ocr" with one method, "recognize".
//
// Decided: the engine runs on one worker thread of the plug-in (the serial queue "de.lumrik.praxis.ocr"),
// so calls are worked off one after another in arrival order. Arguments are checked on the main thread;
// the worker posts each outcome back to the main thread, where the call is answered. The calls' results
// stay on the main thread: the worker sees only a number per call.
class TextRecognitionPlugin final : public Plugin {
public:
    static inline const QString kChannel = QStringLiteral("de.lumrik.praxis/ocr");

    static void registerWithRegistrar(PluginRegistrar& registrar);

    // `dataPath`: the engine's language data folder; empty = the engine's own default.
    explicit TextRecognitionPlugin(BinaryMessenger& messenger, const QString& dataPath = {});
    ~TextRecognitionPlugin() override;

private:
    void handle(const MethodCall& call, const MethodResult& result);
    void answer(quint64 id, const RecognitionOutcome& outcome);

    MethodChannel channel_;
    QThread workThread_;
    // Lives on workThread_; created and deleted by the plug-in while the thread does not run.
    std::unique_ptr<QObject> worker_;
    std::unique_ptr<TesseractRecognizer> recognizer_;
    // Main-thread receiver of the worker's outcomes.
    QObject replies_;
    std::map<quint64, MethodResult> pending_;
    quint64 nextId_ = 1;
};
