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

// The real AppLockServiceImpl is used because the count sits behind the lock, not in the gate.
// Starting at 0, the six steps give 1, 2, 1, 0, 0, 1. The fifth would reach -1 and is held at 0;
// without that floor the sixth would only get back to 0 and the mode would read as off.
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
    // One lock runs through the whole table, so each expectation depends on the steps before it
    // and the rows can't be reordered.
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        gate->setQuestionnaireMode(*step.call);
        EXPECT_EQ(lock->state().questionnaireActive, step.modeAfter);
    }
    // The last step leaves the count at 1; this brings it back to 0, or the check after the holds
    // would still find the mode on.
    gate->setQuestionnaireMode(false);
    {
        // A hold takes the mode when constructed and gives it back when destroyed, so the nested
        // braces fix the moments: count 1 here, 2 inside, 1 after the inner brace, 0 after the
        // outer.
        QuestionnaireModeHold page(questionnaireModeOf(gate));
        EXPECT_TRUE(lock->state().questionnaireActive) << "a page holds the mode while it exists";
        {
            QuestionnaireModeHold step(questionnaireModeOf(gate));
            EXPECT_TRUE(lock->state().questionnaireActive);
        }
        EXPECT_TRUE(lock->state().questionnaireActive) << "the page below still holds it";
    }
    EXPECT_FALSE(lock->state().questionnaireActive);

    // Without an app lock, setting the mode must do nothing and the PIN query must answer false
    // instead of reaching through a null pointer.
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
    // Reads the stored key directly, past the gate. The name is persistent data: under another
    // key, a device that was already asked would count as never asked.
    EXPECT_EQ(prefs->getBool(u"questionnaire_pin_asked"_s), std::optional<bool>(true));
}

// Runs the prompt to its end for each outcome. The result is true only when a PIN was entered, the
// screen still exists and the store succeeded; a cancelled prompt and a vanished screen both end
// without a toast.
TEST(QuestionnaireGate, PromptStoresTheNewPinAndSaysHowItWent)
{
    struct Case {
        const char* name;
        std::optional<QString> entered;
        bool storeSucceeds;
        // The context widget is destroyed while the prompt is open.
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
        // On the heap, not the stack, because one case deletes it from inside the prompt. In the
        // other cases the test still owns it and deletes it at the end of the loop body.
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
                                    // Deleting before co_return means the gate resumes with an
                                    // entered PIN but a dead context, and it has to notice that
                                    // before it stores or shows anything.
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
        // Checks the lock itself, not just the returned value: in the vanished-screen case the
        // store would have succeeded, so a false here shows it was not called with effect.
        EXPECT_EQ(lock->state().hasQuestionnairePin(), c.result);
        if (!c.contextGone)
            delete context;
    }
}

// Nobody can be locked out: while nobody has a PIN, the questionnaire starts only after the person at the
// device set their own (an administrator's has 6 digits).
TEST(QuestionnaireGate, TheQuestionnaireStartsOnlyWhenSomeoneCanUnlock)
{
    struct Case {
        const char* name;
        bool userHasPin;
        bool testPractice;
        bool acceptOffer;
        bool storeSucceeds;
        // Whether the user is expected to see the offer. It stays false where a PIN already exists
        // or the practice is a test practice, even though acceptOffer is true in those rows.
        bool offered;
        bool result;
        std::vector<QString> toasts;
    };
    // The rows follow the order of decisions: a usable PIN ends it at once, a declined offer ends
    // it silently, and an accepted offer succeeds or fails with the store.
    const Case cases[] = {
        {"someone has a PIN", true, false, true, true, false, true, {}},
        {"a test practice's known PINs", false, true, true, true, false, true, {}},
        {"offer declined", false, false, false, true, true, false, {}},
        {"own PIN set", false, false, true, true, true, true, {u"info: PIN gespeichert."_s}},
        {"own PIN not stored", false, false, true, false, true, false,
         {u"error: PIN konnte nicht gespeichert werden. Der Fragebogen startet erst, wenn jemand in der Praxis einen "
          "PIN hat."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lock = std::make_shared<QuestionnaireLock>();
        lock->setSignedInUser(c.userHasPin);
        lock->setTestPractice(c.testPractice);
        lock->pinStoreSucceeds = c.storeSucceeds;
        const auto toasts = std::make_shared<FakeToastService>();
        QWidget context;
        bool offered = false;
        int askedLength = 0;
        QuestionnaireGate gate({.appLock = lock,
                                .toasts = toasts,
                                .promptNewPin = [&](QWidget*, QString, QString, int length) -> QCoro::Task<std::optional<QString>> {
                                    askedLength = length;
                                    co_return u"284915"_s;
                                },
                                .offerOwnPin = [&](QWidget*) -> QCoro::Task<bool> {
                                    offered = true;
                                    co_return c.acceptOffer;
                                }});
        EXPECT_EQ(QCoro::waitFor(gate.ensureSomeoneHasPin(&context)), c.result);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(toasts->shown, c.toasts);
        // The length is checked only where the PIN prompt was reached; after a declined offer
        // askedLength keeps its initial 0. The 6 can't come from the fake's
        // pinLengthForUserProfile, which returns 4 for every profile.
        if (c.offered && c.acceptOffer) {
            EXPECT_EQ(askedLength, 6);
            EXPECT_EQ(lock->storedOwnPin.has_value(), c.storeSucceeds);
        }
    }
    EXPECT_TRUE(QuestionnaireGate({}).someoneHasPin()) << "no app lock, nothing to unlock";
}
