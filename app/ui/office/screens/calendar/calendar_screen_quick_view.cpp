// The calendar screen's overlays: the quick view panel and the cancel drop zone.
#include "app/ui/office/screens/calendar/calendar_drop_zone.h"
#include "app/ui/office/screens/calendar/calendar_quick_view_overlay.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"

void CalendarScreen::installQuickViewAndDropZone()
{
    auto* overlay = new CalendarQuickViewOverlay(this, viewHost_, viewModel_, globals_, clock_, scheduler_);
    // The zone is a drop target of the same drag the slot layer serves, asked before the days under it.
    if (drag_ && overlay->dropZone())
        overlay->dropZone()->attach(drag_.get());
}
