#pragma once

// What the invoice program tests do as a user: open one list tab of the invoice screen as a tap on its
// label does, tap a list's first row, click a button by its label, and look for a toast.

#include <QString>
#include <QTest>

#include "app/ui/office/screens/invoice/invoice_screen.h"
// The screen holds a guarded pointer to its settings tab, which needs the complete type.
#include "app/ui/office/screens/invoice/views/invoice_auto_reminder_settings_tab.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "tests/app/shell/demo_practice_program.h"

namespace invoice_test {

inline bool openInvoiceTab(lumrik::test::DemoPracticeProgram& world, InvoiceScreen* screen, const QString& label)
{
    const int index = int(screen->tabLabels().indexOf(label));
    if (index < 0)
        return false;
    screen->tabs()->controller()->animateTo(index);
    world.settle();
    return screen->shownTabIndex() == index;
}

// Taps the first row of the list as a user would.
inline void tapFirstRow(lumrik::test::DemoPracticeProgram& world, TableBody* body)
{
    const QRect row = body->visualRect(body->model()->index(0, 0));
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, row.center());
    world.settle();
}

inline void tapFirstRow(lumrik::test::DemoPracticeProgram& world, CatalogueTable* table)
{
    tapFirstRow(world, table->body());
}

// Clicks the shown, enabled kit button with that label inside `root`; false when there is none.
inline bool clickLabel(lumrik::test::DemoPracticeProgram& world, QWidget* root, const QString& label)
{
    for (KitButton* button : root->findChildren<KitButton*>()) {
        if (button->text() == label && button->isVisible() && button->isEnabled()) {
            button->click();
            world.settle();
            return true;
        }
    }
    return false;
}

// A toast whose message is `message`, or starts with it.
inline bool toastShown(const lumrik::test::DemoPracticeProgram& world, const QString& message, bool prefix = false)
{
    for (ToastWidget* toast : world.root.window()->findChildren<ToastWidget*>()) {
        const QString shown = toast->content().message;
        if (prefix ? shown.startsWith(message) : shown == message)
            return true;
    }
    return false;
}

} // namespace invoice_test
