#pragma once

// Deleting the own account: the confirmation with the typed e-mail address, the deletion, the result and
// the sign-out.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;
class ToastService;
class UserProfileService;

struct DeleteAccountFlow {
    std::shared_ptr<UserProfileService> accounts;
    std::shared_ptr<ToastService> toasts;
    // The application's sign-out with the default scope.
    std::function<QCoro::Task<void>()> logout;
    // The confirmation dialog: the typed text when confirmed, none otherwise; the application's when empty.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> askForEmail;
    // The result dialog with its message; the application's when empty.
    std::function<QCoro::Task<void>(QWidget* context, QString message)> showResult;
};

// Stops quietly whenever `context` has gone after a step.
QCoro::Task<void> runDeleteAccountFlow(QWidget* context, QString accountEmail, DeleteAccountFlow flow);
