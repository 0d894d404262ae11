#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/values/row.h"

// Anonymous usage events, one row each in the backend table `tracking_event`. Tracking never fails
// visibly: an event that cannot be stored is lost, nothing is reported or retried.
class TrackingService {
public:
    TrackingService(std::shared_ptr<BackendClient> client, QString installedVersion);

    // Once: remembers the installed version the events carry. Later calls do nothing.
    QCoro::Task<void> init();
    // Fire and forget: inserts {event, properties (an empty object when none), platform "macOS",
    // app_version, app_role "praxis"}.
    void track(const QString& event, Row properties = Row::object());
    // "appointment_created" with `count` and `source`; without one, the pending source, which it clears
    // either way.
    void trackAppointmentCreated(int count = 1, std::optional<QString> source = std::nullopt);

    // Where the next booking was started ("calendar_slot", "calendar_planner"); the next
    // "appointment_created" carries it.
    std::optional<QString> pendingAppointmentSource;

    bool isInitialised() const { return initialised_; }

private:
    std::shared_ptr<BackendClient> client_;
    QString installedVersion_;
    bool initialised_ = false;
};
