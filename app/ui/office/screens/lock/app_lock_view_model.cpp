/*
 * Each prompt is a request that carries the person's key, its texts and a callback asking the app
 * lock, so the submit methods treat users and therapists alike. A submit checks the cooldown of
 * that key, runs the callback, then clears the person's failures and closes the prompt, or records
 * a wrong entry and shows an error. A wrong 4-digit try in a longer prompt is first held in a flag
 * until the entry's outcome is known. The app lock's stream replaces the state and closes the
 * prompt once unlocked. Coroutines check a life token after waiting, before they touch members.
 */
#include "app/ui/office/screens/lock/app_lock_view_model.h"

#include "app/data/entities/user_role.h"
#include "app/ui/office/screens/shared/lock_colors.h"
#include "app/utils/auth_rate_limit.h"
#include "platform/async/detach.h"

using namespace std::chrono_literals;

namespace {

QString cooldownRefusal(std::chrono::microseconds remaining)
{
    return QStringLiteral("Zu viele Fehlversuche. Bitte warte ") + remainingCooldownLabel(remaining) + u'.';
}

// The result also decides whether openUserPrompt offers the older 4-digit try: 6 turns it on, 4
// leaves it off.
int pinLengthOf(const UserProfile& user)
{
    return userRoleFromValue(user.role) == UserRole::admin ? 6 : 4;
}

} // namespace

QString lockPinErrorMessage(PinVerificationResult result, const QString& missingPinMessage)
{
    switch (result) {
    case PinVerificationResult::missingPin:
        return missingPinMessage;
    case PinVerificationResult::invalidPin:
        return QStringLiteral("PIN ist nicht korrekt.");
    case PinVerificationResult::unavailable:
        return QStringLiteral("PIN konnte nicht geprüft werden.");
    case PinVerificationResult::forbidden:
        return QStringLiteral("Dafür fehlt die Berechtigung.");
    case PinVerificationResult::success:
        break;
    }
    // Success ends here with an empty text.
    return {};
}

QString testPracticePin(int pinLength)
{
    return pinLength == 6 ? QStringLiteral("294716") : QStringLiteral("0862");
}

QString lockPinSubtitle(bool isTestPractice, int pinLength)
{
    if (isTestPractice)
        return QStringLiteral("Testpraxis — PIN: ") + testPracticePin(pinLength);
    return QStringLiteral("Bitte %1-stelligen PIN eingeben.").arg(pinLength);
}

// Both limits are strict. At 10:00 the window ends at 10:30: an appointment from 9:30 to 10:10 and
// one from 10:20 to 11:00 both qualify, and the one from 9:30 wins. One starting at 10:30 or
// ending at 10:00 is left out.
std::optional<AppointmentWithDetails> appointmentAfterTherapistUnlock(const std::vector<AppointmentWithDetails>& appointments,
                                                                      qint64 therapistId, const DateTime& now)
{
    const DateTime soon = now.add(30min);
    std::optional<AppointmentWithDetails> best;
    for (const AppointmentWithDetails& row : appointments) {
        const Appointment& a = row.appointment;
        if (a.therapistId != therapistId || a.deleted || a.wasCanceled())
            continue;
        if (!a.start.isBefore(soon) || !a.end.isAfter(now))
            continue;
        // Of two appointments with the same start, the earlier one in the list stays.
        if (!best || a.start.isBefore(best->appointment.start))
            best = row;
    }
    return best;
}

AppLockViewModel::AppLockViewModel(Dependencies dependencies, const Clock& clock, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), clock_(clock)
{
    if (!deps_.lock)
        return;
    // Taken before listening, so state() is right even if the stream has reported nothing yet.
    state_ = deps_.lock->state();
    subscription_ = deps_.lock->observeState().listen(
        [this](const AppLockState& next) {
            // The new state is stored before any signal goes out, so a receiver reads the new one
            // through state() and gets the old one as the argument.
            const AppLockState previous = std::exchange(state_, next);
            // The prompt goes first; when lockStateChanged reports an unlocked state, prompt() is
            // already empty.
            if (!next.locked)
                closePrompt();
            emit lockStateChanged(previous);
        },
        [](std::exception_ptr) {});
}

