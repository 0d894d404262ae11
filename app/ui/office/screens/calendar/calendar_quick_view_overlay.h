#pragma once

// What lies over the calendar screen's layout: the quick view panel over the calendar area in the wide
// layout (40 % of its width, on the side away from where it was opened), and the cancel drop zone pinned
// to the screen's bottom edge across its width. Both follow the view model and the sizes of their hosts.

#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRect>

class AppointmentQuickViewPanel;
class CalendarCancelDropZone;
class CalendarGlobals;
class CalendarViewModel;
class Clock;
class Scheduler;
class QWidget;

namespace calendar_quick_view {

// The panel's place in a calendar area of `area` size: full height less 4, 40 % wide, 4 from the edge.
// Left when the quick view was opened right of `screenWidth` less half the area's width, else right.
QRect panelRect(const QSize& area, int screenWidth, std::optional<double> anchorX);

} // namespace calendar_quick_view

class CalendarQuickViewOverlay final : public QObject {
    Q_OBJECT
public:
    // `screen` hosts the drop zone, `calendarArea` the panel; both own what is placed on them.
    CalendarQuickViewOverlay(QWidget* screen, QWidget* calendarArea, std::shared_ptr<CalendarViewModel> viewModel,
                             CalendarGlobals& globals, const Clock& clock, Scheduler& scheduler);

    AppointmentQuickViewPanel* panel() const { return panel_; }
    CalendarCancelDropZone* dropZone() const { return dropZone_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void place();

    QPointer<QWidget> screen_;
    QPointer<QWidget> calendarArea_;
    std::shared_ptr<CalendarViewModel> viewModel_;
    const Clock& clock_;
    QPointer<AppointmentQuickViewPanel> panel_;
    QPointer<CalendarCancelDropZone> dropZone_;
};
