// The questionnaire gate: the mode count in the real app lock, the PIN offer flag per device and the
// questionnaire PIN prompt with its toasts.

#include <gtest/gtest.h>

#include <QWidget>

#include "app/data/services/access/app_lock_service.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_gate.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/patients/questionnaire/questionnaire_lock.h"
#include "tests/app/shell/fake_toast_service.h"
#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

TEST(QuestionnaireGate, ModeIsACountThatNeverGoesBelowZero)
{
    struct Step {
        std::optional<bool> call; // none: a holder goes
        bool modeAfter;
    };
    const auto lock = std::make_shared<AppLockServiceImpl>();
    const auto gate = std::make_shared<QuestionnaireGate>(QuestionnaireGate::Dependencies{.appLock = lock});
    const Step steps[] = {{true, true}, {true, true}, {false, true}, {false, false}, {false, false}, {true, true}};
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        gate->setQuestionnaireMode(*step.call);
        EXPECT_EQ(lock->state().questionnaireActive, step.modeAfter);
    }
    gate->setQuestionnaireMode(false);
    {
        QuestionnaireModeHold page(questionnaireModeOf(gate));
        EXPECT_TRUE(lock->state().questionnaireActive) << "a page holds the mode while it exists";
        {
            QuestionnaireModeHold step(questionnaireModeOf(gate));
            EXPECT_TRUE(lock->state().questionnaireActive);
        }
        EXPECT_TRUE(lock->state().questionnaireActive) << "the page below still holds it";
    }
    EXPECT_FALSE(lock->state().questionnaireActive);

    QuestionnaireGate withoutLock({});
    withoutLock.setQuestionnaireMode(true);
    EXPECT_FALSE(withoutLock.hasQuestionnairePin());
}

TEST(QuestionnaireGate, ThePinOfferFlagIsStoredPerDevice)
{
    const auto prefs = std::make_shared<InMemoryPreferences>();
    QuestionnaireGate gate({.preferences = prefs});
    EXPECT_FALSE(gate.questionnairePinAskedOnce());
    gate.markQuestionnairePinAsked();
    EXPECT_TRUE(gate.questionnairePinAskedOnce());
    EXPECT_EQ(prefs->getBool(u"questionnaire_pin_asked"_s), std::optional<bool>(true));
}

TEST(QuestionnaireGate, PromptStoresTheNewPinAndSaysHowItWent)
{
    struct Case {
        const char* name;
        std::optional<QString> entered;
        bool storeSucceeds;
        bool contextGone;
        bool result;
        std::vector<QString> toasts;
    };
    const Case cases[] = {
        {"stored", u"2580"_s, true, false, true, {u"info: Fragebogen-PIN gespeichert."_s}},
        {"store failed", u"2580"_s, false, false, false, {u"error: Fragebogen-PIN konnte nicht gespeichert werden."_s}},
        {"cancelled", std::nullopt, true, false, false, {}},
        {"screen gone meanwhile", u"2580"_s, true, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lock = std::make_shared<QuestionnaireLock>();
        lock->pinStoreSucceeds = c.storeSucceeds;
        const auto toasts = std::make_shared<FakeToastService>();
        auto* context = new QWidget;
        QString askedTitle, askedHint;
        int askedLength = 0;
        QuestionnaireGate gate({.appLock = lock,
                                .toasts = toasts,
                                .promptNewPin = [&](QWidget*, QString title, QString hint,
                                                    int length) -> QCoro::Task<std::optional<QString>> {
                                    askedTitle = title;
                                    askedHint = hint;
                                    askedLength = length;
                                    if (c.contextGone)
                                        delete context;
                                    co_return c.entered;
                                }});
        const bool result = QCoro::waitFor(gate.promptForQuestionnairePin(context));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(askedTitle, u"Fragebogen-PIN"_s);
        EXPECT_EQ(askedHint, u"Wähle einen 4-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."_s);
        EXPECT_EQ(askedLength, 4);
        EXPECT_EQ(toasts->shown, c.toasts);
        EXPECT_EQ(lock->state().hasQuestionnairePin(), c.result);
        if (!c.contextGone)
            delete context;
    }
}
