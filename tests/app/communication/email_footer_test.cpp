// The practice's e-mail footer on the communication settings: what is shown and edited, what saving writes
// (the footer column and nothing else), the AI draft through the backend's text function with its tidying,
// and the AI dialog's failure and success paths.
#include <gtest/gtest.h>

#include "app/data/services/communication/email_footer_ai_helper.h"
#include "app/ui/office/screens/communication/communication_screen.h"
#include "app/ui/office/screens/communication/footer_ai_dialog.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "backend/function_registry.h"
#include "tests/app/communication/communication_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using communication_test::CommunicationWorld;
using lumrik::test::KitWindow;

namespace {

// Both defaults are compared as whole strings, so a change to the app's wording or its line break
// has to be repeated here. The two differ in one word, "Dein" for the informal and "Ihr" for the
// formal form of address.
const QString kInformalDefault = u"<p>Mit freundlichen Grüßen<br>Dein Praxisteam</p>"_s;
const QString kFormalDefault = u"<p>Mit freundlichen Grüßen<br>Ihr Praxisteam</p>"_s;

// Until scriptAi has run, the backend has no function answering the draft request, and tests use
// that state as the failing AI service.
struct FooterWorld : CommunicationWorld {
    // Bodies the scripted function received, in order. The list grows across repeated scriptAi
    // calls, so index 0 stays the first request after the first scripting.
    std::vector<Row> aiRequests;

    // Practice A's row as the backend holds it, shown to the model.
    Office storedPractice()
    {
        const Row row = run(service.from(u"office"_s).select().eq(u"id"_s, Row(officeA)).single());
        return Office::fromJson(row);
    }

    Row storedPracticeRow() { return run(service.from(u"office"_s).select().eq(u"id"_s, Row(officeA)).single()); }

    // Takes the backend's row, swaps the footer in that copy and hands it to the model. The
    // backend is not written, so after a call with some footer the stored column still has its old
    // value; DraftFromADescription relies on this when it expects null there. The settling at the
    // end lets the model take the update before the test reads it.
    void showPractice(std::optional<QString> footer)
    {
        Office office = storedPractice();
        office.emailFooterHtml = std::move(footer);
        practice.add(office);
        settleAll();
    }

    // A later call replaces the earlier answer, which lets one test go through several replies.
    // The handler keeps a pointer to this world and its own copy of the answer.
    void scriptAi(FunctionResponse answer)
    {
        backend.registerServerFunction(u"gemini_text"_s, [this, answer](FunctionContext&, const Row& body) {
            aiRequests.push_back(body);
            return answer;
        });
    }
};

} // namespace

