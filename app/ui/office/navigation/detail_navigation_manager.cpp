/*
 * Holds the open detail pages as a list searched by id, plus one optional title. Mutators change
 * that state first and then call notify(). That passes the changed() signal through
 * PageConstruction, so it goes out at once, or after the pages under construction are finished.
 */
#include "app/ui/office/navigation/detail_navigation_manager.h"

#include "app/ui/office/navigation/page_construction.h"

DetailNavigationManager::~DetailNavigationManager()
{
    // A lambda queued by notify() may still hold `this`; its token has to read as dead before the
    // object goes.
    life_.expire();
}

DetailNavEntry DetailNavigationManager::registerOrDedup(DetailNavEntry entry)
{
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id != entry.id)
            continue;
        // With a, b, c open, registering b again leaves a, b; registering c again changes nothing
        // and stays silent.
        if (i + 1 < entries_.size()) {
            entries_.resize(i + 1);
            notify();
        }
        return entries_[i];
    }
    entries_.append(entry);
    notify();
    return entry;
}

void DetailNavigationManager::unregister(const QString& id)
{
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id == id) {
            entries_.removeAt(i);
            notify();
            return;
        }
    }
}

std::optional<DetailNavEntry> DetailNavigationManager::entryById(const QString& id) const
{
    for (const DetailNavEntry& entry : entries_) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

void DetailNavigationManager::setRootMenuTitle(std::optional<QString> title)
{
    // nullopt and an empty title are unequal, so a switch between them is announced.
    if (title == rootMenuTitle_)
        return;
    rootMenuTitle_ = std::move(title);
    notify();
}

void DetailNavigationManager::notify()
{
    PageConstruction::runAfterConstruction([this, alive = life_.token()] {
        if (alive)
            emit changed();
    });
}
