// The planner's mail about a new series: only a mail that went out is announced to the user.
#include <gtest/gtest.h>

#include "app/data/services/appointments/new_appointments_mail.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

TEST(NewAppointmentsMailAnswer, OnlyASentMailIsAnnounced)
{
    struct Case {
        const char* name;
        FunctionResponse answer;
        bool sent;
        std::vector<QString> toasts;
    } cases[] = {
        {"sent", FunctionResponse{200, Row{{"ok", true}, {"sent", 1}}}, true,
         {u"info: Patient wurde per E-Mail benachrichtigt."_s}},
        {"nothing new", FunctionResponse{200, Row{{"ok", true}, {"skipped", "no_appointments"}}}, false, {}},
        {"sending switched off", FunctionResponse{200, Row{{"ok", false}, {"skipped", "messaging_disabled"}}}, false, {}},
        {"delivery failed",
         FunctionResponse{502, Row{{"ok", false}, {"error", "delivery_failed"}, {"message", "abgelehnt"}}}, false,
         {u"error: Termine erstellt, aber E-Mail konnte nicht gesendet werden."_s}},
        {"something else", FunctionResponse{200, Row{{"done", true}}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync_test::SyncWorld world;
        world.backend.registerServerFunction(u"send_new_appointments_email"_s,
                                             [answer = c.answer](FunctionContext&, const Row&) { return answer; });
        auto toasts = std::make_shared<FakeToastService>();
        NewAppointmentsMailService mail(world.client, toasts);
        EXPECT_EQ(world.run(mail.sendNow(7)), c.sent);
        EXPECT_EQ(toasts->shown, c.toasts);
    }
}
