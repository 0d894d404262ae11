/*
 * Keeps two widgets floating above the calendar screen in step with the view model. render()
 * decides whether the quick view panel exists and hands it current values, and place() works out
 * the geometry of panel and drop zone and lifts both to the front. A change of the view model
 * leads to render(), while a resize, show or layout request of either host leads through the event
 * filter to place() alone.
 */
#include "app/ui/office/screens/calendar/calendar_quick_view_overlay.h"

#include <cmath>

#include <QEvent>
#include <QWidget>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/screens/calendar/appointment_quick_view_panel.h"
#include "app/ui/office/screens/calendar/calendar_drop_zone.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/calendar/calendar_view_model.h"
#include "platform/async/detach.h"

namespace calendar_quick_view {

// `anchorX` is in screen coordinates, like `screenWidth`. With an area 1000 wide in a screen 1250
// wide the limit is 1250 - 500 = 750: an anchor at 800 puts the 400 wide panel at x 4, while 700
// or no anchor gives x 596.
QRect panelRect(const QSize& area, int screenWidth, std::optional<double> anchorX)
{
    constexpr int kInset = 4;
    const int width = int(std::round(area.width() * 0.4));
    const bool left = anchorX && *anchorX > screenWidth - area.width() / 2.0;
    const int x = left ? kInset : area.width() - width - kInset;
    return {x, 0, width, std::max(0, area.height() - kInset)};
}

} // namespace calendar_quick_view

CalendarQuickViewOverlay::CalendarQuickViewOverlay(QWidget* screen, QWidget* calendarArea,
                                                   std::shared_ptr<CalendarViewModel> viewModel, CalendarGlobals& globals,
                                                   const Clock& clock, Scheduler& scheduler)
    : QObject(screen), screen_(screen), calendarArea_(calendarArea), viewModel_(std::move(viewModel)), clock_(clock)
{
    CalendarViewModel* vm = viewModel_.get();
    dropZone_ = new CalendarCancelDropZone([vm](const AppointmentWithDetails& details) { vm->cancelAppointment(details); },
                                           globals, scheduler, screen);
    screen->installEventFilter(this);
    calendarArea->installEventFilter(this);
    connect(vm, &ViewModelBase::changed, this, &CalendarQuickViewOverlay::render);
    render();
    // render() places things only when it has a panel to show, so the drop zone gets its first
    // geometry here.
    place();
}

bool CalendarQuickViewOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == screen_ || watched == calendarArea_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
        place();
    return QObject::eventFilter(watched, event);
}

void CalendarQuickViewOverlay::render()
{
    if (!calendarArea_)
        return;
    CalendarViewModel* vm = viewModel_.get();
    const auto* screen = qobject_cast<CalendarScreen*>(screen_.data());
    // A host that is no CalendarScreen counts as wide.
    const bool wide = !screen || !screen->isNarrowLayout();
    if (!vm->quickViewAppointment() || !vm->quickViewPrescription() || !wide) {
        // Deferred deletion lets a panel callback that is still running return first. Clearing the
        // pointer at once makes the next render() build a new panel.
        if (panel_)
            panel_->deleteLater();
        panel_ = nullptr;
        return;
    }
    AppointmentQuickViewPanel::Values values{.quickView = *vm->quickViewAppointment(),
                                             .prescription = *vm->quickViewPrescription(),
                                             .therapists = vm->quickViewTherapists(),
                                             .printing = vm->quickViewPrinting(),
                                             .viewer = IndicatorViewer{vm->activeTherapistId()}};
    if (panel_) {
        panel_->setValues(std::move(values));
        // The new values may come with another anchor, which can move the panel to the other side.
        place();
        return;
    }
    panel_ = new AppointmentQuickViewPanel(
        std::move(values),
        {.open = [vm](const AppointmentWithDetails& details) { vm->openAppointment(details); },
         .status =
             [vm](const AppointmentWithDetails& details) {
                 detach(vm->changeAppointmentStatus(details, std::nullopt, vm->quickViewPrescription()));
             },
         .close = [vm] { vm->closeQuickView(); },
         .print = [vm] { detach(vm->printQuickViewAppointments()); },
         .releaseMail =
             [vm](const AppointmentWithDetails& details) {
                 vm->closeActiveQuickView();
                 vm->openHeldAppointmentMail(details);
             }},
        clock_, calendarArea_);
    place();
    panel_->show();
}

void CalendarQuickViewOverlay::place()
{
    if (screen_ && dropZone_) {
        dropZone_->setGeometry(0, screen_->height() - dropZone_->height(), screen_->width(), dropZone_->height());
        dropZone_->raise();
    }
    if (panel_ && calendarArea_ && screen_) {
        std::optional<double> anchor = viewModel_->quickViewAnchorX();
        // The anchor arrives in global coordinates: 1900 with the screen's left edge at 1000
        // becomes 900, which panelRect can compare with the screen's width.
        if (anchor)
            anchor = *anchor - screen_->mapToGlobal(QPoint(0, 0)).x();
        panel_->setGeometry(calendar_quick_view::panelRect(calendarArea_->size(), screen_->width(), anchor));
        panel_->raise();
    }
}
