#pragma once

// The profile tab's logic: who is in charge at the device, the own PIN, reloading all data, signing out,
// the calendar's active-prescription question and the development reset of the onboarding. The state is
// the app lock's, followed live, and the switch value written but not yet confirmed.

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/access/app_lock_service.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/change_notifier.h"

class OfficeService;
class QWidget;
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

struct ProfileState {
    AppLockState lock;
    // The switch's value while its write runs.
    std::optional<bool> pendingActivePrescription;
    // Bumped with every lock state, so that a new lock state is a new state.
    qint64 revision = 0;

    bool operator==(const ProfileState& other) const
    {
        return revision == other.revision && pendingActivePrescription == other.pendingActivePrescription;
    }
};

class ProfileViewModel final : public StateViewModel<ProfileState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<AppLockService> appLock;
        std::shared_ptr<ToastService> toasts;
        // The "confirm_active_prescription" write.
        std::shared_ptr<UniversalEntityService> entities;
        // The e-mail of the backend session's user; none without one.
        std::function<std::optional<QString>()> sessionEmail;
        // The PIN prompt over `context`: a new PIN, or none when cancelled (the factory gives the kit's).
        std::function<QCoro::Task<std::optional<QString>>(QWidget* context, OwnPinPrompt prompt)> promptForNewPin;
        // The orchestrator's full reload.
        std::function<QCoro::Task<void>()> forceFullResync;
        // The application's sign-out with the default scope (the factory gives it).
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

    // Toasts and prompts go over the dialog parent the screen hands over; work that ends after it went
    // stays quiet.
    explicit ProfileViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~ProfileViewModel() override;

    const AppLockState& lockState() const { return state().lock; }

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
    Dependencies dependencies_;
};