AppLockViewModel::~AppLockViewModel()
{
    // Expiring the token makes a coroutine that resumes later stop before it reaches a destroyed
    // member.
    alive_.expire();
    subscription_.cancel();
}

bool AppLockViewModel::openAuthenticatedUserPrompt()
{
    const std::optional<UserProfile>& user = state_.authenticatedUser;
    if (!user)
        return false;
    if (!state_.authenticatedUserHasPin()) {
        // Without a PIN the account's password opens the device; nobody is locked out.
        if (attempts_.value(kAuthenticatedUserEntityKey).isInCooldown(clock_))
            return false;
        // This request has no PIN callback, only the password one, which is what makes
        // asksPassword() true. The lambda shares ownership of the lock, so a running check does
        // not depend on this object for it.
        return openPrompt({.entityKey = kAuthenticatedUserEntityKey,
                           .title = QStringLiteral("Passwort von ") + user->email,
                           .subtitle = QStringLiteral("Für dich ist noch kein PIN vergeben.\n"
                                                      "Entsperre mit dem Passwort deines Kontos\n"
                                                      "und lege danach im Profil einen PIN an."),
                           .missingPinMessage = QStringLiteral("Für diesen Benutzer wurde noch kein PIN generiert. Bitte "
                                                               "zuerst im Profil einen PIN anlegen."),
                           .unlockWithPassword = [lock = deps_.lock](QString password) {
                               return lock->unlockAuthenticatedUserWithPassword(std::move(password));
                           }});
    }
    return openUserPrompt(kAuthenticatedUserEntityKey, user->email, pinLengthOf(*user),
                          [lock = deps_.lock](const QString& pin) { return lock->unlockAuthenticatedUserWithPin(pin); },
                          QStringLiteral("Für diesen Benutzer wurde noch kein PIN generiert. Bitte zuerst im Profil "
                                         "einen PIN anlegen."));
}

bool AppLockViewModel::openLocalUserPrompt(const UserProfile& user)
{
    // The user is captured by value, because the prompt can outlast the caller's reference.
    return openUserPrompt(userProfileEntityKey(user.id), user.formattedName(), pinLengthOf(user),
                          [lock = deps_.lock, user](const QString& pin) { return lock->unlockLocalUserWithPin(user, pin); },
                          QStringLiteral("Für diesen Benutzer wurde noch kein PIN generiert. Bitte im Praxis-Bereich "
                                         "einen PIN vergeben."));
}

bool AppLockViewModel::openUserPrompt(const QString& key, const QString& name, int length,
                                      std::function<PinVerificationResult(const QString&)> unlock,
                                      const QString& missingPinMessage)
{
    // value() yields an empty record for an unknown key without inserting it, so a person with no
    // failures passes.
    if (attempts_.value(key).isInCooldown(clock_))
        return false;
    return openPrompt({.entityKey = key,
                       .title = QStringLiteral("PIN von ") + name,
                       .subtitle = lockPinSubtitle(state_.isTestPractice, length),
                       .unlock = std::move(unlock),
                       .missingPinMessage = missingPinMessage,
                       .pinLength = length,
                       .legacyPinLength = length > 4 ? std::optional<int>(4) : std::nullopt});
}

bool AppLockViewModel::openTherapistPrompt(const Therapist& therapist)
{
    const QString key = therapistEntityKey(therapist.id);
    if (attempts_.value(key).isInCooldown(clock_))
        return false;
    return openPrompt({.entityKey = key,
                       .title = QStringLiteral("PIN von ") + therapist.formattedName(),
                       .subtitle = lockPinSubtitle(state_.isTestPractice, 4),
                       .unlock = [lock = deps_.lock, therapist](const QString& pin) {
                           return lock->unlockTherapistWithPin(therapist, pin);
                       },
                       .missingPinMessage = QStringLiteral("Für diesen Therapeuten wurde noch kein PIN generiert."),
                       .backgroundColor = lockTherapistDarkColor(therapist.color),
                       .buttonColor = lockTherapistColor(therapist.color),
                       .pinLength = 4});
}

