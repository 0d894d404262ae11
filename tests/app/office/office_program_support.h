#pragma once

// What the practice-page program tests do as a user: open "Praxis" and one of its tabs. The toast lookup
// is the invoice tests' (invoice_test::toastShown).

#include <QApplication>
#include <QLabel>
#include <QString>
#include <QTabBar>
#include <QTest>

#include "app/ui/office/main/practice_navigation.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/shell/demo_practice_program.h"

namespace office_test {

// The "Praxis" tab: in the rail, or behind "Mehr" when the window is too low for every tab.
inline bool openPractice(lumrik::test::ProgramWorld& world)
{
    if (world.openTab(QStringLiteral("Praxis")))
        return true;
    if (!world.openTab(QStringLiteral("Mehr")))
        return false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* sheet = top->isVisible() ? top->findChild<MoreNavigationSheet*>() : nullptr;
        if (!sheet)
            continue;
        for (const MoreNavigationSheet::SheetRow& row : sheet->rows()) {
            if (row.label->text() == QStringLiteral("Praxis")) {
                QTest::mouseClick(row.widget, Qt::LeftButton);
                world.settle(30);
                return lumrik::test::runUntil([&] { return !world.scaffold()->body()->switcher()->isAnimating(); });
            }
        }
    }
    return false;
}

// Clicks the tab with that key in the practice screen's tab bar.
inline bool openPracticeTab(lumrik::test::ProgramWorld& world, OfficeScreen* office, const QString& key)
{
    const int index = int(office->tabKeys().indexOf(key));
    if (index < 0 || !office->tabs()->tabBar())
        return false;
    QTabBar* bar = office->tabs()->tabBar()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    world.settle(20);
    return office->currentTab() == key;
}

} // namespace office_test
