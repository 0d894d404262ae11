// The help chat: what a question sends, how an answer shows (bold pieces, navigation tags as a button,
// nothing of it read as markup), the failure line when the assistant cannot answer, the one line when
// this installation has none, the navigation keys,
// and the feedback view with and without its screenshot, against the embedded backend.
#include <memory>

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "app/data/services/communication/help_assistant_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/main/feedback_service.h"
#include "app/ui/shared/main/help_tab_request.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/help/help_chat_dialog.h"
#include "app/ui/shared/views/help/help_navigation.h"
#include "app/ui/shared/views/help/typing_dots.h"
#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/backend/fixed_office.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace help_chat_test {

// Runs the help chat dialog with its assistant and feedback services against the embedded backend
// in one process. ChatWorld signs a client in, builds the services on it and collects what leaves
// the dialog: request bodies, navigated keys and toasts. A chat test sets up the backend's answer
// or failure, types into the dialog, awaits send or submitFeedback and lets the window settle
// before it reads the result. Tag parsing and key navigation are checked directly, without a world
// or a dialog.
const char* const kAnswer = "Das geht unter **Abrechnung**. [[GOTO:abrechnung|Zur Abrechnung]]";

// One flat colour is enough, since the tests ask whether the picture is previewed and uploaded and
// do not compare its pixels.
QByteArray screenshotPng()
{
    QImage picture(300, 200, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels, so it has to be filled before it is
    // saved.
    picture.fill(ThemeHelpers::statusGreen());
    QByteArray png;
    // The buffer writes into png through a pointer, so png has to be declared before it and
    // outlive it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// The members are built in the order they stand here. The client comes from the backend in the
// base class, and both services take the client, so moving it below them would hand them an empty
// pointer.
struct ChatWorld : backend_test::BackendWorld {
    std::shared_ptr<LocalBackend> client = std::shared_ptr<LocalBackend>(a.newClient());
    bool formal = false;
    // The lambda reads formal whenever the service asks, not once at the start. A test can
    // therefore switch the salutation between two questions in the same chat.
    std::shared_ptr<HelpAssistantService> assistant =
        std::make_shared<HelpAssistantService>(client, [this] { return formal; });
    std::shared_ptr<FeedbackService> feedback =
        std::make_shared<FeedbackService>(client, std::make_shared<backend_test::FixedOffice>(officeA));
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    KitWindow window{1200, 800};
    QStringList navigated;
    QList<Row> requests;

    // Sign-in is awaited and its queued events are drained before the window shows, so a test
    // begins with a signed-in client and no leftovers of the sign-in in the event queue.
    ChatWorld()
    {
        await(client->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
        lumrik::test::drainEvents();
        window.show();
    }

    // The handler runs later, when a question arrives, so it keeps its own copy of the text. It
    // notes the body before it answers, which makes the size of requests the number of calls that
    // reached it. Calling this again replaces the earlier answer.
    void answerWith(const QString& text)
    {
        a.registerServerFunction(u"help_assistant"_s, [this, text](FunctionContext&, const Row& body) {
            requests << body;
            return FunctionResponse{200, Row{{"text", text.toStdString()}}};
        });
    }

    // Fills in the screen label and the role where the test left them empty, but overwrites
    // onNavigate in any case, so a test reads navigation from navigated. The returned dialog
    // deletes itself when closed; callers hold it in a QPointer, which turns null then.
    HelpChatDialog* open(HelpChatDialog::Options options = {})
    {
        if (options.screenLabel.isEmpty())
            options.screenLabel = u"Kalender / Termine"_s;
        if (options.role.isEmpty())
            options.role = u"therapist"_s;
        options.onNavigate = [this](const QString& key) { navigated << key; };
        // The dialog gets the service pointers as they are at this moment. A test that swaps
        // world.assistant or world.feedback has to do so before it calls open.
        auto* dialog = new HelpChatDialog(std::move(options), {assistant, feedback, toasts}, &window.window);
        // Qt deletes the dialog through the event loop after closing, not inside close. This is
        // why the tests accept either a null pointer or an invisible dialog.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        KitWindow::settle();
        return dialog;
    }

    // Returns after the answer or the failure has been handled. A test that wants to look at the
    // dialog while the answer is pending has to call send itself and keep the task.
    void ask(HelpChatDialog* dialog, const QString& question)
    {
        dialog->questionField()->setText(question);
        await(dialog->send());
        KitWindow::settle();
    }
};

// The greeting counts as the first message, so the conversation grows from 1 to 3 with the first
// question and its answer. The second request then carries 4 messages: greeting, question, answer
// and new question.
TEST(HelpChatDialog, SendsTheWholeConversationWithScreenRoleAndSalutation)
{
    ChatWorld world;
    world.answerWith(u"Oben rechts."_s);
    QPointer<HelpChatDialog> dialog = world.open();
    ASSERT_EQ(dialog->messages().size(), 1);
    EXPECT_EQ(dialog->bubbleTexts().first()->text(), HelpChatDialog::richMessage(HelpChatDialog::kGreeting));

    // A blank question does nothing and keeps its whitespace.
    dialog->questionField()->setText(u"   "_s);
    world.await(dialog->send());
    EXPECT_EQ(dialog->questionField()->text(), u"   "_s);
    EXPECT_TRUE(world.requests.isEmpty());

    // The blanks around the question are cut before it is sent, and the field is emptied once it
    // has been accepted.
    world.ask(dialog, u"  Wo finde ich den Kalender? "_s);
    ASSERT_EQ(world.requests.size(), 1);
    // Comparing the whole body also catches an additional key or message. The greeting is part of
    // it as an assistant message, although the backend never sent it.
    EXPECT_EQ(world.requests[0], (Row{{"messages",
                                       Row::array({Row{{"role", "assistant"}, {"text", HelpChatDialog::kGreeting.toStdString()}},
                                                   Row{{"role", "user"}, {"text", "Wo finde ich den Kalender?"}}})},
                                      {"screen", "Kalender / Termine"},
                                      {"role", "therapist"},
                                      {"salutation", "informal"}}));
    EXPECT_TRUE(dialog->questionField()->text().isEmpty());
    ASSERT_EQ(dialog->messages().size(), 3);
    // Index 2 is the answer, after the greeting at 0 and the question at 1; false marks a message
    // that is not the user's.
    EXPECT_EQ(dialog->messages()[2], (HelpChatMessage{false, u"Oben rechts."_s}));

    // The next question carries the answers before it; a formal practice says so.
    world.formal = true;
    world.ask(dialog, u"Und die Termine?"_s);
    ASSERT_EQ(world.requests.size(), 2);
    EXPECT_EQ(world.requests[1]["messages"].size(), 4u);
    // The earlier answer goes back to the backend under the role assistant, in its place between
    // the two questions.
    EXPECT_EQ(world.requests[1]["messages"][2], (Row{{"role", "assistant"}, {"text", "Oben rechts."}}));
    EXPECT_EQ(world.requests[1]["salutation"], "formal");
}

// The first question is left pending on purpose, so the busy state, the typing dots and the
// refusal of a second question can be seen before the answer arrives.
TEST(HelpChatDialog, RefusesASecondQuestionWhileOneIsAnsweredAndShowsTheTypingDots)
{
    ChatWorld world;
    world.answerWith(u"Gleich."_s);
    // Without the delay the answer could be in before the checks below, and the dots would already
    // be gone.
    world.a.controls().setAnswerDelay(2s);
    QPointer<HelpChatDialog> dialog = world.open();
    dialog->questionField()->setText(u"Erste Frage"_s);
    // The task is kept instead of awaited, so the test goes on while the question is open and can
    // wait for its end further down.
    QCoro::Task<void> first = dialog->send();
    KitWindow::settle();
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    ASSERT_NE(dialog->typingDots(), nullptr);
    ASSERT_TRUE(dialog->typingDots()->isLoaded());
    // The dots are drawn white whatever the file says.
    const QImage frame = dialog->typingDots()->frame().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QColor pixel = frame.pixelColor(x, y);
            // Fainter pixels are left out, because rounding can shift the colour of a pixel that
            // is almost transparent. The limit of 250 instead of 255 allows for small rounding in
            // the rest.
            if (pixel.alpha() > 64) {
                ++opaque;
                EXPECT_GE(std::min({pixel.red(), pixel.green(), pixel.blue()}), 250);
            }
        }
    }
    // With an empty frame the loop above would have compared nothing and still passed, so a
    // minimum of visible pixels is required.
    EXPECT_GT(opaque, 50);

    dialog->questionField()->setText(u"Zweite Frage"_s);
    // This send ends without a request while the first is still waiting. The typed text stays in
    // the field, so the user doesn't lose it.
    world.await(dialog->send());
    EXPECT_EQ(dialog->questionField()->text(), u"Zweite Frage"_s) << "refused while busy";
    // A QCoro task can only be moved, not copied, so it is handed over here. Busy state and dots
    // are checked after it has ended.
    world.await(std::move(first));
    KitWindow::settle();
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_EQ(dialog->typingDots(), nullptr);
    // One request and three messages show that the refused question reached neither the backend
    // nor the conversation.
    EXPECT_EQ(world.requests.size(), 1);
    EXPECT_EQ(dialog->messages().size(), 3);
}

// An error status, an answer of nothing but blanks and a call that fails outright lead to the same
// sentence for the user. They differ in what is logged.
TEST(HelpChatDialog, ShowsTheFailureLineWhenTheAssistantCannotAnswer)
{
    struct Case {
        const char* name;
        std::function<void(ChatWorld&)> arrange;
        // Null means that the case makes no statement about the log.
        const char* logged;
    };
    const Case cases[] = {
        {"busy server",
         [](ChatWorld& world) {
             // The function exists and answers, but with status 503. The expected log piece stops
             // after the status, so what follows it is not checked.
             world.a.registerServerFunction(u"help_assistant"_s, [](FunctionContext&, const Row&) {
                 return FunctionResponse{503, Row{{"ok", false}, {"error", "überlastet"}}};
             });
         },
         "help_assistant failed: 503 "},
        {"blank text",
         [](ChatWorld& world) { world.answerWith(u"   "_s); },
         nullptr},
        {"refused call",
         [](ChatWorld& world) {
             // The failure is arranged for one call, so it is used up by the first question and
             // the second one gets through. Its text, offline, is expected again in the log line.
             world.a.controls().failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::ServerFunction, {}});
         },
         "❌ help_assistant invoke failed: offline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatWorld world;
        c.arrange(world);
        DevLogCapture log;
        QPointer<HelpChatDialog> dialog = world.open();
        world.ask(dialog, u"Wie geht das?"_s);
        // The failure line takes the place of the answer as the third message, after the greeting
        // and the question.
        ASSERT_EQ(dialog->messages().size(), 3);
        EXPECT_EQ(dialog->messages()[2].text,
                  u"Entschuldigung, das hat gerade nicht geklappt. Bitte versuche es erneut."_s);
        EXPECT_FALSE(dialog->isBusy());
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join(u'\n').toStdString();
        }
        // The conversation stays; the next try works.
        world.answerWith(u"Jetzt ja."_s);
        // The same dialog is used for the second try, which shows that a failure leaves it able to
        // send again.
        world.ask(dialog, u"Nochmal?"_s);
        EXPECT_EQ(dialog->messages().last().text, u"Jetzt ja."_s);
        dialog->close();
    }
}

