// The full-screen layers over the application: their order, the data-import screen over the embedded
// backend, and the onboarding layer's decisions.

#include <memory>

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/data/services/sync/import_mode_service_impl.h"
#include "app/ui/office/main/import_mode_overlay.h"
#include "app/ui/office/main/onboarding_overlay.h"
#include "app/ui/office/main/overlay_stack.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/reactive/subjects.h"
#include "tests/app/sync/sync_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;

namespace {

// Counts the clicks that reach it.
class ClickLayer final : public QWidget {
public:
    // The tests compare these counters before and after a layer changes place, so a click that
    // lands on the wrong layer shows up as a wrong number.
    int clicks = 0;

protected:
    // QWidget's own handler would ignore the press and let it travel on to the parent. Leaving out
    // the base call keeps the event accepted, so one click is counted by one layer.
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// The import service on fake time, over a backend that the tests can age and break. The backend is
// declared first because the service's initializer takes its user client, clock and scheduler; it
// is also destroyed last.
struct ImportWorld {
    sync_test::SyncBackend backend;
    std::shared_ptr<ImportModeServiceImpl> service = std::make_shared<ImportModeServiceImpl>(
        sync_test::unowned<BackendClient>(backend.user()), backend.clock(), backend.scheduler());

    // Writes the start mark into the row of office A through the service client. The tests call
    // check() afterwards so that the import service reads the new value.
    void importStartedAgo(std::chrono::seconds ago)
    {
        // The age is taken from the backend's fake clock, not from the wall clock, so 9 minutes
        // stay 9 minutes however slowly the test runs. The mark is written as UTC text in ISO
        // form.
        const Row value = DateTime::now(backend.clock()).subtract(ago).toUtc().toIso8601String().toStdString();
        sync_test::runOnFakeTime(backend.scheduler(), backend.service()
                                                          .from(u"office"_s)
                                                          .update(Row{{"import_running_since", value}})
                                                          .eq(u"id"_s, backend.officeA())
                                                          .execute());
    }
    // Runs one read of the office row to its end and returns the service's answer, so the overlay
    // can be examined directly afterwards.
    bool check() { return sync_test::runOnFakeTime(backend.scheduler(), service->check(backend.officeA())); }
};

// A click where the user would click: on the deepest widget at `pos`.
void clickAt(QWidget* root, QPoint pos)
{
    // childAt() looks at visible children and returns null where none lies under the point; the
    // root itself is then the target.
    QWidget* target = root->childAt(pos);
    if (!target)
        target = root;
    // QTest delivers the click to the widget it is given, whatever covers it, which is why the
    // target is looked up first. The position must be in the target's own coordinates: for a child
    // at (100, 50), the root point (400, 300) becomes (300, 250).
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(root, pos));
}

// Searches the whole subtree for a label with exactly this text; a part of a longer text does not
// match.
bool showsText(QWidget* root, const QString& text)
{
    // isVisibleTo(root) checks the label and its parents below the root. A label inside a hidden
    // layer therefore does not count, although findChildren() returns it.
    for (const BaseText* label : root->findChildren<BaseText*>()) {
        if (label->text() == text && label->isVisibleTo(root))
            return true;
    }
    return false;
}

// Answers the privacy question from a field, without a backend: the base class gets a null client,
// and needsOnboarding() is overridden so that it does not use it. `asked` shows how often the
// overlay put the question.
class AnsweringPrivacy final : public PrivacyConsentService {
public:
    AnsweringPrivacy() : PrivacyConsentService(nullptr) {}
    bool due = false;
    int asked = 0;
    QCoro::Task<bool> needsOnboarding() override
    {
        ++asked;
        co_return due;
    }
};

// The pointer is a parameter because a coroutine copies its parameters into its frame. The
// captures of a lambda coroutine would live only as long as the lambda object.
QCoro::Task<bool> countMark(int* marks)
{
    ++*marks;
    co_return true;
}

// A resumed demo seeding: it completes (its marker goes) or stops again.
QCoro::Task<void> finishRun(int* runs, bool* interrupted, bool completes)
{
    // Counted before the outcome is decided, so a run that stops again is counted too.
    ++*runs;
    if (completes)
        *interrupted = false;
    co_return;
}

// The overlay's dependencies as plain fields. A test fills them, calls make() and then drives the
// overlay through the same subjects, notifiers and flags. The world must outlive the overlay,
// because the callbacks made there capture `this`.
struct OnboardingWorld {
    sync_test::SyncBackend backend;
    // Unseeded: each test decides what the live lists hold first.
    BehaviorSubject<std::optional<Office>> office;
    BehaviorSubject<std::vector<TherapistWithDetails>> therapists;
    // Starts as false, the state before the first load; a test sets it to true to let the set-up
    // decision go ahead.
    std::shared_ptr<ValueNotifier<bool>> baseLoad = std::make_shared<ValueNotifier<bool>>(false);
    std::shared_ptr<OnboardingFlags> flags = std::make_shared<OnboardingFlags>();
    std::shared_ptr<AnsweringPrivacy> privacy = std::make_shared<AnsweringPrivacy>();
    int marks = 0;
    // One entry for each onboarding screen the overlay has built, so last() holds the arguments
    // and the onDone callback of the newest one.
    QList<OnboardingScreenArgs> pages;
    // Both demo callbacks are empty unless a test sets them. make() copies them, so they must be
    // assigned before it is called.
    std::function<bool(qint64)> demoSeedingInterrupted;
    std::function<QCoro::Task<void>()> resumeDemoSeeding;

