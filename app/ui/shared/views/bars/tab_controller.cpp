/*
 * Holds the selected tab index and signals each actual change.
 */
#include "app/ui/shared/views/bars/tab_controller.h"

#include <algorithm>

TabController::TabController(int length, int initialIndex, QObject* parent)
    : QObject(parent), length_(std::max(0, length)), index_(clampIndex(initialIndex, length_))
{
}

int TabController::clampIndex(int index, int length)
{
    return length <= 0 ? 0 : std::clamp(index, 0, length - 1);
}

void TabController::animateTo(int index)
{
    // Indexes out of range are ignored here, not clamped: with three tabs, 3 changes nothing.
    if (index < 0 || index >= length_ || index == index_)
        return;
    index_ = index;
    emit indexChanged(index_);
}
