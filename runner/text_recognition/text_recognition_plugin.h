#pragma once

#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registry.h"

// On-device text recognition on the channel "de.lumrik.praxis/ocr". Until the devices are wired up every method
// answers "not implemented", which the application reads as "not available on this platform".
class TextRecognitionPlugin final : public Plugin {
public:
    static void registerWithRegistrar(PluginRegistrar& registrar);

    explicit TextRecognitionPlugin(BinaryMessenger& messenger);

private:
    MethodChannel channel_;
};
