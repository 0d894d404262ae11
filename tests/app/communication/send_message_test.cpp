// The free e-mail to one patient: templates with the patient's data filled in as plain text, the one
// request the backend gets, and what the page shows when the backend refuses or cannot send.
#include <gtest/gtest.h>

#include "app/data/entities/email_template_defaults.h"
#include "app/ui/office/screens/patients/detail/sendmessage/send_message_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "backend/function_registry.h"
#include "tests/app/communication/communication_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using communication_test::CommunicationWorld;

namespace {

// A communication world with one patient and a practice, plus a backend whose answer to the send
// request a test can script.
struct MessageWorld : CommunicationWorld {
    Patient patient;
    // The request bodies taken by the scripted backend, in order of arrival. It is filled by the
    // function scriptSend() registers, so an empty list after scripting means that no request got
    // through.
    std::vector<Row> sentBodies;

    MessageWorld()
    {
        Office office;
        // An office without a name comes first, so texts that mention the practice use the
        // fallback "deiner Praxis" until a test adds a named one.
        practice.add(std::optional<Office>(office));
        // The last name carries markup, an umlaut and an ampersand, so any escaping on the way
        // into a plain text message would show.
        patient = addPatient(u"Jan"_s, u"<b>Ö & Co</b>"_s);
    }

    EmailTemplate addTemplate(const QString& title, const QString& body, bool deleted = false)
    {
        EmailTemplate row;
        row.officeId = officeA;
        row.identifier = EmailTemplateDefaults::identifierForTitle(title);
        row.title = title;
        row.body = body;
        row.deleted = deleted;
        return added(std::move(row));
    }

    // The backend takes the message and answers `answer`.
    void scriptSend(FunctionResponse answer)
    {
        // `answer` is captured by value because the parameter is gone once scriptSend() returns,
        // while the function is called later. `this` is captured as a pointer, so the world has to
        // outlive the calls.
        backend.registerServerFunction(u"send_selection_email"_s, [this, answer](FunctionContext&, const Row& body) {
            sentBodies.push_back(body);
            return answer;
        });
    }

    // Builds the view model on this world's data and client. It settles before returning, so that
    // the observed templates and the office have arrived when the test reads the state.
    std::shared_ptr<SendMessageViewModel> model(const Patient& who)
    {
        SendMessageViewModel::Dependencies d{
            .templates = entities.observe<EmailTemplate>(),
            .office = practice,
            .invoke = [client = client](QString name, Row body) { return client->invoke(std::move(name), std::move(body)); },
            .toasts = toasts,
        };
        auto vm = std::make_shared<SendMessageViewModel>(std::move(d), who);
        vm->setDialogParent(&screen);
        settleAll();
        return vm;
    }

    bool send(SendMessageViewModel& vm)
    {
        bool sent = false;
        // The lambda takes its pointers as parameters and captures nothing: parameters are copied
        // into the coroutine frame, while captures would live in the temporary lambda object and
        // could be gone after a suspension. `sent` is a local, so finish() must not return before
        // the coroutine is done.
        finish([](SendMessageViewModel* m, bool* out) -> QCoro::Task<void> { *out = co_await m->send(); }(&vm, &sent));
        return sent;
    }
};

} // namespace