TEST(EmailFooter, ClientSanitizeTidiesTheDraft)
{
    struct Case {
        const char* name;
        QString text;
        QString want;
    };
    // The fence case has its language word in capitals and the style case has blanks inside the
    // closing tag, so matching must ignore case and allow for spacing. The "tablet" case needs the
    // match to end at the end of the tag name: a plain prefix match on "table" would strip it. The
    // last case goes in with 1600 characters and comes out with 1500.
    const Case cases[] = {
        {"fenced html", u"```HTML\n<p>Praxis Nord</p>\n```"_s, u"<p>Praxis Nord</p>"_s},
        {"image and table tags go, their text stays",
         u"<table><tr><td>Praxis <img src=\"x.png\">Nord</td></tr></table>"_s, u"Praxis Nord"_s},
        {"script with its content", u"<p>A</p><script type=\"x\">alert(1)</script><p>B</p>"_s, u"<p>A</p><p>B</p>"_s},
        {"style with its content", u"<STYLE>p{}</ style ><p>A</p>"_s, u"<p>A</p>"_s},
        {"page frame tags", u"<html><body><p>A</p></body></html>"_s, u"<p>A</p>"_s},
        {"kept tags", u"<p><b>A</b><br><a href=\"https://x.de\">x.de</a></p>"_s,
         u"<p><b>A</b><br><a href=\"https://x.de\">x.de</a></p>"_s},
        {"tables are no prefix of other names", u"<tablet>A</tablet>"_s, u"<tablet>A</tablet>"_s},
        {"cut to 1500", QString(1600, u'x'), QString(1500, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EmailFooterAiHelper::clientSanitize(c.text), c.want);
    }
}

TEST(EmailFooter, TheHelperAsksTheTextFunctionAndFailsOnItsRefusal)
{
    FooterWorld world;
    EmailFooterAiHelper helper(world.client);

    // Cleared right before the blank call, so the empty list below speaks for that call alone and
    // not for requests made during set-up.
    world.controls.clearRequests();
    EXPECT_EQ(world.run(helper.generateFooter(u"   "_s)), std::nullopt);
    EXPECT_TRUE(world.controls.requests().empty()) << "a blank description asks nothing";

    // Has to come before the first scriptAi, since afterwards the function exists and answers.
    EXPECT_THROW(world.run(helper.generateFooter(u"Praxis Nord"_s)), std::exception)
        << "this backend has no AI service";

    world.scriptAi({200, Row{{"text", "```html\n<p>Praxis Nord</p>\n```"}}});
    // 2 + 650 + 2 = 654 characters. Trimming comes first and leaves 650, then the cut leaves 600.
    // Cutting first would keep the two leading blanks and send just 598 letters.
    const QString longDescription = u"  "_s + QString(650, u'd') + u"  "_s;
    EXPECT_EQ(world.run(helper.generateFooter(longDescription)), u"<p>Praxis Nord</p>"_s);
    ASSERT_EQ(world.aiRequests.size(), 1u);
    // The whole body is compared, so an additional key would fail the test as well as a wrong
    // length.
    EXPECT_EQ(world.aiRequests[0], (Row{{"operation", "email_footer"}, {"input", std::string(600, 'd')}}));

    // Two kinds of failure are kept apart: a successful answer whose text is not a string gives no
    // value, while an error status throws. The model turns them into different toasts, as
    // DraftFromADescription shows.
    world.scriptAi({200, Row{{"text", 5}}});
    EXPECT_EQ(world.run(helper.generateFooter(u"x"_s)), std::nullopt) << "an answer without text";
    world.scriptAi({500, Row{{"error", "boom"}}});
    EXPECT_THROW(world.run(helper.generateFooter(u"x"_s)), std::exception);
}

TEST(EmailFooter, ShownFooterFollowsThePracticeUntilEditing)
{
    FooterWorld world;
    auto model = world.open();
    world.showPractice(std::nullopt);
    EXPECT_EQ(model->footerHtmlPreview(), kInformalDefault) << "none stored: the default";
    // Nothing is settled or pushed after the switch, so the preview must work out the form of
    // address when it is asked.
    world.formal = true;
    EXPECT_EQ(model->footerHtmlPreview(), kFormalDefault);

    // The blanks around the stored footer are dropped in the preview and in the field alike.
    world.showPractice(u"  <p>Praxis Nord</p>  "_s);
    EXPECT_EQ(model->footerHtmlPreview(), u"<p>Praxis Nord</p>"_s);
    EXPECT_EQ(model->footerHtmlController()->text(), u"<p>Praxis Nord</p>"_s);

    model->startEditingFooterHtml();
    EXPECT_TRUE(model->state().isEditingFooterHtml);
    model->footerHtmlController()->setText(u"<p>Neu</p>"_s);
    // While editing, the update reaches the model's stored side but not the field. The blank text
    // further down proves it: the preview then falls back to this new footer, not to the one from
    // before editing.
    world.showPractice(u"<p>Von einem anderen Gerät</p>"_s);
    EXPECT_EQ(model->footerHtmlController()->text(), u"<p>Neu</p>"_s) << "a practice update keeps the typed text";
    EXPECT_EQ(model->footerHtmlPreview(), u"<p>Neu</p>"_s);
    model->footerHtmlController()->setText(u"  "_s);
    EXPECT_EQ(model->footerHtmlPreview(), u"<p>Von einem anderen Gerät</p>"_s) << "blank text previews the stored one";

    // Cancelling refills the field from the latest practice, not from the text that was there when
    // editing began.
    model->cancelEditingFooterHtml();
    EXPECT_FALSE(model->state().isEditingFooterHtml);
    EXPECT_EQ(model->footerHtmlController()->text(), u"<p>Von einem anderen Gerät</p>"_s);
    // The formal flag is still set from above, hence the formal default.
    world.showPractice(std::nullopt);
    EXPECT_EQ(model->footerHtmlController()->text(), kFormalDefault) << "not editing: the field follows the practice";
    model->dispose();
}

TEST(EmailFooter, SavingWritesOnlyTheFooterColumn)
{
    // "typed" goes into the field, "stored" is expected both in the column and in the preview
    // afterwards.
    struct Case {
        const char* name;
        bool formal;
        QString typed;
        QString stored;
    };
    const Case cases[] = {
        {"typed footer, trimmed", false, u"  <p>Praxis Nord</p>\n"_s, u"<p>Praxis Nord</p>"_s},
        {"emptied footer stores the informal default", false, u"   "_s, kInformalDefault},
        {"emptied footer stores the formal default", true, QString(), kFormalDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps toasts, requests and the stored row of one case out of
        // the next.
        FooterWorld world;
        world.formal = c.formal;
        auto model = world.open();
        // Must come before the row is changed below, so that the model holds a practice with the
        // old messaging_enabled.
        world.showPractice(u"<p>Alt</p>"_s);
        // Changed meanwhile elsewhere; the model's copy still has the old value.
        world.run(world.service.from(u"office"_s).update(Row{{"messaging_enabled", false}}).eq(u"id"_s, Row(world.officeA)).list());

        model->startEditingFooterHtml();
        model->footerHtmlController()->setText(c.typed);
        // The update above also went to the office table and would otherwise be counted among the
        // save's requests.
        world.controls.clearRequests();
        world.finish(model->saveFooterHtml());

        const Row stored = world.storedPracticeRow();
        EXPECT_EQ(QString::fromStdString(stored["email_footer_html"].get<std::string>()), c.stored);
        EXPECT_EQ(stored["messaging_enabled"], Row(false)) << "the other column is not written back";
        // One request with one key. Sending the whole practice from the model's outdated copy
        // would undo the messaging_enabled change made in between.
        const std::vector<TableRequest> writes = world.requestsTo(u"office"_s);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].body.size(), 1u) << writes[0].body.dump();
        EXPECT_EQ(world.shownToasts(), QStringList{u"info: Footer gespeichert."_s});
        EXPECT_FALSE(model->state().isEditingFooterHtml);
        EXPECT_FALSE(model->state().isSavingFooterHtml);
        // No showPractice follows the save, so the model itself has to take over the saved footer;
        // otherwise the preview would still show "Alt".
        EXPECT_EQ(model->footerHtmlPreview(), c.stored);
        model->dispose();
    }
}

