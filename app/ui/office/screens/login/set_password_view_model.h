#pragma once

// Choosing a new password: the typed text checked against the password rules, then stored as the signed-in
// user's password; a toast tells the outcome.

#include <memory>

#include <QCoro/QCoroTask>

#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/backend/backend_client.h"

struct SetPasswordState {
    // The password is being stored.
    bool saving = false;
    bool operator==(const SetPasswordState&) const = default;
};

class SetPasswordViewModel final : public StateViewModel<SetPasswordState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<BackendClient> backend;
        std::shared_ptr<ToastService> toasts;
    };

    explicit SetPasswordViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~SetPasswordViewModel() override;

    TextController& password() const { return *password_; }
    const std::shared_ptr<TextController>& passwordInput() const { return password_; }

    // Checks the rules, then stores the typed password; a second call while one runs does nothing.
    QCoro::Task<void> save();

private:
    Dependencies dependencies_;
    std::shared_ptr<TextController> password_;
};
