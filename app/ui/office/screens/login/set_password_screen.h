#pragma once

// Choosing a new password: after a password-recovery link, or from the profile. Saving changes the
// signed-in user's password; the session listener moves on when the backend reports the changed user.

#include <memory>

#include <QCoro/QCoroTask>

#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/screens/login/auth_navigation.h"
#include "app/ui/office/screens/login/auth_page_frame.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/backend/backend_client.h"
#include "platform/time/scheduler.h"

class SetPasswordScreen final : public AuthPageFrame {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<BackendClient> backend;
        std::shared_ptr<ToastService> toasts;
        AuthNavigation navigation;
        Scheduler* scheduler = &Scheduler::system();
    };

    explicit SetPasswordScreen(Dependencies dependencies, QWidget* parent = nullptr);

    TextController& password() const { return *password_; }
    bool isBusy() const { return busy_; }

    // Checks the rules, then stores the typed password.
    QCoro::Task<void> save();
    // Back, or to the sign-in page when there is nothing to go back to.
    void cancel();

private:
    void render();

    Dependencies dependencies_;
    std::shared_ptr<TextController> password_;
    bool busy_ = false;
    QWidget* buttons_ = nullptr;
    QWidget* progress_ = nullptr;
};
