// The planner's mail about a new series: a mail that went out is announced, one that did not says why.
#include <gtest/gtest.h>

#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/mail_actions/new_appointments_mail.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

TEST(NewAppointmentsMailAnswer, OnlyASentMailIsAnnouncedAndAnyOtherSaysWhy)
{
    // The fake service notes each toast as its level and its text, so the level is compared as
    // well. All warnings share this opening, and only the reason after it differs.
    const QString notMailed = u"warning: "_s + kNewAppointmentsNotMailed + u' ';
    struct Case {
        const char* name;
        std::optional<FunctionResponse> answer; // none: the embedded backend without a mail server
        bool sent;
        std::vector<QString> toasts;
    } cases[] = {
        {"sent", FunctionResponse{200, Row{{"ok", true}, {"sent", 1}}}, true,
         {u"info: Patient wurde per E-Mail benachrichtigt."_s}},
        {"nothing new", FunctionResponse{200, Row{{"ok", true}, {"skipped", "no_appointments"}}}, false, {}},
        {"no mail server", std::nullopt, false, {notMailed + kNoMailServer}},
        {"sending switched off", FunctionResponse{200, Row{{"ok", false}, {"skipped", "messaging_disabled"}}}, false,
         {notMailed + u"Der Nachrichtenversand ist abgeschaltet."_s}},
        {"no usable address", FunctionResponse{200, Row{{"ok", false}, {"skipped", "no_email"}}}, false,
         {notMailed + u"Der Patient hat keine gültige E-Mail-Adresse."_s}},
        {"delivery failed",
         FunctionResponse{502, Row{{"ok", false}, {"error", "delivery_failed"},
                                   {"message", "Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."}}},
         false, {notMailed + u"Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."_s}},
        {"something else", FunctionResponse{200, Row{{"done", true}}}, false,
         {notMailed + u"Der Server hat den Versand nicht bestätigt."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that no function registered for an earlier answer is still
        // there.
        sync_test::SyncWorld world;
        // Without an answer the function stays unregistered, which is how the missing mail server
        // is played.
        if (c.answer) {
            world.backend.registerServerFunction(u"send_new_appointments_email"_s,
                                                 [answer = *c.answer](FunctionContext&, const Row&) { return answer; });
        }
        auto toasts = std::make_shared<FakeToastService>();
        NewAppointmentsMailService mail(world.client, toasts);
        EXPECT_EQ(world.run(mail.sendNow(7)), c.sent);
        // The whole list is compared, so a toast too many fails as well as a missing one.
        EXPECT_EQ(toasts->shown, c.toasts);
    }
}