TEST(SendMessage, TemplatesFillThePatientAsPlainTextAndThePracticeOnceNamed)
{
    MessageWorld world;
    // Placeholders stand in the title as well as in the body, since applying a template fills both
    // the subject and the message.
    world.addTemplate(u"Hallo {{patient_vorname}}"_s, u"{{anrede_formell}}, Gruß von {{praxis_name}}"_s);
    world.addTemplate(u"Alt"_s, u"weg"_s, true);
    auto vm = world.model(world.patient);
    ASSERT_EQ(vm->state().templates.size(), 1u) << "deleted templates are not offered";
    EXPECT_EQ(vm->title(), u"Nachricht an Jan"_s);

    vm->applyTemplate(vm->state().templates.front());
    EXPECT_EQ(vm->subjectController().text(), u"Hallo Jan"_s);
    // For this patient {{anrede_formell}} becomes "Guten Tag" with first and last name, and the
    // unnamed practice becomes "deiner Praxis".
    EXPECT_EQ(vm->messageController().text(), u"Guten Tag Jan <b>Ö & Co</b>, Gruß von deiner Praxis"_s)
        << "plain text keeps the name as typed";

    // Two offices follow each other before the world settles. The first name is used without its
    // outer blanks, "  Praxis am See " giving "Praxis am See"; the second consists of blanks and
    // counts as no name.
    Office named;
    named.name = u"  Praxis am See "_s;
    world.practice.add(std::optional<Office>(named));
    Office unnamed;
    unnamed.name = u"  "_s;
    world.practice.add(std::optional<Office>(unnamed));
    world.settleAll();
    // Applying again fills the template anew and replaces the earlier message instead of adding to
    // it.
    vm->applyTemplate(vm->state().templates.front());
    EXPECT_EQ(vm->messageController().text(), u"Guten Tag Jan <b>Ö & Co</b>, Gruß von Praxis am See"_s)
        << "a later empty name keeps the last one";

    // A first name of blanks counts as missing, so the title falls back to the general wording
    // instead of ending in an empty name.
    Patient nameless = world.patient;
    nameless.firstName = u"  "_s;
    EXPECT_EQ(world.model(nameless)->title(), u"Nachricht senden"_s);
    vm->dispose();
}

TEST(SendMessage, SendsOnePlainMessageIgnoringUnsubscribes)
{
    MessageWorld world;
    world.scriptSend({200, Row{{"ok", true}}});
    auto vm = world.model(world.patient);

    // A subject of blanks counts as empty: send() returns false with a toast, and no request
    // reaches the backend.
    vm->subjectController().setText(u"   "_s);
    vm->messageController().setText(u"Text"_s);
    EXPECT_FALSE(world.send(*vm));
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Bitte Betreff und Nachricht ausfüllen."_s});
    EXPECT_TRUE(world.sentBodies.empty());

    // The toasts add up, and the check below compares the whole list, so the earlier error has to
    // go first.
    world.clearToasts();
    vm->subjectController().setText(u" Termin "_s);
    // Outer blanks and line breaks are cut from both texts, "\n Bis bald <3 \n" giving "Bis bald
    // <3". The angle bracket stays as it is because the message goes out with is_html false.
    vm->messageController().setText(u"\n Bis bald <3 \n"_s);
    EXPECT_TRUE(world.send(*vm));
    ASSERT_EQ(world.sentBodies.size(), 1u);
    // Comparing the dumped bodies catches an additional field as well as a wrong one. The single
    // patient travels as a list of one id.
    EXPECT_EQ(world.sentBodies.front().dump(),
              Row({{"patient_ids", Row::array({*world.patient.id})},
                   {"subject", "Termin"},
                   {"body", "Bis bald <3"},
                   {"is_html", false},
                   {"ignore_unsubscribe", true}})
                  .dump());
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Nachricht wurde gesendet."_s});
    EXPECT_FALSE(vm->state().sending);
    vm->dispose();
}

