#include "runner/text_recognition/text_recognition_plugin.h"

#include <memory>

void TextRecognitionPlugin::registerWithRegistrar(PluginRegistrar& registrar)
{
    registrar.addPlugin(std::make_unique<TextRecognitionPlugin>(registrar.messenger()));
}

TextRecognitionPlugin::TextRecognitionPlugin(BinaryMessenger& messenger)
    : channel_(messenger, QStringLiteral("de.lumrik.praxis/ocr"))
{
    channel_.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.notImplemented(); });
}
