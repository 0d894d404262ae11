/*
 * Quick independent checks of log capture, subscription lifetime and the fields of a thrown error.
 */
#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/subscription.h"

TEST(DevLog, CaptureSeesLinesWhileAlive)
{
    DevLogCapture outer;
    devLog(QStringLiteral("🔄 eins"));
    {
        DevLogCapture inner;
        devLog(QStringLiteral("✅ zwei"));
        EXPECT_EQ(inner.lines(), QStringList{QStringLiteral("✅ zwei")});
    }
    devLog(QStringLiteral("drei"));
    // Nested captures do not take lines from each other: the outer one also holds the line logged
    // while the inner was alive.
    EXPECT_EQ(outer.lines().size(), 3);
    EXPECT_TRUE(outer.contains(QStringLiteral("eins")));
}

TEST(Subscription, CancelIsIdempotentAndRunsOnDestructionAndMove)
{
    int cancels = 0;
    {
        Subscription s([&] { ++cancels; });
        s.cancel();
        s.cancel();
        EXPECT_FALSE(s.isActive());
    }
    EXPECT_EQ(cancels, 1);
    {
        Subscription a([&] { ++cancels; });
        Subscription b([&] { cancels += 10; });
        // The assignment runs b's old callback, 1 + 10 = 11. The callback moved from a then runs
        // once at the end of the scope, giving 12; a second run by the emptied a would give 13.
        b = std::move(a); // the replaced registration ends
        EXPECT_EQ(cancels, 11);
    }
    EXPECT_EQ(cancels, 12);
}

TEST(Errors, BackendErrorCarriesFieldsAndMessage)
{
    try {
        throw BackendError(QStringLiteral("duplicate key"), QStringLiteral("23505"), QStringLiteral("d"), QStringLiteral("h"));
    } catch (const LumrikError& e) {
        EXPECT_STREQ(e.what(), "duplicate key");
        // A cast to a reference throws on the wrong type, so a mismatch fails the test.
        const auto& be = dynamic_cast<const BackendError&>(e);
        EXPECT_EQ(be.code, QStringLiteral("23505"));
    }
}
