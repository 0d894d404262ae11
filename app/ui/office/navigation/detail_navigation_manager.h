#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include "platform/async/life_guard.h"

// One open detail page in the breadcrumb trail.
struct DetailNavEntry {
    QString id;
    QString title;
    // Brings the user back to that page (pops the route stack until it is on top).
    std::function<void()> returnTo;
};

// The open detail pages, oldest first, that head the breadcrumb trail of detail screens, and the title of
// the active main tab above them. Every change emits changed(); a change made while the router builds a
// page is announced once the build is over, so screens may register while they are constructed.
class DetailNavigationManager final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DetailNavigationManager() override;

    // A copy: changing it does not change the trail.
    QList<DetailNavEntry> entries() const { return entries_; }
    std::optional<QString> rootMenuTitle() const { return rootMenuTitle_; }

    // Registers `entry`, or, when an entry with its id is registered already, removes every entry after
    // that one and returns it unchanged (its title and callback stay): opening an earlier page again trims
    // the trail back to it. Announces a change only when the trail changed.
    DetailNavEntry registerOrDedup(DetailNavEntry entry);
    // Removes the first entry with `id`; the entries after it stay. Nothing happens without one.
    void unregister(const QString& id);
    std::optional<DetailNavEntry> entryById(const QString& id) const;
    void setRootMenuTitle(std::optional<QString> title);

signals:
    void changed();

private:
    void notify();

    QList<DetailNavEntry> entries_;
    std::optional<QString> rootMenuTitle_;
    LifeGuard life_;
};
