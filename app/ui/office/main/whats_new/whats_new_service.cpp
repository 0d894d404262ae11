/*
 * Decides which release notes are due by comparing the recorded version with the installed one.
 * consumePendingChanges ties the steps together: read the record, collect the sections, write the
 * new record.
 */
#include "app/ui/office/main/whats_new/whats_new_service.h"

#include "app/utils/version_utils.h"

// The entries are kept by reference, so the list passed in must outlive the service.
WhatsNewService::WhatsNewService(std::shared_ptr<Preferences> preferences, QString installedVersion,
                                 const QList<ChangelogEntry>& entries)
    : preferences_(std::move(preferences)), installedVersion_(std::move(installedVersion)), entries_(entries)
{
}

QCoro::Task<std::optional<QString>> WhatsNewService::lastSeenVersion() const
{
    co_return preferences_->getString(kLastSeenKey);
}

QCoro::Task<void> WhatsNewService::markSeen(const QString& version)
{
    preferences_->setString(kLastSeenKey, version);
    co_return;
}

QList<ChangelogSection> WhatsNewService::pendingSections(const std::optional<QString>& lastSeen,
                                                         const QString& installed) const
{
    if (!lastSeen || lastSeen->trimmed().isEmpty() || !isVersionLower(*lastSeen, installed))
        return {};
    return collectSections(*lastSeen, installed, entries_);
}

QCoro::Task<std::optional<WhatsNewUpdate>> WhatsNewService::consumePendingChanges()
{
    const QString installed = installedVersion_;
    const std::optional<QString> lastSeen = co_await lastSeenVersion();
    const QList<ChangelogSection> sections = pendingSections(lastSeen, installed);
    // Must follow the comparison: recorded earlier, the installed version would be compared with
    // itself and no notes would be found. It precedes the empty test so that a first start leaves
    // a record too.
    co_await markSeen(installed);
    if (sections.isEmpty())
        co_return std::nullopt;
    co_return WhatsNewUpdate{installed, sections};
}
