#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/ui/office/main/whats_new/changelog.h"
#include "platform/prefs/preferences.h"

// The release notes since the version recorded at the last start ("whats_new_last_seen_version"). The
// installed version is recorded on every check, whatever it shows, so each note is offered once.
class WhatsNewService {
public:
    static inline const QString kLastSeenKey = QStringLiteral("whats_new_last_seen_version");

    WhatsNewService(std::shared_ptr<Preferences> preferences, QString installedVersion,
                    const QList<ChangelogEntry>& entries = changelog());

    QCoro::Task<std::optional<QString>> lastSeenVersion() const;
    QCoro::Task<void> markSeen(const QString& version);
    // Nothing on a first start (no recorded version) or when the installed version is not higher.
    QList<ChangelogSection> pendingSections(const std::optional<QString>& lastSeen, const QString& installed) const;
    // Records the installed version and answers its notes; none when there is nothing to tell.
    QCoro::Task<std::optional<WhatsNewUpdate>> consumePendingChanges();

private:
    std::shared_ptr<Preferences> preferences_;
    QString installedVersion_;
    const QList<ChangelogEntry>& entries_;
};
