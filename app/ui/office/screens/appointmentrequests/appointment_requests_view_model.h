#pragma once

// Appointments patients booked online wait in the status "requested" until the office confirms them
// ("planned") or declines them ("canceledByOffice"). A request whose start has passed can only be declined.

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/appointment_with_details.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

struct AppointmentRequestsState {
    std::vector<AppointmentWithDetails> requests;
    // Bumped with every list from the stream (the aggregates have no value equality).
    qint64 revision = 0;

    bool operator==(const AppointmentRequestsState& other) const { return revision == other.revision; }
};

class AppointmentRequestsViewModel final : public StateViewModel<AppointmentRequestsState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<AppointmentWithDetails>> appointments;
        std::function<QCoro::Task<bool>(Appointment)> update;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
    };

    explicit AppointmentRequestsViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~AppointmentRequestsViewModel() override;

    const std::set<qint64>& processingIds() const { return processingIds_; }
    bool isProcessing(const AppointmentWithDetails& request) const;
    bool isExpired(const AppointmentWithDetails& request) const;
    QCoro::Task<void> confirm(AppointmentWithDetails request);
    QCoro::Task<void> decline(AppointmentWithDetails request);

private:
    // Runs the write once per id at a time; the flag shows while it runs.
    QCoro::Task<std::optional<bool>> guarded(std::optional<qint64> id, Appointment written);

    Dependencies dependencies_;
    std::set<qint64> processingIds_;
};
