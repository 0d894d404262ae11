/*
 * Keeps plug-in objects alive in two levels: the registry owns one registrar per name, and each
 * registrar owns the plug-ins left with it.
 */
#include "platform/channels/plugin_registry.h"

#include <algorithm>

#include "platform/errors/errors.h"

PluginRegistrar::PluginRegistrar(BinaryMessenger& messenger, QString pluginName)
    : messenger_(messenger), pluginName_(std::move(pluginName))
{
}

PluginRegistrar::~PluginRegistrar()
{
    // Popping from the back destroys the last added first; the vector's own destructor does not
    // promise an order.
    while (!plugins_.empty())
        plugins_.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    if (plugin)
        plugins_.push_back(std::move(plugin));
}

PluginRegistry::PluginRegistry(BinaryMessenger& messenger) : messenger_(messenger) {}

PluginRegistry::~PluginRegistry()
{
    while (!registrars_.empty())
        registrars_.pop_back();
}

PluginRegistrar& PluginRegistry::registrarForPlugin(const QString& pluginName)
{
    if (hasPlugin(pluginName))
        throw StateError(QStringLiteral("Plug-in \"%1\" is already registered").arg(pluginName));
    // Held by pointer, so the returned reference stays valid when the vector grows.
    registrars_.push_back(std::make_unique<PluginRegistrar>(messenger_, pluginName));
    return *registrars_.back();
}

// A name counts from the moment its registrar exists, even if no plug-in was added to it.
bool PluginRegistry::hasPlugin(const QString& pluginName) const
{
    return std::any_of(registrars_.begin(), registrars_.end(),
                       [&](const auto& registrar) { return registrar->pluginName() == pluginName; });
}

QStringList PluginRegistry::pluginNames() const
{
    QStringList names;
    for (const auto& registrar : registrars_)
        names << registrar->pluginName();
    return names;
}
