// Held mails awaiting the practice's approval: what the page opens with (past appointment lines dropped),
// what one send request carries, how refusals and the embedded backend end, discarding by kind, the
// automatic discard of an outdated mail, the "Freigabe" table and finding the held mail of an appointment.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/data/services/communication/email_editor_utils.h"
#include "app/ui/office/screens/communication/communication_screen.h"
#include "app/ui/office/screens/communication/email_preview_card.h"
#include "app/ui/office/screens/communication/held_mail_entry.h"
#include "app/ui/office/screens/communication/pending_appointment_mail_screen.h"
#include "app/ui/office/screens/communication/pending_appointment_mails_tab.h"
#include "app/ui/office/screens/communication/sent_email_detail_screen.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/text/base_text.h"
#include "backend/function_registry.h"
#include "tests/app/communication/communication_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using communication_test::CommunicationWorld;
using lumrik::test::KitWindow;

namespace {

// Both constants have the line shape the app recognises as an appointment: dash, weekday, date,
// time, "Uhr". The years 2020 and 2999 lie so far apart that neither line depends on the exact day
// the world's clock shows.
const QString kPastLine = u"- Mo: 06.01.2020, 9:00 Uhr"_s;
const QString kFutureLine = u"- Di: 07.01.2999, 10:15 Uhr"_s;

// Adds to the shared communication world what a held mail needs: a patient, a mail waiting for
// approval, a scripted send function and the view model or page on top. A test stores the mail
// with addHeld() first, then hands the returned copy to model() or openPage(), and afterwards
// compares the recorded requests, the toasts, the close counter and the stored row. The model's
// callbacks capture this object, so it has to outlive every model and page built from it.
struct HeldWorld : CommunicationWorld {
    std::vector<Row> requests;
    // Counts the calls of the close callback that openPage() gives the page. Tests that work on a
    // bare model leave it at 0.
    int closed = 0;
    Patient anna = addPatient(u"Anna"_s, u"Berg"_s);

    // Stores a pending mail addressed to Anna. The kind goes into the metadata as well as the
    // template identifier, and metadata is taken by value, so adding the key leaves a caller's
    // table entry untouched. Use the returned mail from here on, because the tests read its id.
    SentEmail addHeld(const QString& kind, Row metadata = Row::object(), const QString& subject = u"Ihre Termine"_s,
                      const QString& body = u"<p>Hallo</p>"_s)
    {
        metadata["hold_kind"] = kind.toStdString();
        SentEmail mail;
        mail.officeId = officeA;
        mail.patientId = anna.id;
        mail.recipientEmail = u"anna@example.de"_s;
        mail.subject = subject;
        mail.body = body;
        mail.templateIdentifier = kind;
        mail.status = u"pending"_s;
        mail.metadata = std::move(metadata);
        return added(std::move(mail));
    }

    // Replaces the backend's send with a fixed answer. The body is recorded before answering, so
    // refused attempts show up in the requests too, and the answer is captured by copy because the
    // handler runs long after this call has returned.
    void scriptSend(FunctionResponse answer)
    {
        backend.registerServerFunction(u"send_pending_email"_s, [this, answer](FunctionContext&, const Row& body) {
            requests.push_back(body);
            return answer;
        });
    }

    // Builds the view model on the world's client, entities, clock and toasts, so its writes can
    // be read back through stored(). The patient's name is passed in separately from the mail and
    // is the one the success toast shows.
    std::shared_ptr<PendingAppointmentMailViewModel> model(const SentEmail& mail)
    {
        PendingAppointmentMailViewModel::Dependencies d{
            .invoke = [client = client](QString name, Row body) { return client->invoke(std::move(name), std::move(body)); },
            .updateSentEmail = [this](qint64 id, Row fields) { return entities.updateFields<SentEmail>(id, std::move(fields)); },
            .clock = &clock,
            .toasts = toasts,
        };
        auto vm = std::make_shared<PendingAppointmentMailViewModel>(std::move(d), mail, u"Anna Berg"_s);
        vm->setDialogParent(&screen);
        return vm;
    }

