#include "app/ui/office/screens/patients/questionnaire/questionnaire_gate.h"

#include <QPointer>
#include <QWidget>

#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;

QuestionnaireGate::QuestionnaireGate(Dependencies dependencies) : d_(std::move(dependencies))
{
    if (!d_.promptNewPin) {
        d_.promptNewPin = [](QWidget* context, QString title, QString hint, int length) {
            return promptForNewPin(context, std::move(title), std::move(hint), length);
        };
    }
}

void QuestionnaireGate::setQuestionnaireMode(bool active)
{
    if (d_.appLock)
        d_.appLock->setQuestionnaireActive(active);
}

bool QuestionnaireGate::hasQuestionnairePin() const
{
    return d_.appLock && d_.appLock->state().hasQuestionnairePin();
}

bool QuestionnaireGate::questionnairePinAskedOnce() const
{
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
    co_return stored;
}

QuestionnaireModeHold::SetMode questionnaireModeOf(std::shared_ptr<QuestionnaireGate> gate)
{
    if (!gate)
        return {};
    return [gate = std::move(gate)](bool active) { gate->setQuestionnaireMode(active); };
}
