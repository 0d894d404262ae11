#pragma once

// One appointment inside a timeline day column, painted (never a widget): the tile adapts its content to
// the room it gets (stacked initials, initials, short name, full name with room and time, or the blocker's
// label), carries the corner badge of its hints, the status circle and the home-visit marker. Its texts are
// laid out through cached static texts, so a week of tiles paints without re-shaping every frame.

#include <optional>

#include <QRectF>
#include <QSet>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/ui/shared/views/calendar/appointment_indicators.h"
#include "app/ui/shared/views/event/appointment_tile_rules.h"
#include "platform/time/clock.h"

class QPainter;

struct EventAppointmentLook {
    const Clock* clock = nullptr; // the system clock when none
    IndicatorViewer viewer;
    QSet<qint64> billedPrescriptionIds;
    QSet<qint64> statusBusyAppointmentIds;
    bool hasStatusTap = false;
    bool selected = false;
    bool narrowScreen = false;
    bool dragged = false; // drawn at 0.3 while its drag runs
    bool statusHovered = false;
};

class EventAppointment {
public:
    // The decorated box inside the slot the column gives the tile.
    static QRectF tileRect(const QRectF& slot, bool narrowScreen);
    // Where the status circle sits, when the tile shows one.
    static std::optional<QRectF> statusCircleRect(const QRectF& slot, const AppointmentWithDetails& details,
                                                  const EventAppointmentLook& look);
    static std::optional<QRectF> badgeRect(const QRectF& slot, const AppointmentWithDetails& details,
                                           const EventAppointmentLook& look);

    static void paint(QPainter& painter, const QRectF& slot, const AppointmentWithDetails& details,
                      const EventAppointmentLook& look);
    // Painted tiles are kept as images and blitted while nothing that shows changes; off paints each
    // tile afresh (for comparing the two).
    static void setCachesTiles(bool on);
    // The tile's tooltip: the name on tiles smaller than `l`, then the badge's hints; empty when neither.
    static QString toolTip(const QRectF& slot, const AppointmentWithDetails& details, const EventAppointmentLook& look);
    // The number in the corner badge, or nothing when the tile has none.
    static std::optional<int> badgeCount(const AppointmentWithDetails& details, const EventAppointmentLook& look);
    // The box over a tile while its edge is dragged: the new range and duration on the darker colour.
    static void paintResizeOverlay(QPainter& painter, const QRectF& slot, const AppointmentWithDetails& details,
                                   const DateTime& start, const DateTime& end, bool narrowScreen);
    // The same box for any tile: `box` filled with `fill` at its radius.
    static void paintResizeBox(QPainter& painter, const QRectF& box, double radius, QColor fill, const DateTime& start,
                               const DateTime& end);
    // The resize overlay's text: "09:00 – 09:45\n45 Min.".
    static QString resizeOverlayText(const DateTime& start, const DateTime& end);
};
