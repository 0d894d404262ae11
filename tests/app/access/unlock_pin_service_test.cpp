/*
 * Checks how readable PIN copies are stored and revealed through the unlock_pin server function of
 * the embedded backend. CopyWorld adds a therapist row and a service on the world's own client;
 * calls are coroutines awaited on the world's scheduler. A refusal, an unknown row, an unusable
 * answer and a failed request all look alike to the caller of reveal(): no value.
 */
#include <gtest/gtest.h>

#include "app/data/services/access/unlock_pin_service.h"
#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

struct CopyWorld : BackendWorld {
    // The aliasing constructor with an empty owner gives a pointer to the world's client that owns
    // nothing, so it never deletes a. It must be declared before copies, which is built from it.
    std::shared_ptr<LocalBackend> client = std::shared_ptr<LocalBackend>(std::shared_ptr<void>(), &a);
    UnlockPinService copies{client};
    qint64 tina = insert(*service, u"therapist"_s,
                         Row{{"first_name", "Tina"}, {"last_name", "T"}, {"color", 1}, {"office_id", officeA}})["id"]
                      .get<qint64>();

    // The service is a parameter, so the same row can be asked for under different sign-ins.
    std::optional<QString> reveal(UnlockPinService& through, qint64 id)
    {
        return backend_test::await(scheduler, through.reveal(id, UnlockPinOwner::therapist));
    }
};

} // namespace

TEST(UnlockPinService, StoresTheReadableCopyAndRevealsItToAdministratorsOnly)
{
    CopyWorld world;
    // Forgets the requests made while the world was set up, so that the last one logged belongs to
    // storeCopy().
    world.a.controls().clearRequests();
    await(world.scheduler, world.copies.storeCopy(world.tina, UnlockPinOwner::therapist, u"4821"_s));
    ASSERT_FALSE(world.a.controls().requests().empty());
    const LoggedRequest& sent = world.a.controls().requests().back();
    EXPECT_EQ(sent.kind, RequestKind::ServerFunction);
    EXPECT_EQ(sent.target, u"unlock_pin"_s);
    EXPECT_EQ(sent.params, (Row{{"action", "store"}, {"kind", "therapist"}, {"id", world.tina}, {"pin", "4821"}}));

    EXPECT_EQ(world.reveal(world.copies, world.tina), u"4821"_s);
    EXPECT_EQ(world.reveal(world.copies, world.tina + 100), std::nullopt) << "no such row";

    const AuthUser user = world.a.createUser(u"empfang@praxis-a.de"_s, u"geheim-E-123"_s);
    Row profile = BackendWorld::profile(user, world.officeA);
    // The role has to be changed before the profile is inserted. Sign-in user and profile are both
    // needed: the first for the session, the second for the role in this practice.
    profile["role"] = "receptionist";
    world.insert(*world.service, u"user_profile"_s, profile);
    // A client of its own, so the receptionist's sign-in does not touch the session behind
    // world.copies.
    const std::shared_ptr<LocalBackend> receptionist = world.a.newClient();
    await(world.scheduler, receptionist->signInWithPassword(u"empfang@praxis-a.de"_s, u"geheim-E-123"_s));
    UnlockPinService asReceptionist(receptionist);
    EXPECT_EQ(world.reveal(asReceptionist, world.tina), std::nullopt);
}

TEST(UnlockPinService, AnythingButAPinTextAndEveryFailureRevealNothingAndReachNoCaller)
{
    CopyWorld world;
    // Replaces the server function by one that reports success but sends the PIN as a number; the
    // status alone is not enough for a value to be revealed.
    world.a.registerServerFunction(u"unlock_pin"_s, [](FunctionContext&, const Row&) {
        return FunctionResponse{200, Row{{"ok", true}, {"pin", 4821}}};
    });
    EXPECT_EQ(world.reveal(world.copies, world.tina), std::nullopt) << "a number is no PIN text";

    DevLogCapture log;
    // Two failures, one for the store and one for the reveal below. The match limits them to
    // unlock_pin, so no other request can use one up.
    world.a.controls().failNext(2, BackendError(u"Netzwerk weg"_s), RequestMatch{RequestKind::ServerFunction, u"unlock_pin"_s});
    EXPECT_NO_THROW(await(world.scheduler, world.copies.storeCopy(world.tina, UnlockPinOwner::user, u"4821"_s)));
    EXPECT_EQ(world.reveal(world.copies, world.tina), std::nullopt);
    // Each failure leaves exactly one line in the log, which is its only trace, as neither call
    // throws.
    EXPECT_EQ(log.lines().filter(u"⚠️ unlock_pin store failed: "_s).size(), 1);
    EXPECT_EQ(log.lines().filter(u"⚠️ unlock_pin reveal failed: "_s).size(), 1);
    EXPECT_FALSE(log.contains(u"4821"_s)) << "the PIN is never logged";
}