    std::unique_ptr<OnboardingOverlay> make()
    {
        OnboardingOverlay::Dependencies deps;
        deps.flags = flags;
        deps.privacy = privacy;
        deps.baseLoadDone = baseLoad;
        deps.client = sync_test::unowned<BackendClient>(backend.user());
        deps.office = office;
        deps.therapists = therapists;
        deps.markOnboardingCompleted = [this] { return countMark(&marks); };
        deps.demoSeedingInterrupted = demoSeedingInterrupted;
        deps.resumeDemoSeeding = resumeDemoSeeding;
        // Records the arguments and returns a bare widget in place of the onboarding pages, so the
        // tests judge the overlay's decision and not the contents of a page.
        deps.screen = [this](OnboardingScreenArgs args) {
            pages << args;
            return new QWidget;
        };
        return std::make_unique<OnboardingOverlay>(std::move(deps));
    }
    // The id 1 is the one the demo test's `demoSeedingInterrupted` callback compares with.
    static Office practice()
    {
        Office o;
        o.id = 1;
        return o;
    }
};

} // namespace

TEST(ScaffoldOverlays, TheImportScreenLiesOverTheLockPlaceAndTakesTheClicks)
{
    ImportWorld world;
    OverlayStack stack;
    stack.resize(800, 600);
    auto* page = new ClickLayer;
    auto* lock = new ClickLayer;
    stack.setLayer(OverlayStack::Place::page, page);
    stack.setLayer(OverlayStack::Place::appLock, lock);
    // Put into its place after the lock layer, and still above it; and the other way round.
    stack.setLayer(OverlayStack::Place::importMode, new ImportModeOverlay(world.service));
    stack.show();

    // The middle of the 800 x 600 stack, where the page and the lock layer both lie; the upper one
    // has to take the click.
    clickAt(&stack, QPoint(400, 300));
    EXPECT_EQ(lock->clicks, 1) << "no import: the lock layer is on top";

    // Nine minutes still count as a running import; the next test shows that eleven do not.
    world.importStartedAgo(9min);
    ASSERT_TRUE(world.check());
    drainEvents();
    EXPECT_EQ(stack.topmostCover(), stack.layer(OverlayStack::Place::importMode));
    // The assignment inside the call also moves `lock` to the new layer. The expectations below
    // thus read a counter that starts at 0, not the old layer's, which already stands at 1.
    stack.setLayer(OverlayStack::Place::appLock, lock = new ClickLayer);
    clickAt(&stack, QPoint(400, 300));
    EXPECT_EQ(lock->clicks, 0);
    EXPECT_EQ(page->clicks, 0);
    EXPECT_TRUE(showsText(&stack, u"Daten werden übertragen"_s));
}

TEST(ScaffoldOverlays, TheImportScreenShowsWhileTheImportIsFreshAndOutlivesAFailedRead)
{
    ImportWorld world;
    QWidget window;
    window.resize(800, 600);
    ImportModeOverlay overlay(world.service, &window);
    window.show();
    EXPECT_FALSE(overlay.isVisible());

    // Too old at 11 minutes, fresh at 9: the two values lie on either side of the service's limit.
    world.importStartedAgo(11min);
    EXPECT_FALSE(world.check());
    EXPECT_FALSE(overlay.isVisible());

    world.importStartedAgo(9min);
    EXPECT_TRUE(world.check());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(showsText(&overlay, u"Daten werden übertragen"_s));

    // One request fails, and check() still answers true from what was known before. The failure is
    // used up by that check, so the update that follows goes through.
    world.backend.controls().failNext(1, BackendError(u"Netzwerk weg"_s));
    EXPECT_TRUE(world.check());
    EXPECT_TRUE(overlay.isVisible()) << "a failed read keeps the screen";

    world.importStartedAgo(11min);
    EXPECT_FALSE(world.check());
    EXPECT_FALSE(overlay.isVisible());
}

