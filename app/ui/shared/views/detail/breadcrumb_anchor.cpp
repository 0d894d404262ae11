/*
 * Lays out its child and enters one fixed crumb into the trail. Registration waits for the event
 * loop, when the widget has its place and its router can be looked up; the destructor takes the
 * entry back if registered_ is set.
 */
#include "app/ui/shared/views/detail/breadcrumb_anchor.h"

#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/views/detail/detail_screen.h"

BreadcrumbAnchor::BreadcrumbAnchor(QWidget* child, DetailNavigationManager* navigation, QWidget* parent)
    : QWidget(parent)
{
    navigation_ = navigation;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    QTimer::singleShot(0, this, [this] { registerEntry(); });
}

BreadcrumbAnchor::~BreadcrumbAnchor()
{
    if (registered_ && navigation_)
        navigation_->unregister(QString::fromLatin1(kId));
}

void BreadcrumbAnchor::registerEntry()
{
    AppRouter* router = AppRouter::of(this);
    if (!router)
        router = AppRouter::root();
    if (!navigation_ && router)
        navigation_ = router->detailNavigation();
    if (!navigation_)
        return;
    // The present stack size is the depth to return to: registered at 1 page and clicked at 4, the
    // crumb pops three.
    const int depth = router ? int(router->stack().size()) : 0;
    const QString id = QString::fromLatin1(kId);
    // Read before registering, as it decides who removes the entry later.
    const bool known = navigation_->entryById(id).has_value();
    navigation_->registerOrDedup({id, QString::fromUtf8(kLabel),
                                  [router = QPointer<AppRouter>(router), depth] { DetailScreen::popToDepth(router, depth); }});
    registered_ = !known;
}
