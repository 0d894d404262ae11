#include "runner/card_reader/card_reader_plugin.h"

#include <memory>

void CardReaderPlugin::registerWithRegistrar(PluginRegistrar& registrar)
{
    registrar.addPlugin(std::make_unique<CardReaderPlugin>(registrar.messenger()));
}

CardReaderPlugin::CardReaderPlugin(BinaryMessenger& messenger)
    : channel_(messenger, QStringLiteral("de.lumrik.praxis/card_reader"))
{
    channel_.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.notImplemented(); });
}
