// The calendar screen's overlays: the quick view panel and the cancel drop zone.
#include "app/ui/office/screens/calendar/calendar_quick_view_overlay.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"

void CalendarScreen::installQuickViewAndDropZone()
{
    new CalendarQuickViewOverlay(this, viewHost_, viewModel_, globals_, clock_, scheduler_);
}
