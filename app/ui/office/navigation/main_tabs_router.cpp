/*
 * Reads the router from the page's dynamic property; a null page, an unset property or another
 * type gives null.
 */
#include "app/ui/office/navigation/main_tabs_router.h"

#include <QVariant>

MainTabsRouter* MainTabsRouter::of(const QObject* page)
{
    if (!page)
        return nullptr;
    return qobject_cast<MainTabsRouter*>(page->property(kPageProperty).value<QObject*>());
}
