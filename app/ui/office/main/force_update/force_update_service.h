#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

// The backend's version policy for this platform (table `app_version`, row "macos") against the installed
// version: an update is required (below the minimum) or available (below the latest).
class ForceUpdateService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool updateRequired() const = 0;
    virtual bool updateAvailable() const = 0;
    virtual std::optional<QString> latestVersion() const = 0;
    virtual std::optional<QString> message() const = 0;

    // Reads the policy and recomputes the flags; emits changed() once at the end. Without a policy row
    // nothing changes and nothing is emitted. Backend errors propagate.
    virtual QCoro::Task<void> check() = 0;

    // Follows the policy row over realtime and checks again on every change of it, so a raised minimum
    // reaches the running application at once. A second start keeps the one channel.
    virtual void startWatching() = 0;
    virtual void stopWatching() = 0;

signals:
    void changed();
};
