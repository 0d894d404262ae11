// The calendar's run-wide values: the appointment-change e-mail request and the open quick view.
#include <gtest/gtest.h>

#include "app/data/services/mail/mail_failure.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "platform/log/dev_log.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// Counts the recorded calls of the mail function in this world, so a test can tell one request
// from several, or from none.
int changeMailRequests(const sync_test::SyncWorld& world)
{
    return int(world.controls.serverFunctionBodies(u"send_appointment_change_emails"_s).size());
}

} // namespace

// Each row goes the same way: an early wait with nothing asked, one flush, then two waits for its
// result. A status of 200 alone is not enough for prepared; the body must also say ok.
TEST(CalendarSession, ChangeMailsArePreparedOnlyWhenTheBackendSaysSoAndAFailureKeepsItsReason)
{
    struct Case {
        const char* name;
        std::optional<FunctionResponse> answer; // none: the embedded backend's own answer
        bool prepared;
        std::optional<QString> failure;
    };
    // The two server errors differ in their text. A bare word such as "Absturz" is wrapped into a
    // sentence of the app, while a full sentence from the server is passed on unchanged.
    const Case cases[] = {
        {"embedded backend", std::nullopt, false, kNoMailServer},
        {"prepared", FunctionResponse{200, Row{{"ok", true}}}, true, std::nullopt},
        {"refused", FunctionResponse{500, Row{{"error", "Absturz"}}}, false,
         u"Der Server hat den Versand abgelehnt (Absturz)."_s},
        {"the server's own words", FunctionResponse{503, Row{{"error", "Der Mailserver lehnt die Anmeldung ab."}}},
         false, u"Der Mailserver lehnt die Anmeldung ab."_s},
        {"answered not ok", FunctionResponse{200, Row{{"ok", false}}}, false,
         u"Der Server hat den Versand nicht bestätigt."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per row keeps the request count and the registered answer from leaking
        // into the next one.
        sync_test::SyncWorld world;
        // Without an answer nothing is registered and the embedded backend replies itself. The
        // handler holds its own copy of the answer.
        if (c.answer)
            world.backend.registerServerFunction(u"send_appointment_change_emails"_s,
                                                 [answer = *c.answer](FunctionContext&, const Row&) { return answer; });
        CalendarSession session(world.client, world.scheduler);
        // Waiting with no request under way must finish too, and it reports neither success nor
        // failure.
        const ChangeMailFlush none = world.run(session.waitForPendingMailFlush());
        EXPECT_FALSE(none.prepared) << "nothing asked yet";
        EXPECT_EQ(none.failure, std::nullopt);
        // Capturing starts after the early wait, so the log holds only what the flush leads to.
        DevLogCapture log;
        session.flushPendingChangeMails();
        for (int twice = 0; twice < 2; ++twice) {
            SCOPED_TRACE(twice ? "the finished request keeps its answer" : "the first wait");
            const ChangeMailFlush flush = world.run(session.waitForPendingMailFlush());
            EXPECT_EQ(flush.prepared, c.prepared);
            EXPECT_EQ(flush.failure, c.failure);
        }
        // Three waits, one flush, one request: waiting never sends anything.
        EXPECT_EQ(changeMailRequests(world), 1);
        // A failure is logged with the same reason the caller gets, and a success leaves no line
        // about the function.
        if (c.failure)
            EXPECT_TRUE(log.contains(u"⚠️ send_appointment_change_emails: "_s + *c.failure)) << log.lines().join(u'\n').toStdString();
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
    // The closer removes itself from the session while the session is calling it, so
    // closeActiveQuickView has to cope with its callback being cleared during the call.
    session.setActiveQuickViewCloser([&] {
        ++closed;
        session.clearActiveQuickViewCloser();
    });
    EXPECT_TRUE(session.hasActiveQuickView());
    session.closeActiveQuickView();
    // The second call finds no closer left, which is why the count stays at 1.
    session.closeActiveQuickView();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(session.hasActiveQuickView());
    // Opening and closing a quick view leaves the view mode at its initial value, the week.
    EXPECT_EQ(session.sessionViewMode, CalendarViewMode::week);
}