// The first case registers no help_assistant function, so the backend's refusal of the first
// question is what tells the service that there is no assistant. The second case tells the service
// from the start and asks nothing.
TEST(HelpChatDialog, AnAbsentAssistantIsSaidOnceAndOnlyTheFeedbackFormIsOffered)
{
    struct Case {
        const char* name;
        bool knownAtStart;
    };
    const Case cases[] = {
        {"learnt from the embedded backend's refusal", false},
        {"known before the chat opens", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatWorld world;
        // Swapped before open, since the dialog takes its pointer there. The last argument is what
        // makes the service start out absent.
        if (c.knownAtStart)
            world.assistant = std::make_shared<HelpAssistantService>(world.client, [] { return false; }, true);
        QPointer<HelpChatDialog> dialog = world.open();
        if (!c.knownAtStart) {
            EXPECT_EQ(dialog->messages().first().text, HelpChatDialog::kGreeting);
            world.ask(dialog, u"Wie geht das?"_s);
            // The knowledge is kept in the service and not just in the dialog.
            EXPECT_TRUE(world.assistant->isAbsent());
        }
        EXPECT_EQ(dialog->messages().last().text, HelpChatDialog::kAbsent);
        // Whole messages are compared, so the line must be there exactly once and must come from
        // the assistant's side.
        EXPECT_EQ(dialog->messages().count(HelpChatMessage{false, HelpChatDialog::kAbsent}), 1);
        EXPECT_FALSE(dialog->questionField()->isVisible()) << "no retry that cannot work";
        EXPECT_FALSE(dialog->sendButton()->isVisible());
        ASSERT_TRUE(dialog->feedbackEntryButton()->isVisible());
        dialog->feedbackEntryButton()->click();
        EXPECT_TRUE(dialog->isFeedbackMode());
        dialog->close();
    }
}

// The stored message, the bubble and the button are three views of one answer: the message keeps
// the raw text, the bubble drops the tag and renders bold, and the button takes the tag's label
// and key.
TEST(HelpChatDialog, AnAnswersTagBecomesAButtonThatClosesAndNavigates)
{
    ChatWorld world;
    world.answerWith(QString::fromUtf8(kAnswer));
    QPointer<HelpChatDialog> dialog = world.open();
    world.ask(dialog, u"Wo ist die Abrechnung?"_s);
    ASSERT_EQ(dialog->bubbleTexts().size(), 3);
    // The tag goes together with the blank before it, so the shown text ends at the full stop. The
    // two stars on each side become a span with weight 700.
    const QString shown = dialog->bubbleTexts().last()->text();
    EXPECT_EQ(shown, u"<span style=\"white-space:pre-wrap\">Das geht unter <span style=\"font-weight:700\">Abrechnung</span>."
                     u"</span>"_s);
    EXPECT_EQ(dialog->messages().last().text, QString::fromUtf8(kAnswer)) << "the message keeps its tag";
    ASSERT_EQ(dialog->gotoButtons().size(), 1);
    EXPECT_EQ(dialog->gotoButtons().first()->text(), u"Zur Abrechnung"_s);

    // Markup of an answer is shown as text.
    world.answerWith(u"<b>fett?</b> <a href=\"x\">Link</a>"_s);
    world.ask(dialog, u"Und das?"_s);
    // Angle brackets and quotes of the answer arrive escaped, so the label shows them as
    // characters. The outer span is the dialog's own.
    EXPECT_EQ(dialog->bubbleTexts().last()->text(), u"<span style=\"white-space:pre-wrap\">&lt;b&gt;fett?&lt;/b&gt; "
                                                    u"&lt;a href=&quot;x&quot;&gt;Link&lt;/a&gt;</span>"_s);
    // Still one button: it belongs to the first answer, and the second has no tag.
    EXPECT_EQ(dialog->gotoButtons().size(), 1);

    dialog->gotoButtons().first()->click();
    KitWindow::settle();
    // The dialog may already be deleted at this point, so the pointer is tested before it is used.
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_EQ(world.navigated, QStringList{u"abrechnung"_s});
}

// What a bubble shows is the answer's text as written: no run of blanks collapsed, one line per line end.
TEST(HelpChatDialog, AnAnswerShowsItsWhitespaceAsWritten)
{
    // The last case has blanks in two places: the two inside the bold part stay, while the one at
    // the end of the answer is cut.
    const struct {
        const char* name;
        QString answer;
        QString shown;
    } cases[] = {
        {"runs of spaces", u"Erst  dann   das"_s, u"Erst  dann   das"_s},
        {"indentation and tabs", u"Schritte:\n  1. Öffnen\n\t2. Speichern"_s, u"Schritte:\n  1. Öffnen\n\t2. Speichern"_s},
        {"an empty line between paragraphs", u"Eins\n\nZwei"_s, u"Eins\n\nZwei"_s},
        {"CR LF and a lone CR are one line end each", u"Eins\r\nZwei\rDrei"_s, u"Eins\nZwei\nDrei"_s},
        {"bold keeps its blanks", u"Unter **Ab  rechnung** "_s, u"Unter Ab  rechnung"_s},
    };
    ChatWorld world;
    // One dialog serves all cases and its conversation keeps growing, so each round reads the last
    // bubble.
    QPointer<HelpChatDialog> dialog = world.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.answerWith(c.answer);
        world.ask(dialog, u"Wie?"_s);
        // Comparing the HTML would not show whether blanks survive. Rendering it and reading back
        // the plain text gives what a reader sees, with the entities resolved and the spans gone.
        QTextDocument rendered;
        rendered.setHtml(dialog->bubbleTexts().last()->text());
        EXPECT_EQ(rendered.toPlainText(), c.shown);
    }
    dialog->close();
}

