#pragma once

// The small gate around the patient questionnaire: it holds the app lock in questionnaire mode while a
// page of the flow exists, tells whether the practice has a questionnaire PIN, remembers per device that
// the PIN was offered once, and sets the PIN up (the practice settings use the same prompt). Without an
// app lock (a test, a program part without access control) the mode and the PIN are simply absent.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/ui/office/screens/shared/questionnaire_mode_hold.h"

class AppLockService;
class Preferences;
class QWidget;
class ToastService;

class QuestionnaireGate {
public:
    static constexpr const char* kPinAskedKey = "questionnaire_pin_asked";
    static constexpr int kPinLength = 4;

    // Asks for a new PIN twice (title, hint, length); none when cancelled.
    using NewPinPrompt =
        std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QString hint, int length)>;
    // Asks whether to set up the own PIN now; true to go on.
    using OwnPinOffer = std::function<QCoro::Task<bool>(QWidget* context)>;

    struct Dependencies {
        // None: no app lock, so no questionnaire mode and no PIN.
        std::shared_ptr<AppLockService> appLock;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<ToastService> toasts;
        // promptForNewPin when none.
        NewPinPrompt promptNewPin;
        // A dialog when none.
        OwnPinOffer offerOwnPin;
    };

    explicit QuestionnaireGate(Dependencies dependencies);

    // A page of the flow starts (true) or ends (false); the app lock counts them.
    void setQuestionnaireMode(bool active);
    bool hasQuestionnairePin() const;
    bool questionnairePinAskedOnce() const;
    void markQuestionnairePinAsked();
    // True when a new PIN was stored; the toast says how the store went while `context` is still shown.
    QCoro::Task<bool> promptForQuestionnairePin(QWidget* context);
    // Someone of the practice (the signed-in user, a local user, an active therapist) has a PIN to open the
    // device with once the questionnaire has locked it; true without an app lock.
    bool someoneHasPin() const;
    // Before a questionnaire starts: while nobody has a PIN, offers the person at the device to set their
    // own first. True when the questionnaire may start.
    QCoro::Task<bool> ensureSomeoneHasPin(QWidget* context);

    // The app lock, for the flow's pages that lock the device; null without one.
    AppLockService* appLock() const { return d_.appLock.get(); }

private:
    Dependencies d_;
};

// What a flow page's QuestionnaireModeHold switches: the gate's questionnaire mode (nothing without a gate).
QuestionnaireModeHold::SetMode questionnaireModeOf(std::shared_ptr<QuestionnaireGate> gate);
