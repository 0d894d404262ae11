#pragma once

// A typed container of shared instances. It knows no service of the application: the composition root
// (app_services.h) fills the process-wide one, getIt(), and only screens' factories, the router and that
// root look things up in it; services get their collaborators through their constructors.
//
// Registrations keep their order: lookups of lazy entries create the instance on first use, reset() runs
// the dispose callbacks and then destroys the instances in reverse registration order, so a service goes
// before the services it was built from. Instances are shared_ptrs so that a holder (a view model keeping
// its ToastService) survives a reset without dangling.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "platform/async/detach.h"
#include "platform/async/shared_task.h"
#include "platform/errors/errors.h"

class ServiceLocator {
public:
    ServiceLocator() = default;
    ~ServiceLocator();
    ServiceLocator(const ServiceLocator&) = delete;
    ServiceLocator& operator=(const ServiceLocator&) = delete;

    // Each registration throws StateError when T is registered already. `dispose` runs on reset() for an
    // instance that exists by then.
    template<class T>
    void registerSingleton(std::shared_ptr<T> instance, std::function<void(T&)> dispose = {});
    // `factory` runs on the first lookup and may look up other services.
    template<class T>
    void registerLazySingleton(std::function<std::shared_ptr<T>()> factory, std::function<void(T&)> dispose = {});
    // `factory` starts at once; allReady() waits for it. Looking T up before it finished throws StateError,
    // after it failed rethrows its error.
    template<class T>
    void registerSingletonAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> factory,
                                std::function<void(T&)> dispose = {});

    // The instance registered under T; throws StateError naming T when there is none.
    template<class T>
    T& get()
    {
        return *getShared<T>();
    }
    template<class T>
    std::shared_ptr<T> getShared()
    {
        return std::static_pointer_cast<T>(resolve(typeid(T)));
    }
    // The instance registered under T; null when nothing is (for collaborators a screen can do without).
    template<class T>
    std::shared_ptr<T> getSharedIfRegistered()
    {
        return isRegistered<T>() ? getShared<T>() : nullptr;
    }
    template<class T>
    bool isRegistered() const
    {
        return entries_.contains(std::type_index(typeid(T)));
    }

    // Completes when every asynchronous registration made so far has finished; rethrows the first failure.
    QCoro::Task<void> allReady();
    // Runs the dispose callbacks of the created instances, then forgets every registration.
    void reset();
    // Registered types in registration order, as readable C++ type names.
    QStringList registeredTypeNames() const;

private:
    struct Entry {
        QString typeName;
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;         // lazy
        std::optional<SharedTask<std::shared_ptr<void>>> pending; // asynchronous
        std::exception_ptr failure;                              // asynchronous, failed
        std::function<void(void*)> dispose;
        bool creating = false;
    };

    template<class T>
    static std::function<void(void*)> eraseDispose(std::function<void(T&)> dispose)
    {
        if (!dispose)
            return {};
        return [dispose = std::move(dispose)](void* instance) { dispose(*static_cast<T*>(instance)); };
    }
    template<class T>
    static QCoro::Task<std::shared_ptr<void>> eraseTask(QCoro::Task<std::shared_ptr<T>> task)
    {
        co_return co_await std::move(task);
    }
    static QCoro::Task<void> settle(std::shared_ptr<Entry> entry);

    void ensureNotRegistered(const std::type_info& type) const;
    std::shared_ptr<Entry> add(const std::type_info& type);
    std::shared_ptr<void> resolve(const std::type_info& type);

    std::vector<std::shared_ptr<Entry>> order_;
    std::unordered_map<std::type_index, std::shared_ptr<Entry>> entries_;
};

// A readable name of a C++ type ("PatientService", "std::vector<int>").
QString demangledTypeName(const std::type_info& type);

template<class T>
void ServiceLocator::registerSingleton(std::shared_ptr<T> instance, std::function<void(T&)> dispose)
{
    if (!instance)
        throw ArgumentError(QStringLiteral("No instance given for %1.").arg(demangledTypeName(typeid(T))));
    auto entry = add(typeid(T));
    entry->instance = std::move(instance);
    entry->dispose = eraseDispose<T>(std::move(dispose));
}

template<class T>
void ServiceLocator::registerLazySingleton(std::function<std::shared_ptr<T>()> factory,
                                           std::function<void(T&)> dispose)
{
    if (!factory)
        throw ArgumentError(QStringLiteral("No factory given for %1.").arg(demangledTypeName(typeid(T))));
    auto entry = add(typeid(T));
    entry->factory = [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); };
    entry->dispose = eraseDispose<T>(std::move(dispose));
}

template<class T>
void ServiceLocator::registerSingletonAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> factory,
                                            std::function<void(T&)> dispose)
{
    if (!factory)
        throw ArgumentError(QStringLiteral("No factory given for %1.").arg(demangledTypeName(typeid(T))));
    ensureNotRegistered(typeid(T));
    SharedTask<std::shared_ptr<void>> pending(eraseTask<T>(factory()));
    auto entry = add(typeid(T));
    entry->dispose = eraseDispose<T>(std::move(dispose));
    entry->pending.emplace(std::move(pending));
    detach(settle(entry));
}

// The process-wide locator, for the composition root, the router and screens' factories.
ServiceLocator& getIt();
