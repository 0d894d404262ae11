#pragma once

// The lock layer over every page. It follows the app lock's state as its view model (AppLockViewModel)
// reports it: while the device is locked it covers the application with the lock screen (or, after a
// patient questionnaire, the questionnaire lock) and shows the chosen person's PIN prompt; it animates
// locking and unlocking, and forwards every user input as activity. The view model decides; this renders.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QEasingCurve>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/office/screens/lock/app_lock_view_model.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class LockScreen;
class PasswordUnlockDialog;
class PinEntryDialog;
class QuestionnaireLockView;
class QVariantAnimation;

class AppLockOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLockMillis = 420;
    static constexpr int kUnlockMillis = 820;

    // `page` is what the lock screen shows blurred behind itself; while locked it takes no input.
    AppLockOverlay(std::shared_ptr<AppLockViewModel> viewModel, QPointer<QWidget> page,
                   const Clock& clock = Clock::system(), Scheduler& scheduler = Scheduler::system(),
                   QWidget* parent = nullptr);
    ~AppLockOverlay() override;

    AppLockViewModel& viewModel() const { return *viewModel_; }
    bool isLockScreenShown() const { return lockScreenShown_; }
    bool isAnimating() const;
    // 0 = open, 1 = fully locked.
    qreal animationValue() const { return t_; }
    // The layer's opacity and scale at the current animation value.
    qreal layerOpacity() const;
    qreal layerScale() const;
    const QHash<QString, LockAttemptInfo>& attempts() const { return viewModel_->attempts(); }
    const std::optional<PinPromptRequest>& prompt() const { return viewModel_->prompt(); }
    PinEntryDialog* promptDialog() const;
    // The prompt of a signed-in user without a PIN; null while another or none shows.
    PasswordUnlockDialog* passwordDialog() const;
    QWidget* promptLayer() const { return promptLayer_; }
    LockScreen* lockScreen() const;
    QuestionnaireLockView* questionnaireView() const;

    // Closes the PIN prompt (a press beside it does the same).
    void closePrompt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onState(const AppLockState& previous);
    void showLockScreen();
    void renderContent();
    void runAnimation(bool locking);
    void onAnimationFinished();
    void showPrompt();
    void removePrompt();
    void refreshTiles();
    void setPageBlocked(bool blocked);
    void takeBackdrop();
    const AppLockState& lockState() const { return viewModel_->state(); }

    std::shared_ptr<AppLockViewModel> viewModel_;
    QPointer<QWidget> page_;
    const Clock& clock_;
    Scheduler& scheduler_;
    bool lockScreenShown_ = false;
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
    QPointer<PasswordUnlockDialog> passwordDialog_;
};