TEST(EmailFooter, SavingFailures)
{
    FooterWorld world;
    // No practice is shown before the first save, which therefore stops at the missing id.
    auto model = world.open();
    model->startEditingFooterHtml();
    world.finish(model->saveFooterHtml());
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Praxisdaten fehlen."_s}) << "the practice has no id";

    Office missing = world.storedPractice();
    // No office row is set up under this id, so the update matches nothing. That must be reported
    // as a failure although there is an id to save under.
    missing.id = 987654;
    world.practice.add(missing);
    world.settleAll();
    model->startEditingFooterHtml();
    model->footerHtmlController()->setText(u"<p>Neu</p>"_s);
    // Toasts pile up and the whole list is compared, so the one from the first save has to go.
    world.clearToasts();
    world.finish(model->saveFooterHtml());
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Footer konnte nicht gespeichert werden."_s});
    EXPECT_TRUE(model->state().isEditingFooterHtml) << "editing stays on";
    EXPECT_FALSE(model->state().isSavingFooterHtml);
    EXPECT_EQ(model->footerHtmlController()->text(), u"<p>Neu</p>"_s);
    model->dispose();
}

TEST(EmailFooter, DraftFromADescription)
{
    FooterWorld world;
    auto model = world.open();
    world.showPractice(u"<p>Alt</p>"_s);

    // Nothing is scripted yet, so the helper throws. The model catches that, shows a toast and
    // returns false, leaving both the field and the editing state alone.
    EXPECT_FALSE(world.run(model->generateFooterFromDescription(u"Praxis Nord, Hafenweg 2"_s)));
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: KI-Footer fehlgeschlagen. Bitte erneut versuchen."_s});
    EXPECT_FALSE(model->state().isEditingFooterHtml);
    EXPECT_EQ(model->footerHtmlController()->text(), u"<p>Alt</p>"_s);

    // This answer does contain text, but nothing is left once the fence is removed. The toast
    // differs from the one for a failed call.
    world.scriptAi({200, Row{{"text", "```html```"}}});
    world.clearToasts();
    EXPECT_FALSE(world.run(model->generateFooterFromDescription(u"Praxis Nord"_s)));
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Footer konnte nicht erzeugt werden."_s});

    world.scriptAi({200, Row{{"text", "<p><b>Praxis Nord</b><br>Hafenweg 2</p>"}}});
    world.clearToasts();
    EXPECT_TRUE(world.run(model->generateFooterFromDescription(u"Praxis Nord"_s)));
    EXPECT_TRUE(world.shownToasts().isEmpty());
    EXPECT_TRUE(model->state().isEditingFooterHtml) << "the draft waits for review";
    EXPECT_EQ(model->footerHtmlController()->text(), u"<p><b>Praxis Nord</b><br>Hafenweg 2</p>"_s);
    // showPractice gave "Alt" to the model alone, so the column is still null, and the draft has
    // not changed that.
    EXPECT_EQ(world.storedPracticeRow()["email_footer_html"], Row(nullptr)) << "nothing stored before saving";
    model->dispose();
}