// The first tag supplies key and label, each tag is removed from the text, and the rest is
// trimmed. With two tags around "oder" the text is "oder", the key termine and the label A.
TEST(HelpChatGoto, FindsTheFirstTagAndDropsEveryTag)
{
    struct Case {
        const char* name;
        const char* message;
        const char* text;
        // No value means that no well-formed tag was found, and thus no button.
        std::optional<QString> key;
        const char* label;
    };
    // Keys are lower-cased and labels trimmed. A colon with no tab after it makes the tag
    // malformed, so it stays in the text as written. The parser does not check whether an area
    // exists: mond still yields a key.
    const Case cases[] = {
        {"area", kAnswer, "Das geht unter **Abrechnung**.", u"abrechnung"_s, "Zur Abrechnung"},
        {"area and tab", "[[GOTO:Nachrichten:Einstellungen| Vorlagen ]] dort", "dort", u"nachrichten:einstellungen"_s,
         "Vorlagen"},
        {"colon without tab", "Siehe [[GOTO:abrechnung:|x]]", "Siehe [[GOTO:abrechnung:|x]]", std::nullopt, ""},
        {"two tags", "[[GOTO:termine|A]] oder [[GOTO:patienten|B]]", "oder", u"termine"_s, "A"},
        {"no tag", "  Einfach so.  ", "Einfach so.", std::nullopt, ""},
        {"unknown area keeps the button", "[[GOTO:mond|Zum Mond]]", "", u"mond"_s, "Zum Mond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelpChatDialog::ParsedGoto parsed = HelpChatDialog::parseGoto(QString::fromUtf8(c.message));
        EXPECT_EQ(parsed.text, QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.key, c.key);
        EXPECT_EQ(parsed.label, QString::fromUtf8(c.label));
    }
}

// A route without a label of its own, such as Foo, is shown under its route name.
TEST(HelpChatNavigation, LabelsRoutesAndFollowsKeysWithTheirTabs)
{
    const std::pair<const char*, const char*> labels[] = {
        {"LeistungenRoute", "Leistungen"},
        {"MainScaffold", "Hauptansicht"},
        {"CalendarRoute", "Kalender / Termine"},
        {"BodyMapRoute", "Body-Map (Schmerzbereiche)"},
        {"Foo", "Foo"},
    };
    for (const auto& [route, label] : labels)
        EXPECT_EQ(screenLabelForRoute(QString::fromUtf8(route)), QString::fromUtf8(label)) << route;

    struct Case {
        const char* key;
        std::optional<QString> route;
        std::optional<HelpTabTarget> pending;
    };
    // Put in place before each case, so the result tells three outcomes apart: a key with a tab
    // replaces it, a known area alone clears it, and an unknown key leaves it as it was.
    const HelpTabTarget stale{u"praxis"_s, u"alt"_s};
    // The key is split at the colon, and both parts are trimmed and lower-cased. In "nachrichten:
    // " the tab is blank after trimming, so the key counts as the area alone.
    const Case cases[] = {
        {"abrechnung", InvoiceRoute::kName, std::nullopt},
        {" Nachrichten : Einstellungen", CommunicationRoute::kName, HelpTabTarget{u"nachrichten"_s, u"einstellungen"_s}},
        {"nachrichten: ", CommunicationRoute::kName, std::nullopt},
        {"termine", CalendarRoute::kName, std::nullopt},
        {"patienten", PatientsRoute::kName, std::nullopt},
        {"therapeuten", TherapistsRoute::kName, std::nullopt},
        {"statistik", StatisticsRoute::kName, std::nullopt},
        {"praxis", OfficeRoute::kName, std::nullopt},
        {"leistungen", LeistungenRoute::kName, std::nullopt},
        {"profil", ProfileRoute::kName, std::nullopt},
        {"mond", std::nullopt, stale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        HelpTabRequest::request(stale.screenKey, stale.tabKey);
        std::optional<QString> opened;
        // The callback notes the route and opens nothing. If it isn't called, opened stays empty,
        // which is what mond expects.
        followHelpNavKey(QString::fromUtf8(c.key), [&opened](const PageRouteInfo& route) { opened = route.name; });
        EXPECT_EQ(opened, c.route);
        EXPECT_EQ(HelpTabRequest::pending().value(), c.pending);
    }
    // The pending request belongs to the whole program, so the one left by the last case would
    // otherwise reach later tests.
    HelpTabRequest::clear();
}

// One dialog submits the same report twice: first without the screenshot and with a failing table,
// then with the screenshot and a working one.
TEST(HelpChatFeedback, SendsTheReportWithOrWithoutTheScreenshot)
{
    ChatWorld world;
    QPointer<HelpChatDialog> dialog = world.open({.screenshot = screenshotPng()});
    EXPECT_EQ(dialog->title(), u"Hilfe"_s);
    dialog->feedbackEntryButton()->click();
    EXPECT_TRUE(dialog->isFeedbackMode());
    EXPECT_EQ(dialog->title(), u"Feedback / Fehler melden"_s);
    EXPECT_TRUE(dialog->backButton()->isVisible());
    EXPECT_TRUE(dialog->attachSwitch()->value()) << "on at the start";
    EXPECT_TRUE(dialog->screenshotPreview()->isVisible());

    // Switched off: no upload.
    dialog->attachSwitch()->click();
    EXPECT_FALSE(dialog->screenshotPreview()->isVisible());
    // Drops what was logged so far, so the check for storage requests below sees only what comes
    // after this point.
    world.a.controls().clearRequests();
    // Limited to one request on the feedback table, so the second submit can store its row.
    world.a.controls().failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"feedback"_s});
    dialog->feedbackField()->setPlainText(u"Der Knopf klemmt."_s);
    world.await(dialog->submitFeedback());
    KitWindow::settle();
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Feedback konnte nicht gespeichert werden."_s});
    EXPECT_EQ(dialog->feedbackField()->toPlainText(), u"Der Knopf klemmt."_s) << "kept for another try";
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->submitButton()->text(), u"Absenden"_s);
    // Looking for any storage request proves that nothing was uploaded, which a missing address in
    // the row would not.
    for (const LoggedRequest& request : world.a.controls().requests())
        EXPECT_NE(request.kind, RequestKind::Storage);

    // On again: one upload, its address in the row, thanks, closed.
    dialog->attachSwitch()->click();
    world.await(dialog->submitFeedback());
    KitWindow::settle();
    // The log still holds the first submit, but that one had no storage request, so the uploads
    // counted here belong to the second.
    int uploads = 0;
    QString path;
    for (const LoggedRequest& request : world.a.controls().requests()) {
        if (request.kind == RequestKind::Storage && request.operation == u"upload"_s) {
            ++uploads;
            path = QString::fromStdString(request.params.is_string() ? request.params.get<std::string>()
                                                                     : request.params.value("path", std::string()));
        }
    }
    EXPECT_EQ(uploads, 1);
    const std::vector<Row> rows = world.rowsOf(u"feedback"_s);
    // A single row also shows that the failed submit stored nothing.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["message"], "Der Knopf klemmt.");
    EXPECT_EQ(rows[0]["screen"], "Kalender / Termine");
    // Checked first, because reading a string out of a null value would throw.
    ASSERT_TRUE(rows[0]["image_url"].is_string());
    EXPECT_TRUE(QString::fromStdString(rows[0]["image_url"].get<std::string>()).contains(u"/feedback/"_s));
    EXPECT_EQ(world.toasts->shown.back(), u"info: Danke! Dein Feedback wurde auf diesem Gerät gespeichert."_s);
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

