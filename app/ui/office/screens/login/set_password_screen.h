#pragma once

// Choosing a new password: after a password-recovery link, or from the profile. Saving changes the
// signed-in user's password; the session listener moves on when the backend reports the changed user.

#include <memory>

#include <QCoro/QCoroTask>

#include "app/ui/office/screens/login/auth_navigation.h"
#include "app/ui/office/screens/login/auth_page_frame.h"
#include "app/ui/office/screens/login/set_password_view_model.h"
#include "platform/time/scheduler.h"

class SetPasswordScreen final : public AuthPageFrame {
    Q_OBJECT
public:
    struct Dependencies {
        AuthNavigation navigation;
        Scheduler* scheduler = &Scheduler::system();
    };

    SetPasswordScreen(std::shared_ptr<SetPasswordViewModel> viewModel, Dependencies dependencies,
                      QWidget* parent = nullptr);
    ~SetPasswordScreen() override;

    SetPasswordViewModel& viewModel() const { return *viewModel_; }
    TextController& password() const { return viewModel_->password(); }
    bool isBusy() const { return viewModel_->state().saving; }

    // Checks the rules, then stores the typed password.
    QCoro::Task<void> save() { return viewModel_->save(); }
    // Back, or to the sign-in page when there is nothing to go back to.
    void cancel();

private:
    void render();

    std::shared_ptr<SetPasswordViewModel> viewModel_;
    Dependencies dependencies_;
    QWidget* buttons_ = nullptr;
    QWidget* progress_ = nullptr;
};
