#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class QWidget;
class ToastService;

struct WaitlistEntryDeletion {
    // Backend soft delete, then the local row; true when the backend took it.
    std::function<QCoro::Task<bool>(qint64)> remove;
    std::shared_ptr<ToastService> toasts;
    // Where the toast shows: the current page of the application.
    std::function<QWidget*()> context;
};

// Removes the entry an appointment was just booked from: "Warteeintrag gelöscht." on success, silent
// otherwise (the booking itself succeeded); nothing without an id.
QCoro::Task<void> deleteWaitlistEntryAfterBooking(std::optional<qint64> entryId, WaitlistEntryDeletion deletion);
