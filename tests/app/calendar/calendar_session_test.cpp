// The calendar's run-wide values: the appointment-change e-mail request and the open quick view.
#include <gtest/gtest.h>

#include "app/ui/office/screens/calendar/calendar_session.h"
#include "platform/log/dev_log.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

int changeMailRequests(const sync_test::SyncWorld& world)
{
    return int(world.controls.serverFunctionBodies(u"send_appointment_change_emails"_s).size());
}

} // namespace

TEST(CalendarSession, ChangeMailsArePreparedOnlyWhenTheBackendSaysSo)
{
    struct Case {
        const char* name;
        std::optional<FunctionResponse> answer; // none: the embedded backend's own answer
        bool prepared;
        const char* logLine;
    };
    const Case cases[] = {
        {"embedded backend", std::nullopt, false, "⚠️ send_appointment_change_emails: "},
        {"prepared", FunctionResponse{200, Row{{"ok", true}}}, true, nullptr},
        {"refused", FunctionResponse{500, Row{{"error", "Absturz"}}}, false, "⚠️ send_appointment_change_emails: Absturz"},
        {"answered not ok", FunctionResponse{200, Row{{"ok", false}}}, false, "⚠️ send_appointment_change_emails: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync_test::SyncWorld world;
        if (c.answer)
            world.backend.registerServerFunction(u"send_appointment_change_emails"_s,
                                                 [answer = *c.answer](FunctionContext&, const Row&) { return answer; });
        CalendarSession session(world.client, world.scheduler);
        EXPECT_FALSE(world.run(session.waitForPendingMailFlush())) << "nothing asked yet";
        DevLogCapture log;
        session.flushPendingChangeMails();
        EXPECT_EQ(world.run(session.waitForPendingMailFlush()), c.prepared);
        EXPECT_EQ(world.run(session.waitForPendingMailFlush()), c.prepared) << "the finished request keeps its answer";
        EXPECT_EQ(changeMailRequests(world), 1);
        if (c.logLine)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << log.lines().join(u'\n').toStdString();
        else
            EXPECT_TRUE(log.lines().filter(u"send_appointment_change_emails"_s).isEmpty());
    }
}

TEST(CalendarSession, OnlyTheOpenQuickViewIsClosed)
{
    sync_test::SyncWorld world;
    CalendarSession session(world.client, world.scheduler);
    session.closeActiveQuickView(); // none open: nothing happens
    int closed = 0;
    session.setActiveQuickViewCloser([&] {
        ++closed;
        session.clearActiveQuickViewCloser();
    });
    EXPECT_TRUE(session.hasActiveQuickView());
    session.closeActiveQuickView();
    session.closeActiveQuickView();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(session.hasActiveQuickView());
    EXPECT_EQ(session.sessionViewMode, CalendarViewMode::week);
}
