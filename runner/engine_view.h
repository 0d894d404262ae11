#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "platform/channels/binary_messenger.h"
#include "platform/channels/plugin_registry.h"

// Starts the application library: called once with the messenger and the view to create its root in.
using AppEntry = std::function<QWidget*(BinaryMessenger& messenger, QWidget* host)>;

// The runner's stand-in for the UI engine's view: it owns the messenger and the plug-in registry, starts
// the application inside itself and shows its root widget. Plug-ins and channels live as long as it does.
class EngineView final : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(const AppEntry& startApp, QWidget* parent = nullptr);
    ~EngineView() override;

    BinaryMessenger& messenger() { return messenger_; }
    PluginRegistry& registry() { return registry_; }
    QWidget* appRoot() const { return appRoot_; }

private:
    BinaryMessenger messenger_;
    PluginRegistry registry_{messenger_};
    QPointer<QWidget> appRoot_;
};
