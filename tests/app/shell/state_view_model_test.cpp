/*
 * Checks how a view model built on StateViewModel takes in streams, stores state, notifies and
 * shuts down. A small rooms view model opens the base class to the tests, and helpers count its
 * notifications and collect errors that nobody handled. Stream events are queued, so a test adds
 * events, drains the event loop and only then looks at the state. Disposing is the turning point:
 * it cancels subscriptions and silences notifications, but later writes are still stored.
 */
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QList>
#include <gtest/gtest.h>

#include "app/data/di/service_locator.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

namespace {

// Two states are equal when rooms and filter both match, which lets a test write an equal state on
// purpose.
struct RoomsState {
    QList<QString> rooms;
    QString filter;
    bool operator==(const RoomsState&) const = default;
};

class RoomsViewModel final : public StateViewModel<RoomsState> {
public:
    using StateViewModel::StateViewModel;

    // Each call adds a subscription of its own, so after two calls one name is appended twice.
    void watch(const Stream<QString>& names)
    {
        listenTo(names, [this](const QString& name) { update([&](RoomsState& s) { s.rooms.append(name); }); });
    }
    // The list is kept as a bare pointer, so it must outlive the subscription.
    void watchWithErrors(const Stream<QString>& names, std::vector<QString>* errors)
    {
        listenTo(names, [this](const QString& name) { update([&](RoomsState& s) { s.rooms.append(name); }); },
                 [errors](std::exception_ptr e) { errors->push_back(describeError(e)); });
    }
    void write(RoomsState s) { setState(std::move(s)); }
    void report(const QString& text) { toastService().logInfo(nullptr, text); }
};

// Counts the notifications of a view model.
struct Notifications {
    explicit Notifications(ViewModelBase& vm)
    {
        // The lambda holds this object's address, so the counter must not move and must exist as
        // long as vm can still emit.
        QObject::connect(&vm, &ViewModelBase::changed, [this] { ++count; });
    }
    int count = 0;
};

// Routes uncaught errors into a list for the test's lifetime.
class UncaughtErrors {
public:
    UncaughtErrors()
    {
        // The handler captures this, so the destructor has to put the previous one back; a later
        // error would otherwise reach a destroyed object.
        previous_ = setUncaughtErrorHandler([this](std::exception_ptr e) { messages.push_back(describeError(e)); });
    }
    ~UncaughtErrors() { setUncaughtErrorHandler(previous_); }
    std::vector<QString> messages;

private:
    UncaughtErrorHandler previous_;
};

class ShellViewModel : public ::testing::Test {
protected:
    std::shared_ptr<FakeToastService> toast = std::make_shared<FakeToastService>();
};

} // namespace

TEST_F(ShellViewModel, TwoListensOnOneStreamAreTwoSubscriptionsThatDisposeCancels)
{
    Subject<QString> names;
    RoomsViewModel vm(RoomsState{}, toast);
    vm.watch(names);
    vm.watch(names);
    names.add(u"Raum 1"_s);
    drainEvents();
    EXPECT_EQ(vm.state().rooms, (QList<QString>{u"Raum 1"_s, u"Raum 1"_s}));

    names.add(u"Raum 2"_s); // queued before dispose: must not arrive
    vm.dispose();
    EXPECT_FALSE(names.hasListener());
    drainEvents();
    // Still the two entries from "Raum 1": both queued deliveries of "Raum 2" were dropped.
    EXPECT_EQ(vm.state().rooms.size(), 2);

    // Nothing is subscribed any more once disposed.
    vm.watch(names);
    EXPECT_FALSE(names.hasListener());
}

TEST_F(ShellViewModel, EveryWriteNotifiesUntilDisposed)
{
    RoomsViewModel vm(RoomsState{.rooms = {}, .filter = u"a"_s}, toast);
    Notifications notified(vm);
    std::vector<RoomsState> recorded;
    auto recording = vm.states().listen([&recorded](const RoomsState& s) { recorded.push_back(s); });

    // An equal state still notifies, so the count goes to 1, yet it adds nothing to the recorded
    // states.
    vm.write(RoomsState{.rooms = {}, .filter = u"a"_s}); // equal
    EXPECT_EQ(notified.count, 1);
    vm.write(RoomsState{.rooms = {}, .filter = u"b"_s});
    EXPECT_EQ(notified.count, 2);
    vm.setBusy(true);
    EXPECT_TRUE(vm.isBusy());
    EXPECT_EQ(notified.count, 3);
    drainEvents();
    // The state stream records changes only: the seed, then "b".
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].filter, u"b"_s);

    vm.dispose();
    EXPECT_NO_THROW(vm.write(RoomsState{.rooms = {}, .filter = u"c"_s}));
    EXPECT_NO_THROW(vm.setBusy(false));
    // The count stays at 3 from the two writes and setBusy(true); nothing after dispose adds to
    // it.
    EXPECT_EQ(notified.count, 3);
    EXPECT_EQ(vm.state().filter, u"c"_s); // stored all the same
    EXPECT_NO_THROW(vm.dispose());
}

TEST_F(ShellViewModel, StreamErrorsGoToOnErrorOrTheUncaughtHandlerAndTheSubscriptionStays)
{
    UncaughtErrors uncaught;
    Subject<QString> names;
    std::vector<QString> handled;
    RoomsViewModel unhandled(RoomsState{}, toast);
    RoomsViewModel withHandler(RoomsState{}, toast);
    unhandled.watch(names);
    withHandler.watchWithErrors(names, &handled);

    // The error goes first and the name second, so the name's arrival shows that an error does not
    // end the subscription.
    names.addError(std::make_exception_ptr(std::runtime_error("Verbindung verloren")));
    names.add(u"Raum 3"_s);
    drainEvents();

    // Exactly one message, although both view models heard the error: the one with its own handler
    // does not pass it on as uncaught.
    EXPECT_EQ(uncaught.messages, std::vector<QString>{u"Verbindung verloren"_s});
    EXPECT_EQ(handled, std::vector<QString>{u"Verbindung verloren"_s});
    EXPECT_EQ(unhandled.state().rooms, QList<QString>{u"Raum 3"_s});
    EXPECT_EQ(withHandler.state().rooms, QList<QString>{u"Raum 3"_s});
}

TEST_F(ShellViewModel, DisposeWithoutSubscriptionsSucceeds)
{
    RoomsViewModel vm(RoomsState{}, toast);
    EXPECT_NO_THROW(vm.dispose());
    EXPECT_TRUE(vm.isDisposed());
}

TEST_F(ShellViewModel, TheToastServiceIsRequired)
{
    // The constructor itself throws, so a missing service shows up at once and not at the first
    // toast.
    EXPECT_THROW(RoomsViewModel(RoomsState{}, nullptr), ArgumentError);
    {
        RoomsViewModel vm(RoomsState{}, toast);
        vm.report(u"Gespeichert"_s);
    }
    EXPECT_EQ(toast->shown, std::vector<QString>{u"info: Gespeichert"_s});
}
