/*
 * Puts the app lock's questionnaire mode and the PIN questions behind one object whose parts may
 * each be absent. The constructor fills in the two prompts, so the later coroutines can call them
 * unchecked, while app lock, preferences and toasts are tested before use. Before a start,
 * ensureSomeoneHasPin asks someoneHasPin and, if nobody can unlock the device, leads through
 * offer, prompt and store. Dialogs and stores are awaited, so the widget is watched through a
 * QPointer and tested again afterwards.
 */
#include "app/ui/office/screens/patients/questionnaire/questionnaire_gate.h"

#include <QPointer>
#include <QWidget>

#include "app/data/entities/user_role.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<bool> showOwnPinOffer(QWidget* context)
{
    DialogAlert::Options options;
    options.title = u"Zuerst einen PIN anlegen"_s;
    options.message = u"Nach dem Fragebogen ist das Gerät gesperrt. Noch hat niemand in der Praxis einen PIN, mit dem "
                      "es sich wieder entsperren lässt. Lege jetzt deinen PIN an, dann startet der Fragebogen."_s;
    options.maxWidth = 400;
    options.primaryLabel = u"PIN anlegen"_s;
    options.primaryIcon = Symbol{};
    options.cancelLabel = u"Abbrechen"_s;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await asking;
    // Closing the dialog without a choice counts as declining.
    co_return answer.value_or(false);
}

} // namespace

QuestionnaireGate::QuestionnaireGate(Dependencies dependencies) : d_(std::move(dependencies))
{
    // The checks look at d_, not at the parameter, which has already been moved from.
    if (!d_.offerOwnPin)
        d_.offerOwnPin = [](QWidget* context) { return showOwnPinOffer(context); };
    if (!d_.promptNewPin) {
        d_.promptNewPin = [](QWidget* context, QString title, QString hint, int length) {
            return promptForNewPin(context, std::move(title), std::move(hint), length);
        };
    }
}

void QuestionnaireGate::setQuestionnaireMode(bool active)
{
    // The app lock counts these calls, so a page that sends true has to send false exactly once
    // when it ends.
    if (d_.appLock)
        d_.appLock->setQuestionnaireActive(active);
}

bool QuestionnaireGate::hasQuestionnairePin() const
{
    return d_.appLock && d_.appLock->state().hasQuestionnairePin();
}

bool QuestionnaireGate::questionnairePinAskedOnce() const
{
    // A key that was never written reads as false, and so does a gate without preferences, which
    // can remember nothing.
    return d_.preferences && d_.preferences->getBool(QString::fromLatin1(kPinAskedKey)).value_or(false);
}

void QuestionnaireGate::markQuestionnairePinAsked()
{
    if (d_.preferences)
        d_.preferences->setBool(QString::fromLatin1(kPinAskedKey), true);
}

QCoro::Task<bool> QuestionnaireGate::promptForQuestionnairePin(QWidget* context)
{
    QPointer<QWidget> shown(context);
    QCoro::Task<std::optional<QString>> asking = d_.promptNewPin(
        context, u"Fragebogen-PIN"_s,
        u"Wähle einen 4-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."_s, kPinLength);
    const std::optional<QString> pin = co_await asking;
    // Cancelled, left empty, widget gone or no app lock: nothing is stored in any of these cases.
    if (!pin || pin->isEmpty() || !shown || !d_.appLock)
        co_return false;
    QCoro::Task<bool> storing = d_.appLock->setQuestionnairePin(*pin);
    const bool stored = co_await storing;
    if (shown && d_.toasts) {
        if (stored)
            d_.toasts->logInfo(shown.data(), u"Fragebogen-PIN gespeichert."_s);
        else
            d_.toasts->logError(shown.data(), u"Fragebogen-PIN konnte nicht gespeichert werden."_s);
    }
    // The result does not depend on the widget: if it closed during the store, only the toast is
    // left out.
    co_return stored;
}

bool QuestionnaireGate::someoneHasPin() const
{
    // Without an app lock nothing will lock the device, so no PIN is needed to get back in.
    if (!d_.appLock)
        return true;
    // One copy of the state serves all the checks below, so they judge the same moment.
    const AppLockState state = d_.appLock->state();
    if (state.authenticatedUserHasPin())
        return true;
    for (const UserProfile& user : state.localUsers) {
        if (hasPin(user.unlockPinHash, user.unlockPinSalt))
            return true;
    }
    // A PIN of an inactive therapist does not count. If that is the only PIN in the practice, the
    // result is false and ensureSomeoneHasPin makes its offer.
    for (const Therapist& therapist : state.therapists) {
        if (therapist.active && hasPin(therapist.unlockPinHash, therapist.unlockPinSalt))
            return true;
    }
    return false;
}

// The order of the first test matters: someoneHasPin returns true without an app lock, so
// d_.appLock is dereferenced only when it exists, here and further down.
QCoro::Task<bool> QuestionnaireGate::ensureSomeoneHasPin(QWidget* context)
{
    // A test practice's people get their known PINs from the backend; no own PIN can be set there.
    if (someoneHasPin() || d_.appLock->state().isTestPractice)
        co_return true;
    QPointer<QWidget> shown(context);
    QCoro::Task<bool> offering = d_.offerOwnPin(context);
    const bool accepted = co_await offering;
    if (!accepted || !shown)
        co_return false;
    // Admins get a 6-digit PIN, other roles 4 digits. The same number goes into the hint and the
    // prompt, so the text and the accepted length agree.
    const int length = d_.appLock->state().effectiveRole() == UserRole::admin ? 6 : 4;
    QCoro::Task<std::optional<QString>> asking = d_.promptNewPin(
        context, u"Eigener PIN"_s,
        u"Wähle einen %1-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."_s.arg(length),
        length);
    const std::optional<QString> pin = co_await asking;
    if (!pin || pin->isEmpty() || !shown)
        co_return false;
    QCoro::Task<bool> storing = d_.appLock->setOwnPin(*pin);
    const bool stored = co_await storing;
    if (shown && d_.toasts) {
        if (stored)
            d_.toasts->logInfo(shown.data(), u"PIN gespeichert."_s);
        else
            d_.toasts->logError(shown.data(), u"PIN konnte nicht gespeichert werden. Der Fragebogen startet erst, "
                                              "wenn jemand in der Praxis einen PIN hat."_s);
    }
    // Unlike the questionnaire PIN, a stored PIN is not enough: if the widget has gone, there is
    // no page left to start from, so the answer is false.
    co_return stored && shown;
}

QuestionnaireModeHold::SetMode questionnaireModeOf(std::shared_ptr<QuestionnaireGate> gate)
{
    // An empty function stands for "no mode to switch"; whoever calls it directly must test it
    // first.
    if (!gate)
        return {};
    // The callback shares ownership of the gate, which therefore lives at least as long as the
    // callback does.
    return [gate = std::move(gate)](bool active) { gate->setQuestionnaireMode(active); };
}
