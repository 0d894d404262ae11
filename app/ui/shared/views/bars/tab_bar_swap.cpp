/*
 * Exchanges one tabbed frame for another in a layout and updates the caller's pointer.
 */
#include "app/ui/shared/views/bars/tab_bar_swap.h"

#include <QVBoxLayout>

#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"

void swapTabBarLayout(QVBoxLayout* frame, TabBarBlurredLayout*& current, TabBarBlurredLayout* next,
                      const QList<QWidget*>& pages)
{
    for (QWidget* page : pages)
        page->setContentsMargins(0, next->strip().overlap, 0, 0);
    if (current) {
        // replaceWidget returns the old layout item, which the caller must delete; the widget
        // itself is deleted separately.
        delete frame->replaceWidget(current, next);
        current->deleteLater();
    } else {
        frame->addWidget(next);
    }
    current = next;
}
