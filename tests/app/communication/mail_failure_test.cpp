// The one reader of a mail function's answer: what the user reads when a mail did not go out.
#include <gtest/gtest.h>

#include "app/data/services/mail/mail_failure.h"
#include "backend/function_registry.h"
#include "platform/errors/errors.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Walks a table of answers, each a status code with a body, and compares the sentence the user
// would read. The cases also fix which detail wins when an answer carries several.
TEST(MailFailure, EveryAnswerGivesTheUserItsReason)
{
    // The text is taken from the function registry instead of being spelled out, so the "no mail
    // server" case keeps matching when the registry's wording changes.
    const std::string unavailable = unavailableFunctionMessage(u"send_pending_email"_s)->toStdString();
    struct Case {
        const char* name;
        // The HTTP-like status and the JSON body as the mail function would return them.
        FunctionResponse answer;
        // No value means there is no failure to report. That includes a mail held for approval and
        // a run that had nothing to announce, not just a mail that was sent.
        std::optional<QString> reason;
    };
    // Status 200 alone is no success: with "ok" true and one entry in "failures" the reason is
    // still "Postfach voll". A specific count beats the general one: "skipped" 1 alone reads as a
    // missing address, but together with "skipped_postal" 1 it reads as post instead of e-mail. A
    // count may also come as text, as in "failed": "1". Codes without a sentence of their own are
    // shown in brackets, such as "(boom)", and without a code the status is, as in "(Status 500)".
    const Case cases[] = {
        {"sent", {200, Row{{"ok", true}, {"sent", 1}}}, std::nullopt},
        {"held for approval", {200, Row{{"ok", true}, {"sent_email_id", 4}}}, std::nullopt},
        {"nothing new to announce", {200, Row{{"ok", true}, {"skipped", "no_appointments"}}}, std::nullopt},
        {"no mail server", {503, Row{{"ok", false}, {"error", unavailable}}}, kNoMailServer},
        {"a mail server setting that cannot be used", {503, Row{{"ok", false}, {"error", "Der Mailserver ist nicht erreichbar."}}},
         u"Der Mailserver ist nicht erreichbar."_s},
        {"the mail server refused the delivery",
         {502, Row{{"ok", false}, {"error", "delivery_failed"},
                   {"message", "Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."}}},
         u"Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."_s},
        {"a delivery failure without the server's words", {502, Row{{"ok", false}, {"error", "delivery_failed"}}},
         u"Der Mailserver hat die E-Mail nicht angenommen."_s},
        {"a failure listed", {200, Row{{"ok", true}, {"failed", 1}, {"failures", Row::array({"Postfach voll"})}}},
         u"Postfach voll"_s},
        {"a failure counted, not listed", {200, Row{{"ok", false}, {"failed", "1"}}}, u"Der Versand ist fehlgeschlagen."_s},
        {"no address (code)", {409, Row{{"ok", false}, {"error", "no_recipient"}}},
         u"Der Patient hat keine gültige E-Mail-Adresse."_s},
        {"no address (skipped)", {200, Row{{"ok", false}, {"sent", 0}, {"skipped", "no_email"}}},
         u"Der Patient hat keine gültige E-Mail-Adresse."_s},
        {"no address (counted)", {200, Row{{"ok", false}, {"sent", 0}, {"skipped", 1}}},
         u"Der Patient hat keine gültige E-Mail-Adresse."_s},
        {"a demo address", {200, Row{{"ok", false}, {"skipped", "demo_invalid_email"}}},
         u"Der Patient hat nur eine Platzhalter-Adresse der Demo-Daten."_s},
        {"post instead of e-mail", {200, Row{{"ok", false}, {"skipped", 1}, {"skipped_postal", 1}}},
         u"Der Patient bekommt Post statt E-Mail."_s},
        {"unsubscribed", {200, Row{{"ok", false}, {"skipped", 1}, {"skipped_unsubscribed", 1}}},
         u"Der Patient hat E-Mails abbestellt."_s},
        {"sending switched off", {200, Row{{"ok", false}, {"suppressed", 1}, {"error", "messaging_disabled"}}},
         u"Der Nachrichtenversand ist abgeschaltet."_s},
        {"released meanwhile", {409, Row{{"ok", false}, {"error", "not_pending"}}},
         u"Diese E-Mail wurde inzwischen gesendet oder verworfen."_s},
        {"an address that is none", {400, Row{{"ok", false}, {"error", "invalid_email"}}},
         u"Die Adresse ist keine gültige E-Mail-Adresse."_s},
        {"an unknown code", {500, Row{{"error", "boom"}}}, u"Der Server hat den Versand abgelehnt (boom)."_s},
        {"no error at all", {500, Row::object()}, u"Der Server hat den Versand abgelehnt (Status 500)."_s},
        {"an unknown skip", {200, Row{{"ok", false}, {"skipped", "later"}}}, u"Die E-Mail wurde nicht versendet (later)."_s},
        {"not confirmed", {200, Row{{"ok", false}}}, u"Der Server hat den Versand nicht bestätigt."_s},
        {"no object", {200, Row::array({1})}, u"Der Server hat den Versand nicht bestätigt."_s},
    };
    for (const Case& c : cases) {
        // Names the case in a failure's output, since all of them share one assertion.
        SCOPED_TRACE(c.name);
        // Each case is asked for the same function `unavailable` was built for; the reader needs
        // the name to tell a missing mail server from another function's message.
        EXPECT_EQ(mailFailureReason(u"send_pending_email"_s, c.answer), c.reason);
    }
    // Another function's "not available" is no missing mail server.
    EXPECT_EQ(mailFailureReason(u"send_pending_email"_s,
                                FunctionResponse{503, Row{{"error", unavailableFunctionMessage(u"gemini_text"_s)->toStdString()}}}),
              *unavailableFunctionMessage(u"gemini_text"_s));
    // A call without an answer names what went wrong.
    EXPECT_EQ(mailFailureReason(std::make_exception_ptr(StateError(u"offline"_s))),
              u"Der Versand ist fehlgeschlagen: offline"_s);
}
