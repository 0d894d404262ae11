#pragma once

// The lock layer over every page. It follows the app lock's state: while the device is locked it covers the
// application with the lock screen (or, after a patient questionnaire, the questionnaire lock), asks the
// chosen person for their PIN and counts failed attempts per person with a growing wait; it animates
// locking and unlocking, and reports every user input as activity to the app lock.
//
// Decided: a person who has to wait cannot try PINs in a prompt that is still open either; the prompt
// refuses with "Zu viele Fehlversuche. Bitte warte noch … ." without asking the app lock. An older 4-digit
// PIN is still tried in a 6-digit prompt, and a wrong one counts as a failed attempt, unless the same entry
// is completed to the right 6-digit PIN: it is counted when the entry is erased or the prompt closed, and a
// wrong 6-digit completion counts the entry once.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QColor>
#include <QEasingCurve>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/ui/office/screens/lock/lock_attempt_info.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/row.h"

class LockScreen;
class PinEntryDialog;
class QuestionnaireLockView;
class QVariantAnimation;
class ServiceLocator;

// The PIN prompt asked for one person.
struct PinPromptRequest {
    QString entityKey;
    QString title;
    QString subtitle;
    std::optional<QString> errorText;
    std::function<PinVerificationResult(const QString&)> unlock;
    QString missingPinMessage;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> buttonColor;
    int pinLength = 4;
    // 4 in a longer prompt: an older 4-digit PIN is tried as soon as 4 digits are typed.
    std::optional<int> legacyPinLength;
};

// The message of a refused PIN in the lock screen's prompt.
QString lockPinErrorMessage(PinVerificationResult result, const QString& missingPinMessage);
// The prompt's subtitle: the test practice's PIN of that length, else "Bitte N-stelligen PIN eingeben.".
QString lockPinSubtitle(bool isTestPractice, int pinLength);
// After a therapist's unlock: among that therapist's appointments that are neither deleted nor cancelled,
// the one starting earliest of those that start before now + 30 minutes and end after now.
std::optional<AppointmentWithDetails> appointmentAfterTherapistUnlock(const std::vector<AppointmentWithDetails>& appointments,
                                                                      qint64 therapistId, const DateTime& now);

class AppLockOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLockMillis = 420;
    static constexpr int kUnlockMillis = 820;

    struct Dependencies {
        // None: the layer never shows.
        std::shared_ptr<AppLockService> lock;
        // A usage event; none: not recorded.
        std::function<void(const QString& event, Row properties)> track;
        // The first value of the live list of the practice's appointments; none: no appointment opens.
        std::function<QCoro::Task<std::vector<AppointmentWithDetails>>()> appointments;
        // The root navigator back to its first route, and an appointment opened over it.
        std::function<void()> popToFirstRoute;
        std::function<void(const AppointmentWithDetails&)> openAppointment;
        // "Stattdessen ausloggen".
        std::function<void()> logout;
        // What the lock screen shows blurred behind itself; while locked it takes no input.
        QPointer<QWidget> page;
    };

    explicit AppLockOverlay(Dependencies dependencies, const Clock& clock = Clock::system(),
                            Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~AppLockOverlay() override;

    // Over the registered app lock, usage tracking, appointment lists and root router; `page` as above.
    static Dependencies dependenciesFrom(ServiceLocator& locator, QWidget* page);

    bool isLockScreenShown() const { return lockScreenShown_; }
    bool isAnimating() const;
    // 0 = open, 1 = fully locked.
    qreal animationValue() const { return t_; }
    // The layer's opacity and scale at the current animation value.
    qreal layerOpacity() const;
    qreal layerScale() const;
    const QHash<QString, LockAttemptInfo>& attempts() const { return attempts_; }
    const std::optional<PinPromptRequest>& prompt() const { return prompt_; }
    PinEntryDialog* promptDialog() const;
    QWidget* promptLayer() const { return promptLayer_; }
    LockScreen* lockScreen() const;
    QuestionnaireLockView* questionnaireView() const;

    // What the tiles call.
    void openAuthenticatedUserPrompt();
    void openLocalUserPrompt(const UserProfile& user);
    void openTherapistPrompt(const Therapist& therapist);
    // What the prompt calls.
    void submitPin(const QString& pin);
    void submitLegacyPin(const QString& pin);
    void closePrompt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onState(const AppLockState& next);
    void showLockScreen();
    void renderContent();
    void runAnimation(bool locking);
    void onAnimationFinished();
    void openPrompt(PinPromptRequest request);
    void showPromptError(const QString& text);
    void recordFailure(const QString& key);
    void countPendingLegacyFailure();
    void refreshTiles();
    void setPageBlocked(bool blocked);
    void takeBackdrop();
    static QCoro::Task<void> openTherapistAppointment(QPointer<AppLockOverlay> self, qint64 therapistId);

    Dependencies deps_;
    const Clock& clock_;
    Scheduler& scheduler_;
    Subscription subscription_;
    AppLockState state_;
    bool lockScreenShown_ = false;
    QHash<QString, LockAttemptInfo> attempts_;
    std::optional<PinPromptRequest> prompt_;
    // A wrong older 4-digit PIN in the open entry, counted unless the entry ends in the right 6 digits.
    bool pendingLegacyFailure_ = false;
    QVariantAnimation* animation_ = nullptr;
    qreal t_ = 0;
    bool unlocking_ = false;
    QEasingCurve lockCurve_;
    QEasingCurve unlockEase_;
    QEasingCurve unlockFade_;
    // The content drawn while the animation runs.
    QPixmap frame_;
    QImage backdrop_;
    QPointer<QWidget> content_;
    bool contentIsQuestionnaire_ = false;
    QWidget* promptLayer_ = nullptr;
    QPointer<PinEntryDialog> dialog_;
    LifeGuard alive_;
};
