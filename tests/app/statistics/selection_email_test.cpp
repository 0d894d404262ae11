// The e-mail to the statistics selection: the checks before sending, the one request the backend gets, what
// its counters and refusals tell the user, the preview's values and inserting placeholders where the user
// writes. Against the embedded backend with the answers scripted where it has none.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/database/daos/patient_dao.h"
#include "app/data/services/mail/mail_failure.h"
#include "app/ui/office/screens/communication/email_preview_card.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/office/screens/statistics/selection_email_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "backend/function_registry.h"
#include "tests/app/communication/communication_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using communication_test::CommunicationWorld;
using Field = SelectionEmailViewModel::Field;

namespace {

// Adds to the communication world what a selection e-mail needs: patients with an address, a
// scripted answer for the send function and a view model wired to the test client. Request bodies
// are kept in sentBodies, where a test can see both their content and that none was sent.
struct SelectionWorld : CommunicationWorld {
    std::vector<Row> sentBodies;
    // Read each time the view model asks for the office, so a test can change it up to that
    // moment.
    std::optional<Office> office = Office{};

    // Returns the stored patient, whose id the tests then put into the selection.
    Patient addPatientWithEmail(const QString& first, const QString& email)
    {
        Patient patient;
        patient.firstName = first;
        patient.lastName = u"Muster"_s;
        patient.officeId = officeA;
        patient.email = email;
        return added(std::move(patient));
    }

    // Replaces the answer of the send function for this world. The body is recorded before
    // answering, so refused requests show up too. The handler holds a pointer to the world and
    // must not be called after it is gone.
    void scriptSend(FunctionResponse answer)
    {
        backend.registerServerFunction(u"send_selection_email"_s, [this, answer](FunctionContext&, const Row& body) {
            sentBodies.push_back(body);
            return answer;
        });
    }

    // A coroutine with its value as a parameter: parameters are copied into the coroutine frame,
    // whereas the captures of a lambda coroutine end with the lambda, possibly before the task has
    // run.
    static QCoro::Task<std::optional<Office>> officeOf(std::optional<Office> value) { co_return value; }

    // Wires the view model to the world's patient store, client and toasts. The DAO and the client
    // are captured by value, the office through this. With formal set, the default subject says
    // "Ihrer Praxis" instead of "deiner Praxis".
    std::shared_ptr<SelectionEmailViewModel> model(SelectionEmailArgs args, bool formal = false)
    {
        std::shared_ptr<PatientDao> dao = locator.getShared<PatientDao>();
        SelectionEmailViewModel::Dependencies d{
            .getOffice = [this] { return officeOf(office); },
            .getPatientsByIds = [dao](std::vector<qint64> ids) { return dao->getByIds(std::move(ids)); },
            .invoke = [client = client](QString name, Row body) { return client->invoke(std::move(name), std::move(body)); },
            .formalSalutation = formal,
            .toasts = toasts,
        };
        auto vm = std::make_shared<SelectionEmailViewModel>(std::move(d), std::move(args));
        vm->setDialogParent(&screen);
        return vm;
    }

    static SelectionEmailArgs args(std::vector<qint64> ids)
    {
        // Taken before the ids are moved away; inside the initializer the list would already be
        // empty and the count 0.
        const int count = int(ids.size());
        return {.patientIds = std::move(ids), .selectionCount = count, .ageGroupLabel = u"18-64"_s,
                .genderLabel = u"Weiblich"_s, .timeRangeLabel = u"Letzte 30 Tage"_s};
    }

    // Runs the send coroutine to its end and returns its result, true when the page may close. The
    // lambda captures nothing and gets both pointers as arguments, so the coroutine stays valid
    // after the temporary lambda is gone.
    bool send(SelectionEmailViewModel& vm)
    {
        bool done = false;
        finish([](SelectionEmailViewModel* m, bool* out) -> QCoro::Task<void> { *out = co_await m->send(); }(&vm, &done));
        return done;
    }
};

} // namespace

