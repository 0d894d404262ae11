#pragma once

#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registry.h"

// Document scanners on the channel "de.lumrik.praxis/scanner". Until the devices are wired up every method
// answers "not implemented", which the application reads as "not available on this platform".
class ScannerPlugin final : public Plugin {
public:
    static void registerWithRegistrar(PluginRegistrar& registrar);

    explicit ScannerPlugin(BinaryMessenger& messenger);

private:
    MethodChannel channel_;
};