TEST(SendMessage, RefusedOrUnavailableKeepsTheTexts)
{
    struct Case {
        const char* name;
        std::optional<FunctionResponse> answer; // none: the embedded backend's own "not available"
        // The part of the toast that follows the fixed sentence "Nachricht konnte nicht gesendet
        // werden."
        QString reason;
    };
    // Status 200 alone is no success: `ok` has to be there and true, and even then a failure
    // reported for the patient counts. In the last case `ok` is true but `failed` is 1, so the
    // toast shows the first entry of `failures`.
    const Case cases[] = {
        {"embedded backend", std::nullopt, u"Der Mailserver ist auf diesem Gerät nicht eingerichtet (Einstellung „mail_server“)."_s},
        {"ok false", FunctionResponse{200, Row{{"ok", false}}}, u"Der Server hat den Versand nicht bestätigt."_s},
        {"ok missing", FunctionResponse{200, Row::object()}, u"Der Server hat den Versand nicht bestätigt."_s},
        {"error status", FunctionResponse{500, Row{{"error", "x"}}}, u"Der Server hat den Versand abgelehnt (x)."_s},
        {"failed for the patient", FunctionResponse{200, Row{{"ok", true}, {"failed", 1}, {"failures", Row::array({"Postfach voll"})}}},
         u"Postfach voll"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that neither a scripted answer nor a toast carries over to
        // the next.
        MessageWorld world;
        if (c.answer)
            world.scriptSend(*c.answer);
        auto vm = world.model(world.patient);
        vm->subjectController().setText(u"Betreff"_s);
        vm->messageController().setText(u"Text"_s);
        EXPECT_FALSE(world.send(*vm));
        EXPECT_EQ(world.shownToasts(), QStringList{u"error: Nachricht konnte nicht gesendet werden. "_s + c.reason}) << "with the reason";
        // Both fields keep their content after a failure, so the user can try again without typing
        // the message anew.
        EXPECT_EQ(vm->subjectController().text(), u"Betreff"_s);
        EXPECT_EQ(vm->messageController().text(), u"Text"_s);
        // The flag has to be reset on the failing paths too, not just after a successful send.
        EXPECT_FALSE(vm->state().sending);
        vm->dispose();
    }
}

namespace {

// Finds a visible button by its label, ignoring blanks around the text. A hidden button is passed
// over, so null means either that none was built or that it is not shown.
KitButton* barButton(QWidget* screen, const QString& label)
{
    for (KitButton* button : screen->findChildren<KitButton*>()) {
        if (button->text().trimmed() == label && button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

TEST(SendMessagePage, OffersTemplatesOnlyWhenThereAreSome)
{
    MessageWorld world;
    lumrik::test::KitWindow window{1100, 800};
    auto* screen = window.add(new SendMessageScreen(world.model(world.patient)));
    // Shown before the first lookup, because barButton() skips invisible buttons and the children
    // of a window that was not shown are invisible.
    window.show();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(screen->frame()->title(), u"Nachricht an Jan"_s);
    EXPECT_EQ(barButton(screen, u"Vorlage"_s), nullptr);
    ASSERT_NE(barButton(screen, u"Nachricht senden"_s), nullptr);

    // Added while the page is open: the button has to appear through the observed templates,
    // without the page being opened again.
    world.addTemplate(u"Geburtstagsgruß"_s, u"{{anrede_lieb}} {{patient_vorname}}"_s);
    // The world settles first so that the new template reaches the view model, then the window so
    // that its widgets follow.
    world.settleAll();
    lumrik::test::KitWindow::settle();
    KitButton* pick = barButton(screen, u"Vorlage"_s);
    ASSERT_NE(pick, nullptr);
    pick->click();
    world.settleAll();
    lumrik::test::KitWindow::settle();
    auto* dialog = window.window.findChild<DialogAlertContent*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), u"Vorlage wählen"_s);
    // The choice is found by its object name; the click goes to the KitButton inside it.
    auto* choice = dialog->findChild<ButtonOutlined*>(u"TemplateChoice"_s);
    ASSERT_NE(choice, nullptr);
    choice->findChild<KitButton*>()->click();
    world.settleAll();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(screen->viewModel().subjectController().text(), u"Geburtstagsgruß"_s);
    // {{anrede_lieb}} gives "Hallo" for this patient, and the first name follows from its own
    // placeholder.
    EXPECT_EQ(screen->viewModel().messageController().text(), u"Hallo Jan"_s);
    // The page goes while the window and the world it draws on still exist; settling afterwards
    // lets pending events run.
    delete screen;
    lumrik::test::KitWindow::settle();
}