bool AppLockViewModel::openPrompt(PinPromptRequest request)
{
    if (!deps_.lock)
        return false;
    // Closing first charges a held 4-digit failure to the person whose prompt is still open. Once
    // prompt_ is replaced, it would land on the new person.
    closePrompt();
    prompt_ = std::move(request);
    pendingLegacyFailure_ = false;
    emit promptOpened();
    return true;
}

void AppLockViewModel::closePrompt()
{
    // Must come before the reset, since the key to charge is read from prompt_.
    if (pendingLegacyFailure_)
        countPendingLegacyFailure();
    if (!prompt_)
        return;
    // Reset before the signal: receivers find no prompt, and a nested closePrompt() returns early
    // without a second promptClosed.
    prompt_.reset();
    emit promptClosed();
}

// With a wrong 1234 held, typing a fifth digit changes nothing, while deleting down to three
// digits counts the failure.
void AppLockViewModel::entryChanged(int length)
{
    // An erased entry whose older 4-digit try failed counts now.
    if (pendingLegacyFailure_ && prompt_ && prompt_->legacyPinLength && length < *prompt_->legacyPinLength)
        countPendingLegacyFailure();
}

void AppLockViewModel::submitPin(const QString& pin)
{
    if (!prompt_)
        return;
    // A copy, because the unlock callback may change the app lock's state, whose listener closes
    // the prompt and would destroy the request in use.
    const PinPromptRequest request = *prompt_;
    const LockAttemptInfo before = attempts_.value(request.entityKey);
    if (before.isInCooldown(clock_)) {
        showPromptError(cooldownRefusal(before.remaining(clock_)));
        return;
    }
    // This entry is decided now, its older 4-digit try included.
    const bool legacyFailed = std::exchange(pendingLegacyFailure_, false);
    // The held failure is already taken out of the flag, so a prompt closing during this call
    // cannot count it as well.
    const PinVerificationResult result = request.unlock ? request.unlock(pin) : PinVerificationResult::unavailable;
    if (result == PinVerificationResult::success) {
        if (deps_.track)
            deps_.track(QStringLiteral("unlocked"), Row{{"role", unlockedRoleForEntityKey(request.entityKey).toStdString()}});
        attempts_.remove(request.entityKey);
        emit attemptsChanged();
        closePrompt();
        return;
    }
    // A wrong 4-digit try and its wrong 6-digit completion add one failure together. A held
    // failure also counts when the full PIN could not be checked.
    if (result == PinVerificationResult::invalidPin || legacyFailed)
        recordFailure(request.entityKey);
    // The prompt may have closed or changed during the call; the error belongs only to the person
    // who was asked.
    if (prompt_ && prompt_->entityKey == request.entityKey)
        showPromptError(lockPinErrorMessage(result, request.missingPinMessage));
}

QCoro::Task<void> AppLockViewModel::submitPassword(QString password)
{
    // One password check runs at a time; a second submit meanwhile is dropped.
    if (!prompt_ || !prompt_->asksPassword() || checkingPassword_)
        co_return;
    const PinPromptRequest request = *prompt_;
    const LockAttemptInfo before = attempts_.value(request.entityKey);
    if (before.isInCooldown(clock_)) {
        showPromptError(cooldownRefusal(before.remaining(clock_)));
        co_return;
    }
    if (password.isEmpty()) {
        showPromptError(QStringLiteral("Bitte das Passwort eingeben."));
        co_return;
    }
    // Taken before the wait, while this object surely exists.
    const LifeGuard::Token alive = alive_.token();
    checkingPassword_ = true;
    emit promptBusyChanged(true);
    // The request is a local copy, so the callback lives through the wait even if the prompt
    // closes.
    QCoro::Task<PinVerificationResult> checking = request.unlockWithPassword(std::move(password));
    const PinVerificationResult result = co_await checking;
    // From here on members may be gone, so nothing may be touched before this test.
    if (!alive)
        co_return;
    checkingPassword_ = false;
    emit promptBusyChanged(false);
    if (result == PinVerificationResult::success) {
        if (deps_.track)
            deps_.track(QStringLiteral("unlocked"), Row{{"role", unlockedRoleForEntityKey(request.entityKey).toStdString()}});
        attempts_.remove(request.entityKey);
        emit attemptsChanged();
        closePrompt();
        co_return;
    }
    // Only a wrong password counts. A check that could not be made costs the person no attempt.
    if (result == PinVerificationResult::invalidPin)
        recordFailure(request.entityKey);
    // The failure above is charged even if the prompt was closed during the check, but the message
    // appears only if the same person's prompt is open.
    if (prompt_ && prompt_->entityKey == request.entityKey)
        showPromptError(result == PinVerificationResult::invalidPin
                            ? QStringLiteral("Passwort ist nicht korrekt.")
                            : QStringLiteral("Passwort konnte nicht geprüft werden. Bitte später erneut versuchen."));
}