// The embedded backend keeps the message in its file on this computer: the thanks say so, and only a
// server's backend reports it as sent.
TEST(HelpChatFeedback, SaysWhereTheReportWent)
{
    // The embedded backend stores the row in all four cases. Only the destination given to the
    // service differs, and it decides the wording of both the thanks and the failure.
    struct Case {
        const char* name;
        // No value leaves the service to work out the destination from its client, which gives
        // thisDevice here.
        std::optional<FeedbackService::Destination> destination;
        bool fails;
        QString toast;
    };
    const Case cases[] = {
        {"embedded backend", std::nullopt, false, u"info: Danke! Dein Feedback wurde auf diesem Gerät gespeichert."_s},
        {"embedded backend refuses", std::nullopt, true, u"error: Feedback konnte nicht gespeichert werden."_s},
        {"a server", FeedbackService::Destination::server, false, u"info: Danke! Dein Feedback wurde gesendet."_s},
        {"a server refuses", FeedbackService::Destination::server, true, u"error: Feedback konnte nicht gesendet werden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatWorld world;
        if (c.destination)
            world.feedback = std::make_shared<FeedbackService>(world.client, std::make_shared<backend_test::FixedOffice>(world.officeA),
                                                               c.destination);
        // Both sides are booleans: without a given destination the service must say thisDevice,
        // with the server given it must not.
        EXPECT_EQ(world.feedback->destination() == FeedbackService::Destination::thisDevice, !c.destination);
        QPointer<HelpChatDialog> dialog = world.open({.feedbackMode = true});
        if (c.fails)
            world.a.controls().failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"feedback"_s});
        dialog->feedbackField()->setPlainText(u"Der Knopf klemmt."_s);
        world.await(dialog->submitFeedback());
        KitWindow::settle();
        ASSERT_FALSE(world.toasts->shown.empty());
        EXPECT_EQ(world.toasts->shown.back(), c.toast);
        // The toast alone could be wrong about the outcome, so the stored rows are counted as
        // well.
        EXPECT_EQ(world.rowsOf(u"feedback"_s).size(), c.fails ? 0u : 1u);
    }
}

// The chat was skipped, so there is nothing for the back button to return to.
TEST(HelpChatFeedback, OpenedForFeedbackHasNoWayBackAndBlankReportsAreRefused)
{
    ChatWorld world;
    QPointer<HelpChatDialog> dialog = world.open({.feedbackMode = true});
    EXPECT_TRUE(dialog->isFeedbackMode());
    EXPECT_EQ(dialog->title(), u"Feedback / Fehler melden"_s);
    EXPECT_FALSE(dialog->backButton()->isVisible());
    EXPECT_FALSE(dialog->screenshotPreview()->isVisible()) << "no screenshot taken";
    // Blanks and a line break count as an empty report. It is dropped silently, with neither a row
    // nor a toast.
    dialog->feedbackField()->setPlainText(u"  \n "_s);
    world.await(dialog->submitFeedback());
    EXPECT_TRUE(world.rowsOf(u"feedback"_s).empty());
    EXPECT_TRUE(world.toasts->shown.empty());

    // A click beside the card closes the chat.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    KitWindow::settle();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

} // namespace help_chat_test
