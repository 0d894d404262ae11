// The personal-data page and the end page of the questionnaire: titles and actions, the anamnesis step
// run once even when the save has to be repeated, a cancelled anamnesis handed back unchanged, and the
// end page's "Gerät entsperren".

#include <gtest/gtest.h>

#include "app/data/services/patients/salutation_service.h"
#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_complete_screen.h"
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "tests/app/patients/questionnaire/questionnaire_lock.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Runs the real screen and view model against the embedded backend, with navigation, toasts and
// the lock replaced by recorders. The order of the members matters: local is taken from sync and
// gate from lock, and the window is destroyed before the services its screen uses. Several
// callbacks capture this, so the object has to stay where it was built.
struct MasterDataWorld {
    sync_test::SyncWorld sync;
    PatientSignatureDao& local = sync.locator.get<PatientSignatureDao>();
    std::shared_ptr<QuestionnaireLock> lock = std::make_shared<QuestionnaireLock>();
    std::shared_ptr<QuestionnaireGate> gate =
        std::make_shared<QuestionnaireGate>(QuestionnaireGate::Dependencies{.appLock = lock});
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::vector<PageRouteInfo> pushed;
    // What the faked push hands back: a value stands for a finished anamnesis, nullopt for a
    // cancelled one. It is read at press time, so a test may change it after construction.
    std::optional<QVariant> anamnesisResult = QVariant(true);
    int closes = 0;
    // Empty both before any close and after a close without a result, so a test for a cancel has
    // to look at closes as well.
    std::optional<QVariant> closedWith;
    PatientWithDetails patient;
    KitWindow window{1000, 900};
    PatientQuestionnaireScreen* screen = nullptr;

    explicit MasterDataWorld(int pagesAfter)
    {
        patient.patient = Patient::fromJson(sync.seed(u"patient"_s, Row{{"office_id", sync.officeA},
                                                                        {"first_name", "Erika"},
                                                                        {"last_name", "Muster"},
                                                                        {"insurance_type", "law"}})
                                                .front());
        PatientQuestionnaireViewModel::Dependencies vmDependencies{
            .toasts = toasts,
            .officeId = [office = sync.officeA]() -> QCoro::Task<qint64> { co_return office; },
            .writeProposal = [this](PatientSignature row) -> QCoro::Task<void> {
                // The time is copied out first, because the next line moves the row away.
                const DateTime at = row.signedAt;
                std::vector<PatientSignature> rows{std::move(row)};
                QCoro::Task<std::vector<PatientSignature>> writing =
                    writePatientSignatures(sync.entities, local, std::move(rows), SignatureRowKind::proposal, at);
                co_await writing;
            },
            .addReferral = [](PatientReferral) -> QCoro::Task<void> { co_return; },
            .clock = &sync.clock,
            .scheduler = &sync.scheduler,
        };
        auto vm = std::make_shared<PatientQuestionnaireViewModel>(std::move(vmDependencies), patient);
        PatientQuestionnaireScreen::Dependencies d{.gate = gate, .toasts = toasts};
        // Records the route and answers at once, so the whole anamnesis step finishes within a
        // single press().
        d.navigation.push = [this](QWidget*, PageRouteInfo route) -> QCoro::Task<std::optional<QVariant>> {
            pushed.push_back(route);
            co_return anamnesisResult;
        };
        d.navigation.close = [this](QWidget*, std::optional<QVariant> result, std::optional<PageRouteInfo>) {
            ++closes;
            closedWith = result;
        };
        d.confirmCancel = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
        screen = window.add(new PatientQuestionnaireScreen(
            std::move(vm), std::move(d),
            {.patientWithDetails = std::make_shared<const PatientWithDetails>(patient), .pageOffset = 1, .pagesAfter = pagesAfter}));
        window.show();
    }

    // Drives the primary action to its end, including the push, the save and the close, so the
    // expectations that follow see the final state.
    void press() { sync.run(screen->onPrimary()); }
    // Counts the rows stored in the backend, not those in the local table.
    std::size_t proposals() { return sync.run(sync.service.from(u"patient_signature"_s).select().list()).size(); }
};

} // namespace

TEST(PatientQuestionnaireScreen, TitleAndActionFollowThePagesStillToCome)
{
    struct Case {
        int pagesAfter;
        QString title;
        QString action;
    };
    // The page number is pageOffset + 1 and the total adds pagesAfter to that. With the fixture's
    // offset of 1, one page to come gives 2/3 and none gives 2/2.
    const Case cases[] = {{1, u"2/3  Erika Muster"_s, u"Weiter"_s}, {0, u"2/2  Erika Muster"_s, u"Fertig"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pagesAfter);
        MasterDataWorld world(c.pagesAfter);
        EXPECT_EQ(world.screen->title(), c.title);
        EXPECT_EQ(world.screen->frame()->title(), c.title);
        EXPECT_EQ(world.screen->primaryLabel(), c.action);
        // Showing the page is enough to switch questionnaire mode on; no action is needed first.
        EXPECT_TRUE(world.lock->state().questionnaireActive);
    }
}