void AppLockViewModel::submitLegacyPin(const QString& pin)
{
    if (!prompt_ || !prompt_->legacyPinLength)
        return;
    const PinPromptRequest request = *prompt_;
    const LockAttemptInfo before = attempts_.value(request.entityKey);
    if (before.isInCooldown(clock_)) {
        showPromptError(cooldownRefusal(before.remaining(clock_)));
        return;
    }
    const PinVerificationResult result = request.unlock ? request.unlock(pin) : PinVerificationResult::unavailable;
    if (result == PinVerificationResult::success) {
        // Cleared before closePrompt(), which would otherwise record a failure for someone who has
        // just unlocked.
        pendingLegacyFailure_ = false;
        attempts_.remove(request.entityKey);
        emit attemptsChanged();
        closePrompt();
        return;
    }
    // Silent: the person may be typing a 6-digit PIN.
    if (result == PinVerificationResult::invalidPin && prompt_ && prompt_->entityKey == request.entityKey)
        pendingLegacyFailure_ = true;
}

void AppLockViewModel::showPromptError(const QString& text)
{
    if (!prompt_)
        return;
    // Kept in the request as well as signalled, so prompt() also tells the current error.
    prompt_->errorText = text;
    emit promptErrorChanged(text);
}

void AppLockViewModel::countPendingLegacyFailure()
{
    // Cleared before recording, so a receiver of attemptsChanged that closes the prompt cannot
    // count the same try twice.
    pendingLegacyFailure_ = false;
    if (prompt_)
        recordFailure(prompt_->entityKey);
}

void AppLockViewModel::recordFailure(const QString& key)
{
    // The wait starts at the moment of the failure. A third failure in a row gives 40 s from now.
    attempts_[key] = attempts_.value(key).afterFailure(DateTime::now(clock_));
    emit attemptsChanged();
}

void AppLockViewModel::logout()
{
    if (deps_.logout)
        deps_.logout();
}

void AppLockViewModel::registerActivity()
{
    if (deps_.lock)
        deps_.lock->registerActivity();
}

// The pop comes before the fetch starts, so the appointment opens over the first route. Without an
// id only the pop happens.
void AppLockViewModel::afterTherapistUnlock(std::optional<qint64> therapistId)
{
    if (deps_.popToFirstRoute)
        deps_.popToFirstRoute();
    if (therapistId)
        detach(openTherapistAppointment(*therapistId));
}

QCoro::Task<void> AppLockViewModel::openTherapistAppointment(qint64 therapistId)
{
    if (!deps_.appointments)
        co_return;
    const LifeGuard::Token alive = alive_.token();
    // A copy in the coroutine's frame, so the callable outlives this object if it is destroyed
    // during the wait.
    const auto fetch = deps_.appointments;
    std::vector<AppointmentWithDetails> appointments;
    try {
        appointments = co_await fetch();
    } catch (...) {
        // A failed fetch opens nothing and is not reported; the person stays where the unlock led.
        co_return;
    }
    if (!alive)
        co_return;
    // The time is read after the wait, so the 30-minute window fits the moment of opening.
    const std::optional<AppointmentWithDetails> found =
        appointmentAfterTherapistUnlock(appointments, therapistId, DateTime::now(clock_));
    if (found && deps_.openAppointment)
        deps_.openAppointment(*found);
}
