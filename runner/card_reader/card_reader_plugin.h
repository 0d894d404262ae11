#pragma once

#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registry.h"

// Smart-card readers (the electronic health card) on the channel "de.lumrik.praxis/card_reader". Until the
// devices are wired up every method answers "not implemented", which the application reads as "not
// available on this platform".
class CardReaderPlugin final : public Plugin {
public:
    static void registerWithRegistrar(PluginRegistrar& registrar);

    explicit CardReaderPlugin(BinaryMessenger& messenger);

private:
    MethodChannel channel_;
};
