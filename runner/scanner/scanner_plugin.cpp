#include "runner/scanner/scanner_plugin.h"

#include <memory>

void ScannerPlugin::registerWithRegistrar(PluginRegistrar& registrar)
{
    registrar.addPlugin(std::make_unique<ScannerPlugin>(registrar.messenger()));
}

ScannerPlugin::ScannerPlugin(BinaryMessenger& messenger)
    : channel_(messenger, QStringLiteral("de.lumrik.praxis/scanner"))
{
    channel_.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.notImplemented(); });
}