TEST(PatientQuestionnaireScreen, AFailedSaveStaysAndTheRetryDoesNotRepeatTheAnamnesis)
{
    MasterDataWorld world(1);
    // The edit is needed, since an unchanged form sends no proposal and the failure set up next
    // would have no request to hit.
    world.screen->viewModel().field(PatientField::email).setText(u"erika@example.org"_s);
    // Fails a single request to this one table, so the first press fails at the save and the
    // second goes through.
    world.sync.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"patient_signature"_s});
    world.press();
    ASSERT_EQ(world.pushed.size(), 1u);
    EXPECT_EQ(world.pushed.front().name, QString(PatientAnamneseRoute::kName));
    const auto* args = world.pushed.front().argsAs<PatientAnamneseRouteArgs>();
    ASSERT_NE(args, nullptr);
    // The anamnesis is one page further on: the offset goes from 1 to 2 and the pages still to
    // come from 1 to 0.
    EXPECT_EQ(args->pageOffset, 2);
    EXPECT_EQ(args->pagesAfter, 0);
    // Compares the whole list, so a second toast of any kind would fail here too.
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Speichern fehlgeschlagen. Bitte erneut versuchen."_s});
    EXPECT_EQ(world.closes, 0) << "the page stays for a retry";

    world.press();
    EXPECT_EQ(world.pushed.size(), 1u) << "the anamnesis is not repeated";
    // One row after two presses: the failed attempt left nothing behind and the retry wrote once.
    EXPECT_EQ(world.proposals(), 1u);
    EXPECT_EQ(world.closes, 1);
    ASSERT_TRUE(world.closedWith);
    EXPECT_TRUE(world.closedWith->toBool());
}

TEST(PatientQuestionnaireScreen, ACancelledAnamnesisIsHandedBackAndNothingIsSaved)
{
    MasterDataWorld world(1);
    world.screen->viewModel().field(PatientField::email).setText(u"erika@example.org"_s);
    world.anamnesisResult = std::nullopt;
    world.press();
    // The count proves that the page did close, which the empty result below could not show by
    // itself.
    EXPECT_EQ(world.closes, 1);
    EXPECT_FALSE(world.closedWith.has_value());
    // The email was edited, so zero rows means the save was skipped and not that there was nothing
    // to save.
    EXPECT_EQ(world.proposals(), 0u);
}

TEST(PatientQuestionnaireScreen, FertigSavesDirectlyAndCancelLocks)
{
    MasterDataWorld world(0);
    world.press();
    EXPECT_TRUE(world.pushed.empty());
    EXPECT_EQ(world.proposals(), 0u) << "nothing changed";
    // Having nothing to save still counts as success, so the page closes with true.
    ASSERT_TRUE(world.closedWith);
    EXPECT_TRUE(world.closedWith->toBool());

    // A fresh world, so that the lock calls and closes of the cancel are counted from zero.
    MasterDataWorld cancelling(0);
    cancelling.sync.run(cancelling.screen->showCancelDialog());
    EXPECT_EQ(cancelling.lock->lockCalls, 1);
    EXPECT_EQ(cancelling.closes, 1);
    EXPECT_FALSE(cancelling.closedWith.has_value());
}

TEST(PatientQuestionnaireComplete, UnlockLocksWhileTheModeHoldsThenCloses)
{
    const auto lock = std::make_shared<QuestionnaireLock>();
    const auto gate = std::make_shared<QuestionnaireGate>(QuestionnaireGate::Dependencies{.appLock = lock});
    // Sampled inside the close callback, because the order of locking and closing can't be told
    // from the state afterwards.
    bool modeAtLock = false;
    int closes = 0;
    QuestionnaireNavigation navigation;
    navigation.close = [&](QWidget*, std::optional<QVariant>, std::optional<PageRouteInfo>) {
        // True only if the device was already locked and the mode still active when the close
        // arrived. Closing before locking would leave it false.
        modeAtLock = lock->state().questionnaireActive && lock->state().locked;
        ++closes;
    };
    KitWindow window;
    auto* screen = window.add(new PatientQuestionnaireCompleteScreen({.gate = gate, .navigation = navigation}));
    window.show();
    EXPECT_TRUE(lock->state().questionnaireActive);
    EXPECT_FALSE(lock->state().locked) << "the device stays open until the button";
    lumrik::test::clickAt(screen->unlockButton());
    EXPECT_EQ(lock->lockCalls, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(modeAtLock) << "locked while questionnaire mode still held";
    // The mode ends with the screen's destruction, not with the button, so there is no gap between
    // unlocking the page and the device being locked.
    delete screen;
    EXPECT_FALSE(lock->state().questionnaireActive);
}
