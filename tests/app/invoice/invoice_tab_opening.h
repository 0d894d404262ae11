#pragma once

// Opening one list tab of the invoice screen in a running program, as a tap on its label does.

#include <QString>

#include "app/ui/office/screens/invoice/invoice_screen.h"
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

} // namespace invoice_test
