#pragma once

// What the office calendar's widgets share without passing it through constructors: the one event store
// the appointment service fills, the drag and hover state of tiles and slots, the busy and billed id sets
// of the status circles, the F4 request and the day of the bulk-status hint, plus the read-only questions
// the day heads and tiles ask the store.
//
// Decided: one object in the service locator instead of globals of a module, so that every test (and
// every new session) starts from fresh values; "now" comes from the injected clock. The store's payload
// is a shared pointer into the appointment service's joined list, so filling it copies no aggregate.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QDate>
#include <QList>
#include <QPointF>
#include <QSet>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/services/calendar/calendar_view_mode.h"
#include "app/data/services/calendar/timeline_event_store.h"
#include "platform/reactive/change_notifier.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

using AppointmentPayload = std::shared_ptr<const AppointmentWithDetails>;
using AppointmentEvent = TimelineEvent<AppointmentPayload>;
using AppointmentEventStore = TimelineEventStore<AppointmentPayload>;

// The slot under the pointer while a parallel booking is prepared.
struct ParallelHoverSlot {
    qint64 therapistId = 0;
    DateTime start;
    DateTime end;

    bool operator==(const ParallelHoverSlot&) const = default;
};

// The limits of a resize: the end of the previous and the start of the next appointment, each none when
// there is none.
struct ResizeNeighbors {
    std::optional<DateTime> previousEnd;
    std::optional<DateTime> nextStart;

    bool operator==(const ResizeNeighbors&) const = default;
};

class CalendarGlobals {
public:
    explicit CalendarGlobals(const Clock& clock = Clock::system());
    ~CalendarGlobals();
    CalendarGlobals(const CalendarGlobals&) = delete;
    CalendarGlobals& operator=(const CalendarGlobals&) = delete;

    // The layouts and their labels, in order.
    static const QList<CalendarViewOption>& viewOptions() { return ::viewOptions(); }

    AppointmentEventStore mainEventStore;
    ValueNotifier<bool> isDraggingAppointment{false};
    ValueNotifier<QPointF> appointmentDragGrabOffset{QPointF()};
    ValueNotifier<bool> parallelCreateModifierHeld{false};
    // The global x of the latest tap on a tile; none before the first.
    std::optional<double> lastAppointmentTapX;
    ValueNotifier<std::optional<ParallelHoverSlot>> parallelHoverSlot{std::nullopt};
    // Both id sets are only ever replaced, so that every change reaches the listeners.
    ValueNotifier<QSet<qint64>> statusBusyAppointmentIds{QSet<qint64>()};
    ValueNotifier<QSet<qint64>> billedPrescriptionIds{QSet<qint64>()};
    ValueNotifier<int> calendarTodayRequest{0};
    ValueNotifier<std::optional<QDate>> bulkStatusHintDay{std::nullopt};

    // Local midnight of today three months back, the day carried over (31 May gives 3 March).
    DateTime calendarPastFloor() const;

    template<class Ids>
    void markStatusBusy(const Ids& ids)
    {
        QSet<qint64> next = statusBusyAppointmentIds.value();
        for (const qint64 id : ids)
            next.insert(id);
        statusBusyAppointmentIds.setValue(std::move(next));
    }
    template<class Ids>
    void unmarkStatusBusy(const Ids& ids)
    {
        QSet<qint64> next = statusBusyAppointmentIds.value();
        for (const qint64 id : ids)
            next.remove(id);
        statusBusyAppointmentIds.setValue(std::move(next));
    }

    // The appointments of the day in the main store, unfiltered, in start order.
    std::vector<AppointmentPayload> appointmentsOnDay(const DateTime& day) const;
    // Of those: planned, not deleted, no blocker, of one of the therapists, ended before now. 0 for no
    // therapists.
    int plannedPastAppointmentsCountForDay(const DateTime& day, const QSet<qint64>& therapistIds) const;
    // Any appointment of the day planned, not deleted, no blocker and ended before now.
    bool hasPlannedAppointmentsForDay(const DateTime& day) const;
    // Over the same therapist's other appointments of that day that are not deleted (blockers count):
    // the latest end at or before the appointment's start, the earliest start at or after its end.
    // Overlapping ones count for neither.
    ResizeNeighbors resizeNeighborsFor(const AppointmentWithDetails& appointment) const;

private:
    const Clock& clock_;
};
