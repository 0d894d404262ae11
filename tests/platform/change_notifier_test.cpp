/*
 * Checks how ChangeNotifier and ValueNotifier call their listeners and how AppLifecycle passes
 * states on. A listener stays registered through the Subscription that addListener() returns, so
 * each test keeps it in a variable and cancels it there when needed. Calls happen inside the
 * notifying call, so the tests compare the record right after it without running an event loop.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/lifecycle/app_lifecycle.h"
#include "platform/reactive/change_notifier.h"
#include "tests/support/uncaught_errors.h"

namespace {

class Counter final : public ChangeNotifier {
public:
    // Gives the tests a public way to set off a notification.
    void bump() { notifyListeners(); }
};

} // namespace

TEST(ChangeNotifier, NotifiesSynchronouslyInOrderUntilCancelled)
{
    Counter notifier;
    std::vector<int> calls;
    Subscription first = notifier.addListener([&] { calls.push_back(1); });
    Subscription second = notifier.addListener([&] { calls.push_back(2); });
    notifier.bump();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    first.cancel();
    notifier.bump();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
    second.cancel();
    EXPECT_FALSE(notifier.hasListeners());
}

TEST(ChangeNotifier, ListenersChangingTheListDuringANotification)
{
    Counter notifier;
    std::vector<int> calls;
    // Both are declared before the first listener because its lambda captures them by reference
    // and assigns or cancels them while it runs.
    Subscription second;
    Subscription added;
    Subscription first = notifier.addListener([&] {
        calls.push_back(1);
        second.cancel(); // removed during the notification: not called any more
        added = notifier.addListener([&] { calls.push_back(3); }); // called from the next one
    });
    second = notifier.addListener([&] { calls.push_back(2); });
    notifier.bump();
    EXPECT_EQ(calls, (std::vector<int>{1}));
    // Cancelled so that it does not add yet another listener: the second round then calls only the
    // one added in the first, which gives 1, 3.
    first.cancel();
    notifier.bump();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(ChangeNotifier, AThrowingListenerIsReportedAndTheOthersStillRun)
{
    // In place before the notification, so the listener's error is collected here.
    lumrik::test::UncaughtErrors errors;
    Counter notifier;
    int calls = 0;
    // Registered first, so the counting listener runs only if the notifier carries on after the
    // error.
    Subscription throwing = notifier.addListener([] { throw std::runtime_error("kaputt"); });
    Subscription counting = notifier.addListener([&] { ++calls; });
    notifier.bump();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(errors.messages, (std::vector<QString>{QStringLiteral("kaputt")}));
}

TEST(ChangeNotifier, ASubscriptionMayOutliveItsNotifier)
{
    // Lives outside the block, so it is cancelled after its notifier has been destroyed.
    Subscription subscription;
    {
        Counter notifier;
        subscription = notifier.addListener([] {});
    }
    subscription.cancel(); // nothing to remove from any more
    SUCCEED();
}

TEST(ValueNotifier, NotifiesOnlyWhenTheValueChanges)
{
    ValueNotifier<bool> done(false);
    int calls = 0;
    Subscription subscription = done.addListener([&] { ++calls; });
    done.setValue(false);
    done.setValue(true);
    done.setValue(true);
    EXPECT_TRUE(done.value());
    // Of the three calls only the step from false to true counts; setting the start value or the
    // same value again stays silent.
    EXPECT_EQ(calls, 1);
}

TEST(AppLifecycle, ObserversHearEveryReportedStateAlsoARepeatedOne)
{
    AppLifecycle lifecycle;
    std::vector<AppLifecycleState> heard;
    Subscription observer = lifecycle.addObserver([&](AppLifecycleState state) { heard.push_back(state); });
    lifecycle.report(AppLifecycleState::hidden);
    lifecycle.report(AppLifecycleState::resumed);
    // Reported twice on purpose: unlike a ValueNotifier, the lifecycle passes on an unchanged
    // state as well.
    lifecycle.report(AppLifecycleState::resumed);
    EXPECT_EQ(heard, (std::vector<AppLifecycleState>{AppLifecycleState::hidden, AppLifecycleState::resumed,
                                                     AppLifecycleState::resumed}));
    EXPECT_EQ(lifecycle.lastState(), AppLifecycleState::resumed);
}