// The message names skipped and failed mails only when there are any, and the reasons in brackets
// only next to a skipped count: 3 unsubscribed with 0 skipped stay unmentioned. Missing and null
// counters read as 0, and 2.0 reads as 2. A single failed mail marks the whole outcome as failed,
// and of several reasons the first is shown. A counter sent as text is an error, not a 0.
TEST(SelectionEmail, CountersBecomeOneMessage)
{
    struct Case {
        Row answer;
        QString message;
        bool failed;
    };
    const Case cases[] = {
        {Row{{"sent", 5}}, u"E-Mails: 5 gesendet."_s, false},
        {Row{{"sent", 3}, {"skipped", 2}, {"skipped_unsubscribed", 1}, {"skipped_postal", 1}, {"failed", 1}},
         u"E-Mails: 3 gesendet, 2 übersprungen (1 abbestellt, 1 Briefversand), 1 fehlgeschlagen."_s, true},
        {Row{{"sent", 1}, {"skipped", 2}, {"skipped_unsubscribed", 0}, {"skipped_postal", 0}},
         u"E-Mails: 1 gesendet, 2 übersprungen."_s, false},
        {Row{{"sent", 4}, {"skipped", 0}, {"skipped_unsubscribed", 3}}, u"E-Mails: 4 gesendet."_s, false},
        {Row{{"sent", 2.0}, {"skipped", 1}, {"skipped_postal", 1}, {"failed", nullptr}},
         u"E-Mails: 2 gesendet, 1 übersprungen (1 Briefversand)."_s, false},
        {Row::object(), u"E-Mails: 0 gesendet."_s, false},
        {Row{{"sent", 0}, {"failed", 2}, {"failures", Row::array({"Der Mailserver hat die Adresse weg@example.org abgelehnt (550).",
                                                                  "zweiter Grund"})}},
         u"E-Mails: 0 gesendet, 2 fehlgeschlagen. Grund: Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."_s,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        const SelectionEmailOutcome outcome = selectionEmailOutcome(c.answer);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.failed, c.failed);
    }
    EXPECT_ANY_THROW(selectionEmailOutcome(Row{{"sent", "3"}}));
}

// Recipients come first, then the subject, then the text, and each failed check ends the attempt
// with its own toast. The blank subject is reported although the text is empty as well, which
// fixes that order.
TEST(SelectionEmail, ChecksInOrderThenSendsOneRequestAndCloses)
{
    SelectionWorld world;
    world.scriptSend({200, Row{{"sent", 3}, {"skipped", 2}, {"skipped_unsubscribed", 1}, {"skipped_postal", 1}, {"failed", 1}}});
    const Patient anna = world.addPatientWithEmail(u"Anna"_s, u"anna@example.de"_s);
    const Patient ben = world.addPatientWithEmail(u"Ben"_s, u"ben@example.de"_s);
    world.settleAll();

    auto empty = world.model(SelectionWorld::args({}));
    EXPECT_FALSE(world.send(*empty));
    auto vm = world.model(SelectionWorld::args({*anna.id, *ben.id}));
    // Blanks only, so a check for an empty string without trimming would let it through.
    vm->subjectController().setText(u"   "_s);
    EXPECT_FALSE(world.send(*vm));
    vm->subjectController().setText(u" Neue Kurse "_s);
    vm->textController().setText(u" \n "_s);
    EXPECT_FALSE(world.send(*vm));
    EXPECT_EQ(world.shownToasts(), (QStringList{u"error: Es sind keine Patienten mit E-Mail ausgewählt."_s,
                                                u"error: Bitte einen Betreff eingeben."_s,
                                                u"error: Bitte einen E-Mail-Text eingeben."_s}));
    EXPECT_TRUE(world.sentBodies.empty());

    world.clearToasts();
    vm->textController().setText(u"\n {{anrede_lieb}}, ab Mai gibt es Rückenkurse. \n"_s);
    vm->setFormat(EmailBodyFormat::html);
    // Switching to HTML rewrites the text in the controller, so the expected body is read after
    // the switch and trimmed as the request must be.
    const QString html = vm->textController().text().trimmed();
    // True means the mails have been handed over, not that all arrived: the toast below is an
    // error because of the one failure, and still the page closes. Keeping it open would invite
    // sending again to the three who already got the mail.
    EXPECT_TRUE(world.send(*vm)) << "an answer with counters closes the page, failures included";
    ASSERT_EQ(world.sentBodies.size(), 1u);
    EXPECT_EQ(world.sentBodies.front().dump(),
              Row({{"patient_ids", Row::array({*anna.id, *ben.id})},
                   {"subject", "Neue Kurse"},
                   {"body", html.toStdString()},
                   {"is_html", true},
                   {"selection_context",
                    {{"selection_count", 2},
                     {"age_group_label", "18-64"},
                     {"gender_label", "Weiblich"},
                     {"time_range_label", "Letzte 30 Tage"}}}})
                  .dump());
    EXPECT_TRUE(html.contains(u"{{anrede_lieb}}"_s)) << "placeholders go out as typed";
    EXPECT_EQ(world.shownToasts(),
              QStringList{u"error: E-Mails: 3 gesendet, 2 übersprungen (1 abbestellt, 1 Briefversand), 1 fehlgeschlagen."_s});
    EXPECT_FALSE(vm->state().isSending);
    empty->dispose();
    vm->dispose();
}