TEST(EmailFooter, TheSettingsCardAndItsDialogs)
{
    FooterWorld world;
    world.permissions.add(OfficePermissions::admin());
    KitWindow window{1300, 900};
    auto* screen = window.add(new CommunicationScreen(std::make_shared<CommunicationViewModel>(world.dependencies()), {}));
    window.show();
    world.settleAll();
    // Pushed after the screen is built, so the card has to follow the practice and not just read
    // it once.
    world.showPractice(u"<p>Praxis Nord</p>"_s);
    KitWindow::settle();
    ASSERT_NE(screen->footerPreview(), nullptr);
    EXPECT_FALSE(screen->isFooterEditing());
    EXPECT_EQ(screen->footerPreview()->toPlainText(), u"Praxis Nord"_s);

    // "HTML einfügen" opens the field; "Abbrechen" closes it.
    screen->footerEditButton()->button()->click();
    KitWindow::settle();
    auto* choice = window.window.findChild<DialogAlert*>();
    ASSERT_NE(choice, nullptr);
    choice->primaryButton()->button()->click();
    world.settleAll();
    KitWindow::settle();
    EXPECT_TRUE(screen->isFooterEditing());
    EXPECT_EQ(screen->footerField()->text(), u"<p>Praxis Nord</p>"_s);
    screen->footerCancelButton()->button()->click();
    KitWindow::settle();
    EXPECT_FALSE(screen->isFooterEditing());

    // "Mit KI beschreiben": on this backend the dialog stays with its text.
    screen->footerEditButton()->button()->click();
    KitWindow::settle();
    // Looked up again because this click opens a new dialog; the earlier pointer belongs to the
    // one already answered.
    choice = window.window.findChild<DialogAlert*>();
    ASSERT_NE(choice, nullptr);
    choice->extraButton()->button()->click();
    world.settleAll();
    KitWindow::settle();
    auto* dialog = window.window.findChild<FooterAiDialog*>();
    ASSERT_NE(dialog, nullptr);
    // With no function scripted, aiRequests would stay empty even if a request went out. The
    // missing toast is the real proof, since a request would have failed and shown one.
    dialog->primaryButton()->button()->click();
    world.settleAll();
    EXPECT_TRUE(world.aiRequests.empty());
    EXPECT_TRUE(world.shownToasts().isEmpty()) << "a blank description asks nothing";
    dialog->description().setText(u"Praxis Nord, Hafenweg 2"_s);
    dialog->primaryButton()->button()->click();
    world.settleAll();
    KitWindow::settle();
    // The same pointer means the dialog stayed open instead of closing and coming back. The checks
    // after it make sure the user can try again at once: not busy, text kept, button and field
    // enabled.
    ASSERT_EQ(window.window.findChild<FooterAiDialog*>(), dialog);
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_EQ(dialog->description().text(), u"Praxis Nord, Hafenweg 2"_s);
    EXPECT_EQ(dialog->primaryButton()->button()->text(), u"Erzeugen"_s);
    EXPECT_TRUE(dialog->primaryButton()->button()->isEnabled());
    EXPECT_TRUE(dialog->descriptionField()->isEnabled());
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: KI-Footer fehlgeschlagen. Bitte erneut versuchen."_s});
    EXPECT_FALSE(screen->isFooterEditing());

    // A draft closes the dialog and shows the field with it.
    world.scriptAi({200, Row{{"text", "<p>Praxis Nord</p><p>Hafenweg 2</p>"}}});
    // The retry uses the description left from the failed attempt. Once this succeeds the dialog
    // is gone, so the pointer must not be used any further.
    dialog->primaryButton()->button()->click();
    world.settleAll();
    KitWindow::settle();
    EXPECT_EQ(window.window.findChild<FooterAiDialog*>(), nullptr);
    EXPECT_TRUE(screen->isFooterEditing());
    EXPECT_EQ(screen->footerField()->text(), u"<p>Praxis Nord</p><p>Hafenweg 2</p>"_s);
}
