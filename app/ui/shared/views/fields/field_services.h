#pragma once

#include "platform/launch/url_launcher.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class ToastService;

// The outside collaborators of the kit's fields: waits and "now", toasts, opening addresses. The defaults
// are the production ones; tests pass fakes. Each must outlive the widgets given it.
struct FieldServices {
    Scheduler* scheduler = &Scheduler::system();
    const Clock* clock = &Clock::system();
    // The application's toasts (over the field's window) when none.
    ToastService* toasts = nullptr;
    UrlLauncher* urls = &UrlLauncher::system();

    ToastService& toastService() const;
};