// Whatever goes wrong, send() returns false, shows one toast and keeps subject and text for
// another try. The two refusals the user can resolve, too many recipients and too many mailings,
// appear as blocked, the rest as errors. An unknown code is wrapped in a sentence, while a full
// sentence from the server is shown as it is. A 200 with an unreadable body fails as well, without
// a reason.
TEST(SelectionEmail, FailuresKeepTheInput)
{
    struct Case {
        const char* name;
        std::optional<FunctionResponse> answer; // none: the embedded backend's own "not available"
        QString toast;
    };
    const Case cases[] = {
        {"embedded backend", std::nullopt, u"error: E-Mails konnten nicht gesendet werden. "_s + kNoMailServer},
        {"too many with limit", FunctionResponse{400, Row{{"error", "too_many_recipients"}, {"limit", 200}}},
         u"blocked: Zu viele Empfänger auf einmal (maximal 200) — bitte die Auswahl verkleinern."_s},
        {"too many without limit", FunctionResponse{400, Row{{"error", "too_many_recipients"}}},
         u"blocked: Zu viele Empfänger auf einmal — bitte die Auswahl verkleinern."_s},
        {"rate limited", FunctionResponse{429, Row{{"error", "rate_limited"}}},
         u"blocked: Zu viele Serienmails in kurzer Zeit. Bitte später erneut versuchen."_s},
        {"other code", FunctionResponse{500, Row{{"error", "boom"}}},
         u"error: E-Mails konnten nicht gesendet werden. Der Server hat den Versand abgelehnt (boom)."_s},
        {"the server's own words", FunctionResponse{503, Row{{"error", "Der Mailserver lehnt die Anmeldung ab."}}},
         u"error: E-Mails konnten nicht gesendet werden. Der Mailserver lehnt die Anmeldung ab."_s},
        {"no object", FunctionResponse{200, Row::array({1})}, u"error: E-Mails konnten nicht gesendet werden."_s},
        {"counter as text", FunctionResponse{200, Row{{"sent", "3"}}}, u"error: E-Mails konnten nicht gesendet werden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A world of its own for each case, so neither toasts nor a scripted answer carry over.
        // The first case scripts nothing and meets the backend's own refusal.
        SelectionWorld world;
        if (c.answer)
            world.scriptSend(*c.answer);
        // The test stores no patient with this id: sending passes on the ids and doesn't wait for
        // the patients to be loaded.
        auto vm = world.model(SelectionWorld::args({7}));
        vm->subjectController().setText(u"Betreff"_s);
        vm->textController().setText(u"Text"_s);
        EXPECT_FALSE(world.send(*vm));
        EXPECT_EQ(world.shownToasts(), QStringList{c.toast});
        EXPECT_EQ(vm->subjectController().text(), u"Betreff"_s);
        EXPECT_EQ(vm->textController().text(), u"Text"_s);
        EXPECT_FALSE(vm->state().isSending);
        vm->dispose();
    }
}

// Three patients are selected, but two share an address, once written with blanks around it, and
// the third has only blanks. The address line shrinks to one entry, while the title and
// {{anzahl_auswahl}} keep saying 3, since they follow the selection count.
TEST(SelectionEmail, PreviewShowsTheSelectionAndThePractice)
{
    SelectionWorld world;
    const Patient anna = world.addPatientWithEmail(u"Anna"_s, u" anna@example.de "_s);
    const Patient twin = world.addPatientWithEmail(u"Anja"_s, u"anna@example.de"_s);
    const Patient blank = world.addPatientWithEmail(u"Bo"_s, u"  "_s);
    world.settleAll();
    world.office->name = u" Praxis <Am See> "_s;
    world.office->emailFooterHtml = u"<p>{{praxis_name}}</p>"_s;

    auto vm = world.model(SelectionWorld::args({*anna.id, *twin.id, *blank.id}), true);
    EXPECT_EQ(vm->subjectController().text(), u"Information aus Ihrer Praxis"_s);
    EXPECT_EQ(vm->previewRecipientEmailLine(), u"anna.beispiel@example.de, ben.muster@example.de, clara.probe@example.de"_s)
        << "sample addresses until the patients are loaded";
    // Starts loading the office and the patients; until it has run and settled, the preview makes
    // do with samples.
    vm->attachContext();
    world.settleAll();
    EXPECT_EQ(vm->previewRecipientEmailLine(), u"anna@example.de"_s) << "trimmed, once, blanks left out";
    vm->subjectController().setText(u"{{anzahl_auswahl}} von {{praxis_name}} ({{statistik_zeitraum}})"_s);
    EXPECT_EQ(vm->previewSubject(), u"3 von Praxis <Am See> (Letzte 30 Tage)"_s);
    // The office name is trimmed in both places but escaped only in the footer, which is HTML; in
    // the plain subject the angle brackets stay as typed.
    EXPECT_EQ(vm->previewFooterHtml(), std::optional<QString>(u"<p>Praxis &lt;Am See&gt;</p>"_s));
    EXPECT_EQ(vm->previewRecipientTitle(), u"3 Empfänger"_s);
    vm->dispose();

    struct Avatar {
        int count;
        QString label;
    };
    // The label follows selectionCount even with an empty id list. 99 is the last number shown in
    // full.
    for (const Avatar& a : {Avatar{100, u"99+"_s}, Avatar{99, u"99"_s}, Avatar{0, u"0"_s}}) {
        SelectionEmailArgs args = SelectionWorld::args({});
        args.selectionCount = a.count;
        auto counted = world.model(args);
        EXPECT_EQ(counted->previewAvatarLabel(), a.label);
        EXPECT_EQ(counted->subjectController().text(), u"Information aus deiner Praxis"_s);
        counted->dispose();
    }
}

// The focused field takes the placeholder at its cursor; without focus it goes to the text. The
// subject's cursor sits at 6, just before the exclamation mark of "Hallo !". The last case selects
// backwards from 2 to 0, so the ends have to be put in order before "ab" is replaced and "c"
// remains.
TEST(SelectionEmail, PlaceholdersGoWhereTheUserWrites)
{
    struct Case {
        const char* name;
        Field focused;
        SelectionEmailViewModel::Selection textSelection;
        QString subject;
        QString text;
    };
    const QString token = u"{{patient_vorname}}"_s;
    const Case cases[] = {
        {"subject focused", Field::subject, {}, u"Hallo {{patient_vorname}}!"_s, u"abc"_s},
        {"text focused, cursor inside", Field::text, {1, 1}, u"Hallo !"_s, u"a{{patient_vorname}}bc"_s},
        {"nothing focused: end of text", Field::none, {}, u"Hallo !"_s, u"abc{{patient_vorname}}"_s},
        {"nothing focused: over the text's selection", Field::none, {2, 0}, u"Hallo !"_s, u"{{patient_vorname}}c"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionWorld world;
        auto vm = world.model(SelectionWorld::args({1}));
        vm->subjectController().setText(u"Hallo !"_s);
        vm->textController().setText(u"abc"_s);
        vm->setSelection(Field::subject, {6, 6});
        vm->setSelection(Field::text, c.textSelection);
        vm->setFocusedField(c.focused);
        vm->insertPlaceholder(token);
        EXPECT_EQ(vm->subjectController().text(), c.subject);
        EXPECT_EQ(vm->textController().text(), c.text);
        vm->dispose();
    }
    EXPECT_EQ(SelectionEmailViewModel::placeholders().size(), 10);
    EXPECT_EQ(SelectionEmailViewModel::placeholders().back().token, u"{{statistik_geschlecht}}"_s);
}

namespace {

// Skips hidden buttons with the same label, so the window must be shown before calling it. Returns
// null when none matches.
KitButton* visibleButton(QWidget* screen, const QString& label)
{
    for (KitButton* button : screen->findChildren<KitButton*>()) {
        if (button->text().trimmed() == label && button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

// Runs the real page in a window: two columns at a width of 1200 and one at 800. It covers what
// the view model alone can't show, the way focus, format chips and closing are connected to it.
TEST(SelectionEmailPage, ColumnsFocusAndAFailedSendThatStays)
{
    SelectionWorld world;
    const Patient anna = world.addPatientWithEmail(u"Anna"_s, u"anna@example.de"_s);
    world.settleAll();
    lumrik::test::KitWindow window{1200, 900};
    auto* screen = window.add(new SelectionEmailScreen(world.model(SelectionWorld::args({*anna.id}))));
    bool closed = false;
    screen->setClose([&closed] { closed = true; });
    window.show();
    // Qt gives keyboard focus only within the active window; without this the focus set on the
    // subject below might not arrive.
    QApplication::setActiveWindow(&window.window);
    lumrik::test::KitWindow::settle();
    // Settled in turns: the page first asks for its data, the world then answers, and the widgets
    // take up the answer last.
    world.settleAll();
    lumrik::test::KitWindow::settle();
    EXPECT_TRUE(screen->isTwoColumns());
    EXPECT_EQ(screen->preview()->values().secondLine, std::optional<QString>(u"anna@example.de"_s));
    EXPECT_EQ(screen->preview()->values().avatarText, std::optional<QString>(u"1"_s));

    // The subject stays the active field when a tap on a placeholder moves the focus to the page.
    QLineEdit* subject = screen->subjectField()->lineEdit();
    ASSERT_NE(subject, nullptr);
    subject->setFocus(Qt::MouseFocusReason);
    // The field already holds the default subject, so the cursor at the start makes the
    // placeholder land in front of it and not at the end.
    subject->setCursorPosition(0);
    lumrik::test::KitWindow::settle();
    ButtonOutlined* chip = nullptr;
    // Chips are told apart by their token property, not by the label the user sees.
    for (auto* candidate : screen->findChildren<ButtonOutlined*>(u"PlaceholderChip"_s)) {
        if (candidate->property("token").toString() == u"{{praxis_name}}"_s)
            chip = candidate;
    }
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip->button(), Qt::LeftButton);
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(screen->viewModel().subjectController().text(), u"{{praxis_name}}Information aus deiner Praxis"_s);
    // Had the click cleared the active field, the placeholder would have gone to the text, as it
    // does when nothing is focused.
    EXPECT_TRUE(screen->viewModel().textController().text().isEmpty());

    screen->viewModel().textController().setText(u"Hallo"_s);
    // Chip 1 is HTML and chip 0 plain text. The way there and back must return "Hallo" unchanged,
    // without leftover tags.
    screen->formatChips()->chips().at(1)->click();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(screen->textField()->options().hint, u"<div>Dein HTML-Inhalt</div>"_s);
    EXPECT_TRUE(screen->viewModel().textController().text().startsWith(u"<div"_s));
    screen->formatChips()->chips().at(0)->click();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(screen->textField()->options().hint, u"Text eingeben"_s);
    EXPECT_EQ(screen->viewModel().textController().text(), u"Hallo"_s);
    KitButton* send = visibleButton(screen, u"Senden"_s);
    ASSERT_NE(send, nullptr);
    // No answer is scripted, so the embedded backend refuses the request. The page must neither
    // call its close callback nor lose the text.
    send->click();
    world.settleAll();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: E-Mails konnten nicht gesendet werden. "_s + kNoMailServer});
    EXPECT_FALSE(closed);
    EXPECT_EQ(screen->viewModel().textController().text(), u"Hallo"_s);

    window.window.resize(800, 900);
    lumrik::test::KitWindow::settle();
    EXPECT_FALSE(screen->isTwoColumns());
    // Deleted while the window and the world still exist, since its view model uses the toasts and
    // the client of the world. The last settle lets pending events run before those go too.
    delete screen;
    lumrik::test::KitWindow::settle();
}

