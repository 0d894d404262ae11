/*
 * Draws a route's name on a themed ground and, in the variant with tabs, a stack of child pages
 * below it. The base constructor installs the vertical layout that the derived one extends, so
 * that order matters. showTab() creates pages on demand and caches them by child name.
 */
#include "app/ui/office/navigation/placeholder_page.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"

PlaceholderPage::PlaceholderPage(const QString& routeName, QWidget* parent) : QWidget(parent), routeName_(routeName)
{
    setObjectName(routeName);
    QPalette background = palette();
    background.setColor(QPalette::Window, ThemeHelpers::theme().scaffoldBackground);
    setPalette(background);
    // A child widget does not paint its palette's window colour by itself; without this the parent
    // would show through.
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    auto* title = new QLabel(routeName, this);
    title->setObjectName(QStringLiteral("PlaceholderTitle"));
    ThemeHelpers::titleLarge().withColor(ThemeHelpers::onPrimary()).applyTo(*title);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

TabsPlaceholderPage::TabsPlaceholderPage(const QString& routeName, QWidget* parent) : PlaceholderPage(routeName, parent)
{
    tabs_ = new QStackedWidget(this);
    layout()->addWidget(tabs_);
    // Item 0 is the title from the base constructor, item 1 the stack, which takes the spare
    // height.
    static_cast<QVBoxLayout*>(layout())->setStretch(1, 1);
}

void TabsPlaceholderPage::showTab(const QString& childName)
{
    QWidget* page = pages_.value(childName);
    // Null for a tab not opened yet and also for one whose page was deleted, as the cache holds
    // QPointers; both get a new page.
    if (!page) {
        page = factory_ ? factory_(childName) : new PlaceholderPage(childName);
        tabs_->addWidget(page);
        pages_.insert(childName, page);
    }
    activeTab_ = childName;
    tabs_->setCurrentWidget(page);
}

QWidget* TabsPlaceholderPage::tabPage(const QString& childName) const
{
    return pages_.value(childName);
}
