#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

class BinaryMessenger;

// A plug-in: owns its channels and answers them for as long as the registry keeps it.
class Plugin {
public:
    virtual ~Plugin() = default;
};

// What a plug-in gets at registration: the messenger to create its channels on, and a place to leave the
// plug-in object so that it lives as long as the registry.
class PluginRegistrar {
public:
    PluginRegistrar(BinaryMessenger& messenger, QString pluginName);
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;
    ~PluginRegistrar();

    BinaryMessenger& messenger() const { return messenger_; }
    const QString& pluginName() const { return pluginName_; }
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    BinaryMessenger& messenger_;
    QString pluginName_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

// The plug-ins of one messenger, by name and in the order they registered. Plug-ins are destroyed in
// reverse order when the registry goes; the messenger must outlive it.
class PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger& messenger);
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;
    ~PluginRegistry();

    // The registrar for `pluginName`; a name registers once (a second time throws StateError).
    PluginRegistrar& registrarForPlugin(const QString& pluginName);

    bool hasPlugin(const QString& pluginName) const;
    QStringList pluginNames() const;

private:
    BinaryMessenger& messenger_;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
};
