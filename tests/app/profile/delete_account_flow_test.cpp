// Deleting the own account from the profile: the typed address, the deletion against the embedded backend,
// the result and the sign-out.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/ui/office/screens/profile/delete_account_flow.h"
#include "tests/app/profile/profile_world.h"
#include "tests/app/shell/fake_toast_service.h"

using namespace Qt::StringLiterals;
using profile_test::ProfileWorld;

namespace {

// Runs the deletion flow with its dialogs replaced: typed is what the user enters, and results,
// toasts and signOuts record what came back. Each instance has its own backend world, so a
// deletion in one cannot affect another.
struct Flow {
    ProfileWorld world;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
    // Holds nullopt when the user cancels the dialog, which is different from an entered text.
    std::optional<QString> typed;
    std::vector<QString> results;
    int signOuts = 0;

    // Needs a current session, so call it before a run that signs the user out.
    QString email() const { return world.client->currentSession()->user.email; }

    // The coroutines are static functions taking the Flow as a pointer, because parameters are
    // copied into the coroutine frame. A capturing lambda that was itself a coroutine could lose
    // its captures when the lambda object is destroyed.
    static QCoro::Task<std::optional<QString>> ask(Flow* flow) { co_return flow->typed; }
    static QCoro::Task<void> show(Flow* flow, QString message)
    {
        flow->results.push_back(message);
        co_return;
    }
    static QCoro::Task<void> signOut(Flow* flow)
    {
        ++flow->signOuts;
        co_return;
    }

    void run()
    {
        // The local flow is the object under test and is moved into the call; the callbacks keep
        // pointing to this fixture, which outlives the run.
        DeleteAccountFlow flow;
        flow.accounts = world.accounts;
        flow.toasts = toasts;
        flow.askForEmail = [this](QWidget*) { return ask(this); };
        flow.showResult = [this](QWidget*, QString message) { return show(this, std::move(message)); };
        flow.logout = [this] { return signOut(this); };
        world.run(runDeleteAccountFlow(screen.get(), email(), std::move(flow)));
    }
    // Reads the deleted mark of the own profile instead of the session. A profile without that
    // field counts as not deleted, since the default Row() differs from true.
    bool stillSignedIn() { return world.ownProfile().value("deleted", Row()) != Row(true); }
};

} // namespace

TEST(DeleteAccountFlow, TheAddressMayDifferInCaseAndBlanksAndTheLastLoginAsksForThePractice)
{
    Flow flow;
    // Wraps the address in blanks and upper case, so the comparison has to trim and ignore case to
    // get past the check.
    flow.typed = u"  "_s + flow.email().toUpper() + u" "_s;
    flow.run();
    EXPECT_TRUE(flow.toasts->shown.empty());
    EXPECT_EQ(flow.results, std::vector<QString>{u"Dein Zugang wurde gelöscht. Da kein weiterer Benutzer mit eigenem Zugang "
                                                 "übrig ist, wurde die Löschung der Praxisdaten beim lumrik-Betrieb beantragt "
                                                 "und wird dort bestätigt."_s});
    EXPECT_EQ(flow.signOuts, 1);
    // With no other login left, the practice itself is up for deletion, and exactly one request
    // row must record that.
    EXPECT_EQ(flow.world.rowsOf(u"office_deletion_request"_s).size(), 1u);
}

TEST(DeleteAccountFlow, AColleagueWithALoginKeepsThePractice)
{
    Flow flow;
    // Creates the second login in the same practice before the run. This is the one difference in
    // setup that turns the result from a deletion request into a practice that stays.
    const std::unique_ptr<BackendClient> colleague = flow.world.backend.signInAnotherUserOfPracticeA(u"kollegin@praxis-a.de"_s);
    flow.typed = flow.email();
    flow.run();
    EXPECT_EQ(flow.results,
              std::vector<QString>{u"Dein Zugang wurde gelöscht. Die Praxis bleibt für die übrigen Benutzer bestehen."_s});
    EXPECT_EQ(flow.signOuts, 1);
    EXPECT_TRUE(flow.world.rowsOf(u"office_deletion_request"_s).empty());
}

TEST(DeleteAccountFlow, AWrongAddressACancelAndARefusalDeleteNothing)
{
    {
        // Each block builds a fresh Flow, so toasts, results and the profile start clean for each
        // kind of refusal.
        Flow flow;
        flow.typed = u"jemand@anders.de"_s;
        flow.run();
        EXPECT_EQ(flow.toasts->shown,
                  std::vector<QString>{u"error: Die eingegebene E-Mail-Adresse stimmt nicht mit deinem Konto überein."_s});
        EXPECT_TRUE(flow.stillSignedIn());
        EXPECT_TRUE(flow.results.empty());
    }
    {
        Flow flow;
        flow.typed = std::nullopt;
        flow.run();
        EXPECT_TRUE(flow.toasts->shown.empty()) << "a cancel shows nothing";
        EXPECT_TRUE(flow.stillSignedIn());
    }
    {
        Flow flow;
        // Replaces the server function with one that deletes nothing and answers 200 with just
        // "deleted". The flow must take this answer as a failure: an error toast, one log line and
        // no sign-out.
        flow.world.backend.registerServerFunction(u"delete_own_account"_s, [](FunctionContext&, const Row&) {
            return FunctionResponse{200, Row{{"deleted", true}}};
        });
        flow.typed = flow.email();
        flow.run();
        EXPECT_EQ(flow.toasts->shown,
                  std::vector<QString>{u"error: Konto konnte nicht gelöscht werden. Bitte versuche es später erneut."_s});
        EXPECT_EQ(flow.world.linesStartingWith(u"❌ Konto konnte nicht gelöscht werden: Konto konnte nicht gelöscht werden."_s).size(), 1);
        EXPECT_EQ(flow.signOuts, 0) << "the user stays signed in";
    }
    {
        // The screen went while the dialog was open: nothing happens.
        Flow flow;
        flow.typed = flow.email();
        // From here screen.get() gives null. The typed address is right, so it is the absent
        // screen that has to stop the deletion.
        flow.screen.reset();
        flow.run();
        EXPECT_TRUE(flow.toasts->shown.empty());
        EXPECT_EQ(flow.signOuts, 0);
        EXPECT_TRUE(flow.stillSignedIn());
    }
}
