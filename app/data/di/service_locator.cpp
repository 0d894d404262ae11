/*
 * Keeps one shared entry per registered type, reachable by type through entries_ and in
 * registration order through order_. add() puts the same entry into both, resolve() turns a lookup
 * into an instance and runs a lazy factory on demand, and settle() moves the result of an
 * asynchronous factory into its entry. An entry's state is read off its fields: instance, failure,
 * pending or creating. allReady() has to be awaited before asynchronous types are looked up.
 */
#include "app/data/di/service_locator.h"

#include <cstdlib>
#include <cxxabi.h>

#include "platform/errors/error_hook.h"

// order_ still shares each entry after the map is cleared, so popping from the back releases the
// locator's instances newest first. Clearing the vector in one go would leave that order to the
// library.
ServiceLocator::~ServiceLocator()
{
    // Without running dispose callbacks: those belong to an explicit reset().
    entries_.clear();
    while (!order_.empty())
        order_.pop_back();
}

// registerSingletonAsync() also calls this before it starts its factory, so a duplicate
// registration fails without starting any work.
void ServiceLocator::ensureNotRegistered(const std::type_info& type) const
{
    if (entries_.contains(std::type_index(type)))
        throw StateError(QStringLiteral("%1 is already registered.").arg(demangledTypeName(type)));
}

std::shared_ptr<ServiceLocator::Entry> ServiceLocator::add(const std::type_info& type)
{
    ensureNotRegistered(type);
    auto entry = std::make_shared<Entry>();
    entry->typeName = demangledTypeName(type);
    entries_.emplace(std::type_index(type), entry);
    order_.push_back(entry);
    return entry;
}

std::shared_ptr<void> ServiceLocator::resolve(const std::type_info& type)
{
    const auto found = entries_.find(std::type_index(type));
    if (found == entries_.end())
        throw StateError(QStringLiteral("%1 is not registered in the service locator.").arg(demangledTypeName(type)));
    // An own reference keeps the entry alive even if the factory below resets the locator.
    const std::shared_ptr<Entry> entry = found->second;
    if (entry->instance)
        return entry->instance;
    if (entry->failure)
        std::rethrow_exception(entry->failure);
    if (entry->pending)
        throw StateError(QStringLiteral("%1 is not ready yet; await allReady() first.").arg(entry->typeName));
    if (entry->creating)
        throw StateError(QStringLiteral("%1 depends on itself while it is being created.").arg(entry->typeName));

    // Marks the entry for the duration of the factory call. If A's factory looks up B and B's
    // looks up A, the second lookup of A finds the flag set and throws instead of recursing
    // without end.
    entry->creating = true;
    std::shared_ptr<void> created;
    try {
        created = entry->factory();
    } catch (...) {
        // Left uncreated: the next lookup tries again.
        entry->creating = false;
        throw;
    }
    entry->creating = false;
    if (!created)
        throw StateError(QStringLiteral("The factory of %1 returned nothing.").arg(entry->typeName));
    entry->instance = std::move(created);
    return entry->instance;
}

QCoro::Task<void> ServiceLocator::settle(std::shared_ptr<Entry> entry)
{
    // Entries forgotten by a reset in the meantime are settled too; nobody can reach them any more.
    const SharedTask<std::shared_ptr<void>> pending = *entry->pending;
    try {
        std::shared_ptr<void> instance = co_await pending.get();
        if (!instance)
            throw StateError(QStringLiteral("The factory of %1 returned nothing.").arg(entry->typeName));
        // The outcome is stored before pending is cleared, so a lookup finds an instance, a
        // failure or a pending task at every moment.
        entry->instance = std::move(instance);
    } catch (...) {
        entry->failure = std::current_exception();
    }
    entry->pending.reset();
}

QCoro::Task<void> ServiceLocator::allReady()
{
    // A copy: registrations made while waiting are not waited for, and a reset cannot pull entries away.
    const std::vector<std::shared_ptr<Entry>> entries = order_;
    std::exception_ptr firstFailure;
    for (const auto& entry : entries) {
        if (entry->pending) {
            const SharedTask<std::shared_ptr<void>> pending = *entry->pending;
            try {
                co_await pending.get();
            } catch (...) {
                // Later tasks are still awaited after a failure. "First" means first in
                // registration order, not in time.
                if (!firstFailure)
                    firstFailure = std::current_exception();
            }
        } else if (entry->failure && !firstFailure) {
            // Covers a task that failed and was settled before this loop reached it.
            firstFailure = entry->failure;
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void ServiceLocator::reset()
{
    // Disposals run while every registration is still there: a dispose callback may look others up.
    const std::vector<std::shared_ptr<Entry>> registered = order_;
    for (auto it = registered.rbegin(); it != registered.rend(); ++it) {
        const std::shared_ptr<Entry>& entry = *it;
        // Lazy entries never looked up and asynchronous ones without a result have nothing to
        // dispose.
        if (!entry->dispose || !entry->instance)
            continue;
        try {
            entry->dispose(entry->instance.get());
        } catch (...) {
            // One failing disposal must not keep the others from running.
            reportUncaughtError(std::current_exception());
        }
    }
    std::vector<std::shared_ptr<Entry>> entries = std::move(order_);
    order_.clear();
    entries_.clear();
    while (!entries.empty())
        entries.pop_back();
}

QStringList ServiceLocator::registeredTypeNames() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(order_.size()));
    for (const auto& entry : order_)
        names.append(entry->typeName);
    return names;
}

QString demangledTypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString name = status == 0 && demangled ? QString::fromUtf8(demangled) : QString::fromUtf8(type.name());
    // __cxa_demangle allocates the buffer with malloc, so it must be freed here; the QString holds
    // its own copy, and free accepts null.
    std::free(demangled);
    return name;
}
