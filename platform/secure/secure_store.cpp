#include "platform/secure/secure_store.h"

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key)
{
    if (failReadsWith)
        throw SecureStoreError(*failReadsWith);
    const auto it = entries.find(key);
    if (it == entries.end())
        co_return std::nullopt;
    // A copy: QCoro moves from an lvalue of another type than the task's (it would empty the entry).
    co_return std::optional<QString>(it->second);
}

QCoro::Task<void> InMemorySecureStore::write(QString key, QString value)
{
    if (failWritesWith)
        throw SecureStoreError(*failWritesWith);
    entries[key] = value;
    co_return;
}

QCoro::Task<void> InMemorySecureStore::remove(QString key)
{
    if (failRemovesWith)
        throw SecureStoreError(*failRemovesWith);
    entries.erase(key);
    co_return;
}
