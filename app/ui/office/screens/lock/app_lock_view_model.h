#pragma once

// The decisions of the lock layer, without a window: whose PIN prompt opens, what a typed PIN does, the
// failed attempts per person with their growing wait, and what follows a therapist's unlock. The overlay
// (AppLockOverlay) renders this and forwards the user's input.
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
#include <QHash>
#include <QObject>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/ui/office/screens/lock/lock_attempt_info.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/values/row.h"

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
    // Set for the signed-in user without a PIN: the prompt asks for the account's password instead.
    std::function<QCoro::Task<PinVerificationResult>(QString)> unlockWithPassword;
    bool asksPassword() const { return bool(unlockWithPassword); }
};

// The message of a refused PIN in the lock screen's prompt.
QString lockPinErrorMessage(PinVerificationResult result, const QString& missingPinMessage);
// The PIN every person of a test practice gets, of that length (6 for administrators, else 4).
QString testPracticePin(int pinLength);
// The prompt's subtitle: the test practice's PIN of that length, else "Bitte N-stelligen PIN eingeben.".
QString lockPinSubtitle(bool isTestPractice, int pinLength);
// After a therapist's unlock: among that therapist's appointments that are neither deleted nor cancelled,
// the one starting earliest of those that start before now + 30 minutes and end after now.
std::optional<AppointmentWithDetails> appointmentAfterTherapistUnlock(const std::vector<AppointmentWithDetails>& appointments,
                                                                      qint64 therapistId, const DateTime& now);

class AppLockViewModel final : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        // None: nothing locks.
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
    };

    explicit AppLockViewModel(Dependencies dependencies, const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~AppLockViewModel() override;

    bool hasLock() const { return deps_.lock != nullptr; }
    AppLockService* lock() const { return deps_.lock.get(); }
    // The app lock's state as last reported.
    const AppLockState& state() const { return state_; }
    const QHash<QString, LockAttemptInfo>& attempts() const { return attempts_; }
    const std::optional<PinPromptRequest>& prompt() const { return prompt_; }

    // What the tiles ask: each opens that person's prompt unless the person has to wait (false then).
    bool openAuthenticatedUserPrompt();
    bool openLocalUserPrompt(const UserProfile& user);
    bool openTherapistPrompt(const Therapist& therapist);
    // What the prompt reports.
    void submitPin(const QString& pin);
    void submitLegacyPin(const QString& pin);
    // The password prompt's entry; ends when the backend has answered.
    QCoro::Task<void> submitPassword(QString password);
    // The entry now holds this many digits.
    void entryChanged(int length);
    void closePrompt();
    void logout();
    // User input anywhere in the program.
    void registerActivity();
    // After the unlock of a therapist: the first route, then that therapist's current appointment.
    void afterTherapistUnlock(std::optional<qint64> therapistId);
    // Ends when the appointment opened (or none was found).
    QCoro::Task<void> openTherapistAppointment(qint64 therapistId);

signals:
    // The app lock's state changed, from `previous`.
    void lockStateChanged(const AppLockState& previous);
    // The attempts changed: the tiles show them.
    void attemptsChanged();
    // A prompt opened (prompt() tells which).
    void promptOpened();
    void promptErrorChanged(const QString& text);
    // A password check runs (true) or has ended (false).
    void promptBusyChanged(bool busy);
    void promptClosed();

private:
    // A user's prompt (a 6-digit PIN also tries an older 4-digit one), unless the user has to wait.
    bool openUserPrompt(const QString& key, const QString& name, int length,
                        std::function<PinVerificationResult(const QString&)> unlock, const QString& missingPinMessage);
    bool openPrompt(PinPromptRequest request);
    void showPromptError(const QString& text);
    void recordFailure(const QString& key);
    void countPendingLegacyFailure();

    Dependencies deps_;
    const Clock& clock_;
    Subscription subscription_;
    AppLockState state_;
    QHash<QString, LockAttemptInfo> attempts_;
    std::optional<PinPromptRequest> prompt_;
    // A wrong older 4-digit PIN in the open entry, counted unless the entry ends in the right 6 digits.
    bool pendingLegacyFailure_ = false;
    bool checkingPassword_ = false;
    LifeGuard alive_;
};
