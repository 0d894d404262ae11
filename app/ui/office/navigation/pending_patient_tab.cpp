/*
 * Keeps one optional tab in a static slot: setting overwrites a value not yet taken, and nullopt
 * clears it.
 */
#include "app/ui/office/navigation/pending_patient_tab.h"

namespace {

std::optional<int>& pendingTabSlot()
{
    static std::optional<int> slot;
    return slot;
}

} // namespace

void setPendingPatientTab(std::optional<int> tab)
{
    pendingTabSlot() = tab;
}

std::optional<int> takePendingPatientTab()
{
    std::optional<int> tab = pendingTabSlot();
    pendingTabSlot().reset();
    return tab;
}