    // Runs a task to its end and hands back its result. finish() is given a coroutine without a
    // result, so the value travels through a pointer to a local, which requires the coroutine to
    // be done before finish() returns. The task and the pointer are parameters rather than
    // captures, because parameters are kept in the coroutine's own frame while captures stay in
    // the lambda object.
    bool await(QCoro::Task<bool> task)
    {
        bool result = false;
        finish([](QCoro::Task<bool> inner, bool* out) -> QCoro::Task<void> { *out = co_await std::move(inner); }(
            std::move(task), &result));
        return result;
    }

    // The backend's row, soft-deleted ones included.
    SentEmail stored(qint64 id)
    {
        for (const Row& row : rowsOf(u"sent_email"_s)) {
            const SentEmail mail = SentEmail::fromJson(row);
            if (mail.id == id)
                return mail;
        }
        // An unknown id throws instead of yielding a default mail, whose empty fields could be
        // mistaken for stored values.
        throw StateError(u"no such mail"_s);
    }

    // Shows the page and lets both the world's pending work and the window's events run out.
    // Whatever the page starts by itself on opening, such as discarding an outdated mail, has
    // therefore happened by the time the caller gets the pointer.
    PendingAppointmentMailScreen* openPage(KitWindow& window, const SentEmail& mail)
    {
        auto* page = window.add(new PendingAppointmentMailScreen(model(mail), [this] { ++closed; }));
        window.show();
        settleAll();
        KitWindow::settle();
        return page;
    }
};

// Metadata holding the plain text of the mail. This text wins over the HTML body when the editor
// and preview are filled, so the default body of addHeld() plays no part in tests that use it.
Row metadataWithText(const QString& text)
{
    return Row{{"body_text", text.toStdString()}};
}

// Finds a button by its visible label, ignoring blanks around it. Hidden buttons are passed over,
// so the page must have been shown first; the result is null if nothing matches.
KitButton* barButton(QWidget* screen, const QString& label)
{
    for (KitButton* button : screen->findChildren<KitButton*>()) {
        if (button->text().trimmed() == label && button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

// Follows one mail from opening to sending. Of the four lines of text the one dated 2020 is
// dropped, leaving three, and that shortened text has to be the same in the editor and in the
// request.
TEST(HeldMail, PastAppointmentLinesAreDroppedAndTheEditedTextIsSent)
{
    HeldWorld world;
    world.scriptSend({200, Row{{"ok", true}}});
    const QString text = u"Hallo Anna,\n"_s + kPastLine + u"\n"_s + kFutureLine + u"\nBis bald"_s;
    const SentEmail mail = world.addHeld(u"new_appointments"_s, metadataWithText(text));
    KitWindow window{1200, 900};
    PendingAppointmentMailScreen* page = world.openPage(window, mail);
    PendingAppointmentMailViewModel& vm = page->viewModel();

    EXPECT_EQ(vm.removedAppointmentLines(), 1);
    EXPECT_FALSE(vm.allAppointmentsPast());
    EXPECT_EQ(vm.bodyController().text(), u"Hallo Anna,\n"_s + kFutureLine + u"\nBis bald"_s);
    ASSERT_NE(page->removedNotice(), nullptr);
    EXPECT_EQ(page->removedNotice()->text(), u"1 vergangener Termin wurde aus der Nachricht entfernt."_s);
    EXPECT_TRUE(vm.hasChanges()) << "dropped lines count as a change without typing";
    EXPECT_EQ(page->detail()->title(), u"Neue Termine"_s);

    // The blanks around the subject tell the two paths apart: the preview shows the raw input,
    // while the request below carries it trimmed as "Ihre neuen Termine".
    vm.subjectController().setText(u"  Ihre neuen Termine "_s);
    EXPECT_EQ(page->preview()->values().subject, u"  Ihre neuen Termine "_s) << "the preview follows every keystroke";
    world.finish(page->sendAndClose());
    ASSERT_EQ(world.requests.size(), 1u);
    // Comparing the whole serialized body also catches an additional key, which checks on single
    // fields would let through.
    EXPECT_EQ(world.requests.front().dump(),
              Row({{"sent_email_id", *mail.id},
                   {"subject", "Ihre neuen Termine"},
                   {"body_text", (u"Hallo Anna,\n"_s + kFutureLine + u"\nBis bald"_s).toStdString()}})
                  .dump());
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: E-Mail an Anna Berg gesendet."_s});
    EXPECT_EQ(world.closed, 1);
    // The scripted function merely records and answers, so any other status here would have been
    // written by the app itself.
    EXPECT_EQ(world.stored(*mail.id).status, u"pending"_s) << "the backend, not the app, marks it sent";
}

// Subject and text travel together or not at all: the kind must allow edits and something must
// differ after trimming. "Ihre Termine  " trims back to the stored "Ihre Termine", so that request
// holds just the id, whereas "Erinnerung" brings both fields along although the text itself was
// left alone.
TEST(HeldMail, RequestCarriesTheTextOnlyWhenTheKindAllowsEditsAndItChanged)
{
    struct Case {
        const char* name;
        const char* kind;
        QString newSubject; // empty: untouched
        bool editable;
        bool carriesText;
    };
    const Case cases[] = {
        {"recall unchanged", "recall", {}, true, false},
        {"recall with only blanks added", "recall", u"Ihre Termine  "_s, true, false},
        {"recall with a new subject", "recall", u"Erinnerung"_s, true, true},
        {"dunning", "dunning", {}, false, false},
    };
    // Each case gets its own world, so the request count starts at zero and no toast or row
    // carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldWorld world;
        world.scriptSend({200, Row{{"ok", true}}});
        const SentEmail mail = world.addHeld(QString::fromUtf8(c.kind), metadataWithText(u"Hallo"_s));
        auto vm = world.model(mail);
        EXPECT_EQ(vm->isEditable(), c.editable);
        if (!c.newSubject.isEmpty())
            vm->subjectController().setText(c.newSubject);
        EXPECT_TRUE(vm->canSend());
        EXPECT_TRUE(world.await(vm->send()));
        ASSERT_EQ(world.requests.size(), 1u);
        const Row& request = world.requests.front();
        // A missing id reads as null here and fails the comparison.
        EXPECT_EQ(request.value("sent_email_id", Row()), Row(*mail.id));
        EXPECT_EQ(request.contains("subject"), c.carriesText);
        EXPECT_EQ(request.contains("body_text"), c.carriesText);
        // No page owns this model, so the case disposes of it while the world its callbacks point
        // into is still alive.
        vm->dispose();
    }
}

// Success needs status 200 and a true "ok" together, which is why 202 with "ok" still counts as
// unconfirmed. Known error codes map to fixed sentences, a message from the server is shown word
// for word, and an error that is not text falls back to the status number. A skipped placeholder
// address is the one case that reports success, with a toast of its own.
TEST(HeldMail, RefusalsAndTheEmbeddedBackendToastAndChangeNothing)
{
    struct Case {
        const char* name;
        std::optional<FunctionResponse> answer; // none: the embedded backend's own answer
        QString toast;
        bool sent;
    };
    const Case cases[] = {
        {"not pending any more", FunctionResponse{409, Row{{"ok", false}, {"error", "not_pending"}}},
         u"blocked: Diese E-Mail wurde inzwischen gesendet oder verworfen."_s, false},
        {"messaging switched off", FunctionResponse{403, Row{{"ok", false}, {"error", "messaging_disabled"}}},
         u"error: E-Mail konnte nicht gesendet werden. Der Nachrichtenversand ist abgeschaltet."_s, false},
        {"no address", FunctionResponse{400, Row{{"ok", false}, {"error", "no_recipient"}}},
         u"error: E-Mail konnte nicht gesendet werden. Der Patient hat keine gültige E-Mail-Adresse."_s, false},
        {"the mail server refused", FunctionResponse{502, Row{{"ok", false}, {"error", "delivery_failed"},
                                                              {"message", "Der Mailserver lehnt die Anmeldung ab."}}},
         u"error: E-Mail konnte nicht gesendet werden. Der Mailserver lehnt die Anmeldung ab."_s, false},
        {"ok without status 200", FunctionResponse{202, Row{{"ok", true}}},
         u"error: E-Mail konnte nicht gesendet werden. Der Server hat den Versand nicht bestätigt."_s, false},
        {"error that is no text", FunctionResponse{500, Row{{"error", Row{{"code", 7}}}}},
         u"error: E-Mail konnte nicht gesendet werden. Der Server hat den Versand abgelehnt (Status 500)."_s, false},
        {"placeholder address skipped", FunctionResponse{200, Row{{"ok", true}, {"skipped", true}}},
         u"info: Platzhalter-Adresse — die E-Mail wurde übersprungen."_s, true},
        {"embedded backend", std::nullopt,
         u"error: E-Mail konnte nicht gesendet werden. Der Mailserver ist auf diesem Gerät nicht eingerichtet (Einstellung „mail_server“)."_s,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldWorld world;
        // Without an answer nothing is registered, so the call reaches the embedded backend's own
        // implementation.
        if (c.answer)
            world.scriptSend(*c.answer);
        const SentEmail mail = world.addHeld(u"recall"_s, metadataWithText(u"Hallo"_s));
        auto vm = world.model(mail);
        // An edit is made before sending so that the checks below can tell the typed text from the
        // stored one.
        vm->bodyController().setText(u"Hallo Anna"_s);
        EXPECT_EQ(world.await(vm->send()), c.sent);
        // The complete list is compared, so a second toast for the same failure would fail the
        // case.
        EXPECT_EQ(world.shownToasts(), QStringList{c.toast});
        // The sending flag has to be cleared after failures as well as successes, or the model
        // would still look busy on the next try.
        EXPECT_FALSE(vm->state().isSending);
        EXPECT_EQ(vm->bodyController().text(), u"Hallo Anna"_s) << "the typed text stays for another try";
        const SentEmail after = world.stored(*mail.id);
        EXPECT_EQ(after.status, u"pending"_s);
        // The edit lives in the model; neither a refusal nor a skipped address may write it into
        // the stored mail.
        EXPECT_EQ(after.body, mail.body);
        vm->dispose();
    }
}

// Discarding takes two forms. Appointment kinds are marked "skipped" and stay undeleted, while
// dunning and recall mails keep the status "pending" and are soft-deleted. Both leave the same
// error text on the row, show the same toast and close the page once.
TEST(HeldMail, DiscardWritesByKindAndAsksFirstOnThePage)
{
    struct Case {
        const char* kind;
        QString status;
        bool deleted;
    };
    const Case cases[] = {
        {"new_appointments", u"skipped"_s, false},
        {"appointment_changes", u"skipped"_s, false},
        {"dunning", u"pending"_s, true},
        {"recall", u"pending"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        HeldWorld world;
        // The future line gives the mail an appointment still to come. An appointment mail with
        // nothing but past lines would be discarded on opening, with a different error text,
        // before the button could be pressed.
        const SentEmail mail = world.addHeld(QString::fromUtf8(c.kind), metadataWithText(u"Hallo\n"_s + kFutureLine));
        KitWindow window{1200, 900};
        PendingAppointmentMailScreen* page = world.openPage(window, mail);
        KitButton* discard = barButton(page, u"Verwerfen"_s);
        ASSERT_NE(discard, nullptr);
        discard->click();
        // The click only asks for the dialog; it has to be built by the pending work and events
        // before it can be found under the window.
        world.settleAll();
        KitWindow::settle();
        auto* dialog = window.window.findChild<DialogAlert*>();
        ASSERT_NE(dialog, nullptr);
        // All texts of the dialog are gathered so that the checks do not depend on their order,
        // and the joined list is printed if one is missing.
        QStringList texts;
        for (BaseText* text : dialog->findChildren<BaseText*>())
            texts << text->text();
        EXPECT_TRUE(texts.contains(u"Nachricht verwerfen?"_s)) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(u"Der Patient bekommt diese E-Mail dann nicht. Die Nachricht bleibt als „verworfen\" im "
                                   u"E-Mail-Verlauf sichtbar."_s))
            << texts.join(u'|').toStdString();
        dialog->primaryButton()->button()->click();
        world.settleAll();
        KitWindow::settle();
        // The world is settled again after the window, so that work started by the window's events
        // is finished before the row is read.
        world.settleAll();

        const SentEmail after = world.stored(*mail.id);
        EXPECT_EQ(after.status, c.status);
        EXPECT_EQ(after.deleted, c.deleted);
        EXPECT_EQ(after.errorMessage, std::optional<QString>(u"discarded_by_office"_s));
        EXPECT_EQ(world.shownToasts(), QStringList{u"info: Nachricht verworfen."_s});
        EXPECT_EQ(world.closed, 1);
    }
}

// Both appointment lines are past, so opening the page is enough: the mail is discarded without a
// question, its row is marked "skipped" with a reason that differs from the manual discard, and
// the page closes itself.
TEST(HeldMail, OutdatedAppointmentMailIsDiscardedOnceWhenOpened)
{
    HeldWorld world;
    // Two past lines rather than one also bring out the plural wording of the notice.
    const QString text = u"Hallo,\n"_s + kPastLine + u"\n- Fr: 10.01.2020, 8:00 Uhr"_s;
    const SentEmail mail = world.addHeld(u"new_appointments"_s, metadataWithText(text));
    KitWindow window{1200, 900};
    PendingAppointmentMailScreen* page = world.openPage(window, mail);
    world.settleAll();
    KitWindow::settle();
    EXPECT_TRUE(page->viewModel().allAppointmentsPast());
    EXPECT_TRUE(page->viewModel().outdatedHandled());
    ASSERT_NE(page->removedNotice(), nullptr);
    EXPECT_EQ(page->removedNotice()->text(), u"2 vergangene Termine wurden aus der Nachricht entfernt."_s);

    const SentEmail after = world.stored(*mail.id);
    EXPECT_EQ(after.status, u"skipped"_s);
    EXPECT_EQ(after.errorMessage, std::optional<QString>(u"outdated_appointments"_s));
    EXPECT_EQ(world.shownToasts(),
              QStringList{u"blocked: Alle Termine dieser Nachricht liegen in der Vergangenheit — sie wurde verworfen."_s});
    EXPECT_EQ(world.closed, 1);

    // Shown again (the page hidden and back): nothing is written twice.
    page->hide();
    // The close callback in this world just counts, so the page still exists and can be shown a
    // second time.
    page->show();
    world.settleAll();
    KitWindow::settle();
    EXPECT_EQ(world.shownToasts().size(), 1);
    EXPECT_EQ(world.closed, 1);
}

// Sending requires a subject and a text that are not blank. The scripted function would accept any
// request, so an empty request list at the end shows that the model stopped the attempts itself.
TEST(HeldMail, EmptySubjectOrTextBlocksSending)
{
    HeldWorld world;
    world.scriptSend({200, Row{{"ok", true}}});
    const SentEmail mail = world.addHeld(u"recall"_s, metadataWithText(u"Hallo"_s));
    KitWindow window{1200, 900};
    PendingAppointmentMailScreen* page = world.openPage(window, mail);
    EXPECT_TRUE(page->sendExplanation()->isHidden());
    ASSERT_NE(page->subjectField(), nullptr);
    EXPECT_EQ(page->dunningNote(), nullptr);

    // Blanks and line breaks count as empty, just like the empty string.
    for (const QString& blank : {u""_s, u"  \n "_s}) {
        page->viewModel().subjectController().setText(blank);
        KitWindow::settle();
        EXPECT_FALSE(page->viewModel().canSend());
        EXPECT_FALSE(page->sendExplanation()->isHidden());
        EXPECT_EQ(page->sendExplanation()->text(), u"Betreff und Text dürfen nicht leer sein."_s);
        // send() is called directly, past the button, to show that the model checks the condition
        // on its own and returns false without a toast.
        EXPECT_FALSE(world.await(page->viewModel().send()));
    }
    // The subject is made valid again first, so the blank text alone is what blocks sending now.
    page->viewModel().subjectController().setText(u"Termin"_s);
    page->viewModel().bodyController().setText(u"   "_s);
    EXPECT_FALSE(page->viewModel().canSend());
    EXPECT_TRUE(world.requests.empty());
    EXPECT_TRUE(world.shownToasts().isEmpty());
}

// A dunning mail cannot be edited here, so the fields are not created at all and their pointers
// are null, rather than hidden. It can still be sent as it stands, even though no plain text is
// stored with it.
TEST(HeldMail, DunningShowsTheNoteInsteadOfFields)
{
    HeldWorld world;
    const SentEmail mail = world.addHeld(u"dunning"_s);
    KitWindow window{1200, 900};
    PendingAppointmentMailScreen* page = world.openPage(window, mail);
    EXPECT_EQ(page->subjectField(), nullptr);
    EXPECT_EQ(page->bodyField(), nullptr);
    ASSERT_NE(page->dunningNote(), nullptr);
    EXPECT_TRUE(page->dunningNote()->text().startsWith(u"Der Text dieser Mahnung steht im Mahnungs-PDF."_s));
    EXPECT_TRUE(page->viewModel().canSend());
    EXPECT_FALSE(page->viewModel().hasChanges());
    EXPECT_TRUE(page->sendExplanation()->isHidden());
}

// The placeholder in the text is replaced by the call to action, laid out as the message, a line
// break, then label and address joined by a colon. A call to action that is plain text instead of
// an object is ignored, and "Hallo" remains without the trailing line break. A blank footer counts
// as none. If the stored text is blank, the HTML body is turned into text: two paragraphs become
// two lines and "&amp;" becomes "&".
TEST(HeldMail, PreviewFillsTheCallToActionAndTakesTheStoredText)
{
    struct Case {
        const char* name;
        Row metadata;
        QString body;
        QString preview;
        std::optional<QString> footer;
    };
    const QString text = u"Hallo\n{{aufgaben}}"_s;
    const Case cases[] = {
        {"full call to action",
         Row{{"body_text", text.toStdString()},
             {"cta", Row{{"message", "Bitte Fragebogen ausfüllen"}, {"linkLabel", "Zum Formular"}, {"url", "https://x.de/f"}}},
             {"footer_html", "<p>Praxis</p>"}},
         {}, u"Hallo\nBitte Fragebogen ausfüllen\nZum Formular: https://x.de/f"_s, u"<p>Praxis</p>"_s},
        {"call to action without url", Row{{"body_text", text.toStdString()}, {"cta", Row{{"message", "Bitte"}}}}, {},
         u"Hallo\nBitte\n:"_s, std::nullopt},
        {"call to action as text", Row{{"body_text", text.toStdString()}, {"cta", "Bitte"}, {"footer_html", "  "}}, {},
         u"Hallo"_s, std::nullopt},
        {"blank stored text falls back to the body", Row{{"body_text", " \n "}}, u"<p>A &amp; B</p><p>C</p>"_s,
         u"A & B\nC"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldWorld world;
        // An empty body in the table means it should not matter; the mail then gets "<p>x</p>",
        // and an x in the preview would reveal that the body was used instead of the stored text.
        const SentEmail mail = world.addHeld(u"recall"_s, c.metadata, u"Betreff"_s, c.body.isEmpty() ? u"<p>x</p>"_s : c.body);
        auto vm = world.model(mail);
        // The expected text goes through the same conversion as the app's, so the case tests the
        // choice and filling of the text, not the HTML layout.
        EXPECT_EQ(vm->previewHtml(), EmailEditorUtils::textToHtmlSource(c.preview));
        EXPECT_EQ(vm->footerHtml(), c.footer);
        vm->dispose();
    }
}

// Covers the way from the stored mail through the table row to the approval page, then the search.
// The second mail is already sent and has no hold kind, so it must not appear as a row.
TEST(HeldMail, TabListsHeldMailsAndOpensTheApprovalPage)
{
    CommunicationWorld world;
    const Patient anna = world.addPatient(u"Anna"_s, u"Berg"_s);
    world.addMail(u"anna@example.de"_s, u"pending"_s,
                  Row{{"hold_kind", "new_appointments"}, {"body_text", (u"Hallo\n"_s + kFutureLine).toStdString()}}, anna.id);
    world.addMail(u"sent@example.de"_s, u"sent"_s, Row::object(), anna.id);
    KitWindow window{1300, 800};
    QStringList pushed;
    std::optional<std::pair<SentEmail, QString>> opened;
    // Plain labels stand in for the real pages. The factory for held mails also keeps its
    // arguments, which is how the test sees which mail and name the tab passes on.
    CommunicationScreen::Pages pages{
        .sentEmailDetail = [](SentEmailDetailScreen::Arguments) -> QWidget* { return new QLabel; },
        .letterDetail = [](SentEmail, QString) -> QWidget* { return new QLabel; },
        .pendingMail = [&opened](SentEmail email, QString name) -> QWidget* {
            opened.emplace(std::move(email), std::move(name));
            return new QLabel;
        },
    };
    auto* screen = window.add(new CommunicationScreen(std::make_shared<CommunicationViewModel>(world.dependencies()), pages));
    // There is no navigation here, so the page is built at once and deleted again. Building it is
    // still necessary, since that call runs the factory which fills "opened".
    screen->setPushPage([&pushed](QString name, std::function<QWidget*()> build) {
        pushed << name;
        delete build();
    });
    window.show();
    world.settleAll();
    KitWindow::settle();

    PendingAppointmentMailsTab* tab = screen->pendingMailsTab();
    ASSERT_EQ(tab->rows().size(), 1u);
    const QStringList texts = tab->rowTexts(0);
    // The row has five cells, of which the first four are compared: patient, kind, subject and
    // number of appointments. The text holds one appointment line, matching "1 Termin".
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts.mid(0, 4), (QStringList{u"Anna Berg"_s, u"Neue Termine"_s, u"Ihr Termin"_s, u"1 Termin"_s}));
    EXPECT_FALSE(tab->explanation()->isHidden());
    EXPECT_EQ(tab->explanation()->text(), PendingAppointmentMailsTab::kExplanation);

    tab->tapRow(0);
    EXPECT_EQ(pushed, QStringList{u"PendingAppointmentMailScreen"_s});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->second, u"Anna Berg"_s);

    // A search without hits empties the table, hides the explanation and uses a different sentence
    // from the one for a tab where nothing waits at all.
    screen->viewModel().pendingMailSearchController()->setText(u"Zahnarzt"_s);
    world.settleAll();
    EXPECT_TRUE(tab->rows().empty());
    EXPECT_TRUE(tab->explanation()->isHidden());
    EXPECT_EQ(tab->table()->emptyText(), u"Keine passenden Nachrichten gefunden."_s);
    // A search of blanks filters nothing, so the row comes back.
    screen->viewModel().pendingMailSearchController()->setText(u" "_s);
    world.settleAll();
    EXPECT_EQ(tab->rows().size(), 1u);
}

TEST(HeldMail, TabSaysWhenNothingWaits)
{
    CommunicationWorld world;
    KitWindow window{1300, 800};
    // The page factories are left empty because without rows there is nothing to open.
    auto* screen = window.add(new CommunicationScreen(std::make_shared<CommunicationViewModel>(world.dependencies()), {}));
    window.show();
    world.settleAll();
    KitWindow::settle();
    EXPECT_TRUE(screen->pendingMailsTab()->explanation()->isHidden());
    EXPECT_EQ(screen->pendingMailsTab()->table()->emptyText(), u"Keine Nachrichten warten auf Freigabe."_s);
}

// Exercises the two lookups on a plain list, without a world or backend. A mail counts if it is
// pending and of an appointment kind; the first lookup then matches an appointment id, the second
// the patient.
TEST(HeldMail, AppointmentFindsItsHeldMailAlsoAsCancelled)
{
    // Builds a mail in memory; the kind is added to the given id lists, so each table line below
    // states just what sets it apart.
    const auto held = [](qint64 id, const char* kind, Row ids, qint64 patient, const char* status = "pending") {
        SentEmail mail;
        mail.id = id;
        mail.patientId = patient;
        mail.status = QString::fromUtf8(status);
        mail.metadata = std::move(ids);
        mail.metadata["hold_kind"] = kind;
        return mail;
    };
    // For appointment 7, mail 1 has the id but is a recall, mail 2 is already sent, and mail 3
    // lists it as cancelled, written as the text "7" rather than a number, and is the match. Mail
    // 4 names appointment 8.
    const std::vector<SentEmail> mails{
        held(1, "recall", Row{{"appointment_ids", Row::array({7})}}, 3),
        held(2, "new_appointments", Row{{"appointment_ids", Row::array({7})}}, 3, "sent"),
        held(3, "appointment_changes", Row{{"cancelled_appointment_ids", Row::array({"7"})}}, 5),
        held(4, "new_appointments", Row{{"appointment_ids", Row::array({8})}}, 3),
    };
    const std::optional<SentEmail> byAppointment = heldAppointmentMailFor(mails, 7);
    ASSERT_TRUE(byAppointment);
    EXPECT_EQ(byAppointment->id, 3) << "only held appointment kinds count; an id among the cancelled ones too";
    EXPECT_FALSE(heldAppointmentMailFor(mails, 9));
    // Patient 3 has mails 1, 2 and 4; the recall and the sent one drop out, which leaves 4.
    // Patient 6 has none, so the result is empty.
    const std::optional<SentEmail> byPatient = heldAppointmentMailOfPatient(mails, 3);
    ASSERT_TRUE(byPatient);
    EXPECT_EQ(byPatient->id, 4);
    EXPECT_FALSE(heldAppointmentMailOfPatient(mails, 6));
}