TEST(OnboardingOverlay, APracticeWithTherapistsIsMarkedOnceAndShowsNothing)
{
    OnboardingWorld world;
    world.office.add(OnboardingWorld::practice());
    world.therapists.add({TherapistWithDetails{}});
    world.baseLoad->setValue(true);
    auto overlay = world.make();
    drainEvents();
    // The same practice arrives a second time, as a live list may report it; the mark must stay at
    // one call.
    world.office.add(OnboardingWorld::practice());
    drainEvents();

    EXPECT_EQ(world.marks, 1);
    EXPECT_TRUE(overlay->markedAsSetUp());
    EXPECT_FALSE(overlay->isShown());
    EXPECT_TRUE(world.pages.isEmpty());
}

// Therapists of a demo practice whose seeding was interrupted do not make the practice set up: once the
// first load is done the seeder finishes the run, and only after its completion marker is the practice
// marked. A run that stops again is left to the next start.
TEST(OnboardingOverlay, AnInterruptedDemoPracticeIsFinishedBeforeItCountsAsSetUp)
{
    for (const bool completes : {true, false}) {
        SCOPED_TRACE(completes);
        OnboardingWorld world;
        bool interrupted = true;
        int runs = 0;
        // Reads the flag at the time of the call. Once finishRun() has cleared it, the same
        // question gets the answer false and the practice can be marked.
        world.demoSeedingInterrupted = [&interrupted](qint64 officeId) { return officeId == 1 && interrupted; };
        world.resumeDemoSeeding = [&runs, &interrupted, completes] { return finishRun(&runs, &interrupted, completes); };
        world.office.add(OnboardingWorld::practice());
        world.therapists.add({TherapistWithDetails{}});
        auto overlay = world.make();
        drainEvents();
        EXPECT_EQ(runs, 0) << "not before the first load";
        EXPECT_EQ(world.marks, 0);

        world.baseLoad->setValue(true);
        drainEvents();
        // A further event makes the overlay decide again. In the `completes == false` round the
        // seeding still counts as interrupted, yet runs stays at 1.
        world.office.add(OnboardingWorld::practice());
        drainEvents();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(world.marks, completes ? 1 : 0);
        EXPECT_EQ(overlay->markedAsSetUp(), completes);
        EXPECT_FALSE(overlay->isShown());
    }
}

TEST(OnboardingOverlay, SetUpWaitsForTheFirstLoadAndARestartBringsThePrivacyStepBack)
{
    OnboardingWorld world;
    auto overlay = world.make();
    world.office.add(OnboardingWorld::practice());
    // An empty list is an answer, no therapists, and differs from a list that has not arrived yet.
    world.therapists.add({});
    drainEvents();
    EXPECT_FALSE(overlay->setupNeeded()) << "the first load is not done";
    EXPECT_FALSE(overlay->isShown());
    EXPECT_EQ(world.privacy->asked, 1);
    // Compares with a filled optional: the answer has arrived and is false. An empty optional
    // would fail here.
    EXPECT_EQ(overlay->privacyStepDue(), std::optional<bool>(false));

    world.baseLoad->setValue(true);
    drainEvents();
    EXPECT_TRUE(overlay->setupNeeded());
    ASSERT_EQ(world.pages.size(), 1);
    EXPECT_TRUE(world.pages.last().showWelcome);
    EXPECT_TRUE(world.pages.last().setupNeeded);
    EXPECT_FALSE(world.pages.last().privacyStepDue);

    // Calls what the screen would call at its end. The overlay closes, but marks stays at 0, so in
    // this path the overlay itself does not mark the practice.
    world.pages.last().onDone();
    drainEvents();
    EXPECT_FALSE(overlay->isShown()) << "closed after the set-up";
    EXPECT_EQ(world.marks, 0);

    // `privacy->due` is still false here, so the privacy step on the new screen comes from the
    // restart request and not from the service's answer.
    world.flags->restartRequest->setValue(1);
    drainEvents();
    EXPECT_TRUE(overlay->isShown());
    EXPECT_TRUE(world.pages.last().privacyStepDue) << "asked again although it was accepted";
}
