#pragma once

// The e-mail that tells a patient about a newly planned series. It lives longer than the planner page that
// asks for it, so its answer (and its toast) may come after that page has closed.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QString>

class BackendClient;
class QWidget;
class ToastService;

// The start of the warning when the mail did not go out; its reason follows.
extern const QString kNewAppointmentsNotMailed;

class NewAppointmentsMail {
public:
    virtual ~NewAppointmentsMail() = default;
    // Starts the request and returns at once.
    virtual void send(qint64 patientId) = 0;
};

class NewAppointmentsMailService final : public NewAppointmentsMail {
public:
    // `root` is where the toasts show (the application's window; none: the toast service's default).
    NewAppointmentsMailService(std::shared_ptr<BackendClient> client, std::shared_ptr<ToastService> toasts,
                               std::function<QWidget*()> root = {});

    void send(qint64 patientId) override;
    // Whether the mail went out ("ok" true, nothing skipped); a mail that did not go out is shown with its
    // reason (kNewAppointmentsNotMailed, then no mail server, the server's refusal, no usable address …),
    // never thrown. Nothing new to announce says nothing.
    QCoro::Task<bool> sendNow(qint64 patientId);

private:
    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<ToastService> toasts_;
    std::function<QWidget*()> root_;
};
