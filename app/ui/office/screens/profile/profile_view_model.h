#pragma once

// The profile tab's logic: who is in charge at the device, the own PIN, reloading all data, signing out,
// the calendar's active-prescription question and the development reset of the onboarding. A plain view
// model (busy flag, no state object); the lock state is followed live.

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/data/services/access/app_lock_service.h"
#include "app/ui/shared/main/view_model_base.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/change_notifier.h"

class OfficeService;
class PrivacyConsentService;
class UniversalEntityService;

// What the PIN prompt is asked with.
struct OwnPinPrompt {
    QString title;
    QString message;
    int length = 4;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> buttonColor;
};

class ProfileViewModel final : public ViewModelBase {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<AppLockService> appLock;
        std::shared_ptr<ToastService> toasts;
        // The "confirm_active_prescription" write.
        std::shared_ptr<UniversalEntityService> entities;
        // The e-mail of the backend session's user; none without one.
        std::function<std::optional<QString>()> sessionEmail;
        // A new PIN or none when cancelled; the application's PIN prompt when empty.
        std::function<QCoro::Task<std::optional<QString>>(QWidget* context, OwnPinPrompt prompt)> promptForNewPin;
        // The orchestrator's full reload.
        std::function<QCoro::Task<void>()> forceFullResync;
        // The application's sign-out with the default scope; logoutSupabase when empty.
        std::function<QCoro::Task<void>()> logout;
        // The onboarding reset, each skipped when absent.
        std::shared_ptr<PrivacyConsentService> privacyConsent;
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<ValueNotifier<int>> onboardingRestartRequest;
        std::shared_ptr<ValueNotifier<bool>> onboardingResetInProgress;
        std::shared_ptr<ValueNotifier<bool>> heldMailTriggeredByUser;
        // Shows every one-time hint again.
        std::function<QCoro::Task<void>()> resetOneTimeHints;
    };

    // `context` is the screen: toasts and prompts go over it, and work that ends after it went stays quiet.
    ProfileViewModel(Dependencies dependencies, QWidget* context);
    ~ProfileViewModel() override;

    const AppLockState& lockState() const { return lockState_; }

    bool asksBeforeActivePrescription() const;
    bool canChooseActivePrescriptionConfirm() const;
    bool canLogout() const;
    QString accountEmail() const;
    bool canDeleteAccount() const;
    bool canForceResync() const;
    QString activeTitle() const;
    // Development tools (style guide, onboarding reset): administrators only.
    bool showsDebugTools() const;
    // A therapist or a local user is in charge.
    bool showsChangePassword() const;

    QCoro::Task<void> setAskBeforeActivePrescription(bool value);
    QCoro::Task<void> logout();
    QCoro::Task<void> forceResync();
    QCoro::Task<void> setOwnPin();
    // Fails when a step fails (after the in-progress flag is lowered).
    QCoro::Task<void> resetOnboarding();

private:
    bool contextShown() const { return !context_.isNull(); }

    Dependencies dependencies_;
    QPointer<QWidget> context_;
    AppLockState lockState_;
    std::optional<bool> pendingActivePrescription_;
    LifeGuard alive_;
};
