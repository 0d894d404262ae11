// The template editor on the embedded backend: saving over the live row or beside a soft-deleted one,
// placeholders at the cursor, the format switch and the preview with the practice's own name and footer;
// its page leaving with and without changes.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include "app/data/database/daos/email_template_dao.h"
#include "app/ui/office/screens/communication/email_preview_card.h"
#include "app/ui/office/screens/communication/email_template_detail_screen.h"
#include "app/ui/office/screens/communication/sent_email_detail_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/communication/communication_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using communication_test::CommunicationWorld;

namespace {

// The editor's dependencies are wired to this world: lookups go to the real DAO and updates to the
// real entity store, while the practice and the outcome of adding a template can be set by the
// test.
struct EditorWorld : CommunicationWorld {
    // Read anew whenever the model asks for the practice. Empty stands for a practice that is not
    // available.
    std::optional<Office> office;
    // Makes adding a template return nothing without touching the store.
    bool failAdd = false;

    // The title is set to the identifier, so a test can see that saving writes the proper title
    // over it. The returned row carries the id by which the tests find it again.
    EmailTemplate addTemplate(const QString& identifier, const QString& body, bool deleted = false)
    {
        EmailTemplate row;
        row.officeId = officeA;
        row.identifier = identifier;
        row.title = identifier;
        row.body = body;
        row.deleted = deleted;
        return added(std::move(row));
    }

    // The callbacks hold a pointer to this world, so it has to outlive the models built from them.
    EmailTemplateDetailViewModel::Dependencies editorDependencies()
    {
        auto dao = sync_test::daoOf(database.db, &AppDatabase::emailTemplateDao);
        return {
            .getOffice = [this]() -> QCoro::Task<std::optional<Office>> { co_return office; },
            .getOfficeId = [this]() -> QCoro::Task<qint64> { co_return officeA; },
            .getByIdentifier = [dao](qint64 officeId, QString identifier) {
                return dao->getByIdentifier(officeId, std::move(identifier));
            },
            .add = [this](EmailTemplate row) -> QCoro::Task<std::optional<EmailTemplate>> {
                if (failAdd)
                    co_return std::nullopt;
                co_return co_await entities.add<EmailTemplate>(std::move(row));
            },
            .update = [this](EmailTemplate row) { return entities.update<EmailTemplate>(std::move(row)); },
            .toasts = toasts,
        };
    }

    std::shared_ptr<EmailTemplateDetailViewModel> editor(const QString& title, const QString& text)
    {
        auto model = std::make_shared<EmailTemplateDetailViewModel>(editorDependencies(), title, text);
        model->setDialogParent(&screen);
        return model;
    }

    // Reads the backend's rows, soft-deleted ones included, so a test can check that such a row
    // was left alone.
    std::vector<EmailTemplate> storedTemplates()
    {
        std::vector<EmailTemplate> rows;
        for (const Row& row : rowsOf(u"email_templates"_s))
            rows.push_back(EmailTemplate::fromJson(row));
        return rows;
    }

    bool save(EmailTemplateDetailViewModel& model)
    {
        bool saved = false;
        // Model and result are passed as parameters because a coroutine copies those into its own
        // frame, whereas captures would stay in the temporary lambda. The result starts as false,
        // so a save that never reaches the assignment counts as not saved.
        finish([](EmailTemplateDetailViewModel* m, bool* out) -> QCoro::Task<void> {
            *out = co_await m->saveTemplate();
        }(&model, &saved));
        return saved;
    }
};

} // namespace

TEST(EmailTemplateEditor, SavesOverTheLiveRowAndBesideASoftDeletedOne)
{
    EditorWorld world;
    const EmailTemplate live = world.addTemplate(u"birthday"_s, u"alt"_s);
    const EmailTemplate gone = world.addTemplate(u"recall"_s, u"weg"_s, true);
    world.settleAll();

    // The editor is given a title, not an identifier. This title leads to the "birthday" row and
    // the one below to "recall", which is why the first save updates and the second meets a
    // soft-deleted row.
    auto birthday = world.editor(u"Geburtstagsgruß"_s, u"alt"_s);
    birthday->bodyController().setText(u"  Alles Gute, {{patient_vorname}}!  "_s);
    EXPECT_TRUE(world.save(*birthday));
    EXPECT_FALSE(birthday->state().isSaving);

    auto recall = world.editor(u"Folgerezept-Erinnerung"_s, QString());
    recall->bodyController().setText(u"Neu"_s);
    EXPECT_TRUE(world.save(*recall));
    EXPECT_EQ(world.shownToasts(), (QStringList{u"info: Vorlage gespeichert."_s, u"info: Vorlage gespeichert."_s}));

    const std::vector<EmailTemplate> rows = world.storedTemplates();
    ASSERT_EQ(rows.size(), 3u) << "the live row updated, one row added beside the deleted one";
    // Rows are told apart by id, since two of them share the identifier "recall". Whatever is
    // neither of the two known ids must be the added row.
    for (const EmailTemplate& row : rows) {
        SCOPED_TRACE(row.identifier.toStdString());
        if (row.id == live.id) {
            EXPECT_EQ(row.body, u"Alles Gute, {{patient_vorname}}!"_s) << "trimmed";
            EXPECT_EQ(row.title, u"Geburtstagsgruß"_s);
        } else if (row.id == gone.id) {
            EXPECT_EQ(row.body, u"weg"_s);
            EXPECT_TRUE(row.deleted);
        } else {
            EXPECT_EQ(row.identifier, u"recall"_s);
            EXPECT_EQ(row.title, u"Folgerezept-Erinnerung"_s);
            EXPECT_EQ(row.body, u"Neu"_s);
            EXPECT_FALSE(row.deleted);
        }
    }

    world.clearToasts();
    // No template is stored for the title below, so saving takes the add path and runs into this
    // switch.
    world.failAdd = true;
    auto failing = world.editor(u"Mahnung"_s, u"x"_s);
    EXPECT_FALSE(world.save(*failing));
    EXPECT_FALSE(failing->state().isSaving);
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Vorlage konnte nicht gespeichert werden."_s});
    EXPECT_EQ(failing->bodyController().text(), u"x"_s) << "the text stays";
}

TEST(EmailTemplateEditor, InsertsPlaceholdersAtTheCursor)
{
    EditorWorld world;
    auto model = world.editor(u"Rechnung"_s, u"Hallo Welt"_s);
    EXPECT_EQ(model->placeholders().size(), 9);

    // "Hallo Welt" has 10 characters and the token 5, so the cursor ends at 15.
    model->insertPlaceholder(u"{{x}}"_s);
    EXPECT_EQ(model->bodyController().text(), u"Hallo Welt{{x}}"_s) << "no selection: at the end";
    EXPECT_EQ(model->selection(), (EmailTemplateDetailViewModel::Selection{15, 15}));

    // Positions 6 to 10 cover "Welt", which is replaced. The token has 19 characters, so the
    // cursor lands at 6 + 19 = 25, in front of the earlier token.
    model->setSelection({6, 10});
    model->insertPlaceholder(u"{{patient_vorname}}"_s);
    EXPECT_EQ(model->bodyController().text(), u"Hallo {{patient_vorname}}{{x}}"_s);
    EXPECT_EQ(model->selection(), (EmailTemplateDetailViewModel::Selection{25, 25}));

    // An empty selection at 0 is a real cursor at the start and must not be mistaken for having no
    // selection, which would append the text.
    model->setSelection({0, 0});
    model->insertPlaceholder(u"A"_s);
    EXPECT_EQ(model->bodyController().text(), u"AHallo {{patient_vorname}}{{x}}"_s);
    model->dispose();
}

TEST(EmailTemplateEditor, PreviewUsesThePracticeAndTheFormat)
{
    EditorWorld world;
    Office office;
    // Outer blanks and markup characters in one name: the previews below expect it trimmed and
    // escaped.
    office.name = u"  <b>Ö & Co</b> "_s;
    office.emailFooterHtml = u"<p>{{praxis_name}}</p>"_s;
    world.office = office;
    auto model = world.editor(u"Geburtstagsgruß"_s, u"Hallo\n\n\n\n{{praxis_name}}"_s);
    // The format is chosen from the text itself: this one has no tags and is plain, while the
    // second editor below starts with a paragraph tag and is HTML.
    EXPECT_EQ(model->state().format, EmailBodyFormat::plainText);
    EXPECT_EQ(model->previewFooterHtml(), std::nullopt) << "before the practice is loaded";
    // Until the practice is loaded, a sample name stands in for the placeholder.
    EXPECT_TRUE(model->previewBodyHtml().contains(u"Mustermann Physiotherapie"_s));

    // Loading the practice is asynchronous, so the previews change only after settling.
    model->attachContext();
    world.settleAll();
    // The placeholder inside the footer is filled too, and the inserted name is escaped while the
    // footer's own tags stay.
    EXPECT_EQ(model->previewFooterHtml(), u"<p>&lt;b&gt;Ö &amp; Co&lt;/b&gt;</p>"_s);
    EXPECT_TRUE(model->previewBodyHtml().endsWith(u"&lt;b&gt;Ö &amp; Co&lt;/b&gt;</div>"_s)) << model->previewBodyHtml().toStdString();

    model->setFormat(EmailBodyFormat::html);
    EXPECT_EQ(model->state().format, EmailBodyFormat::html);
    EXPECT_TRUE(model->bodyController().text().startsWith(u"<div style="_s));
    // Switching rewrites the text, so old positions no longer fit and the cursor goes to its end.
    EXPECT_EQ(model->selection().start, int(model->bodyController().text().size()));
    EXPECT_TRUE(model->previewBodyHtml().contains(u"&lt;b&gt;Ö &amp; Co&lt;/b&gt;"_s)) << "escaped in HTML too";
    model->setFormat(EmailBodyFormat::plainText);
    // The way back removes the HTML wrapper and leaves the placeholder unfilled, so the conversion
    // works on the template and not on the preview.
    EXPECT_EQ(model->bodyController().text(), u"Hallo\n\n{{praxis_name}}"_s) << "four line feeds come back as two";

    // The first model has already loaded its practice, so a new editor is made for the changed
    // one. A footer of blanks counts as none.
    office.emailFooterHtml = u"   "_s;
    world.office = office;
    auto bare = world.editor(u"Mahnung"_s, u"<p>x</p>"_s);
    EXPECT_EQ(bare->state().format, EmailBodyFormat::html);
    bare->attachContext();
    world.settleAll();
    EXPECT_EQ(bare->previewFooterHtml(), std::nullopt);
    bare->bodyController().setText(u" "_s);
    EXPECT_EQ(bare->previewBodyHtml(), u"<div></div>"_s);
    model->dispose();
    bare->dispose();
}

namespace {

// The world is declared before the window and so is destroyed after it, which keeps what the
// editor model refers to alive while widgets go away.
struct EditorPage {
    EditorWorld world;
    lumrik::test::KitWindow window{1200, 900};
    EmailTemplateDetailScreen* screen = nullptr;
    // Counts the close calls, so a test notices a page that closes twice as well as one that does
    // not close.
    int closed = 0;

    explicit EditorPage(const QString& text)
    {
        screen = window.add(new EmailTemplateDetailScreen(world.editor(u"Geburtstagsgruß"_s, text), world.clock));
        screen->setClose([this] { ++closed; });
        window.show();
        settle();
    }
    ~EditorPage()
    {
        // Deleted by hand while world and window still exist, so that work triggered by the
        // deletion can be settled. Qt takes a deleted child off its parent, so the window does not
        // delete it again.
        delete screen;
        settle();
    }
    // The world's pending work goes first, as its results are what the window then has to process.
    void settle()
    {
        world.settleAll();
        lumrik::test::KitWindow::settle();
    }
    DialogAlert* dialog() const { return window.window.findChild<DialogAlert*>(); }
};

} // namespace

TEST(EmailTemplateEditorPage, CancelAsksOnlyAfterAnEdit)
{
    {
        EditorPage page(u"Hallo"_s);
        // Not awaited: when cancel asks a question it waits for an answer that the test itself has
        // to click.
        detach(page.screen->cancel());
        page.settle();
        EXPECT_EQ(page.dialog(), nullptr);
        EXPECT_EQ(page.closed, 1);
    }
    {
        EditorPage page(u"Hallo"_s);
        QPlainTextEdit* editor = page.screen->textField()->plainTextEdit();
        ASSERT_NE(editor, nullptr);
        editor->moveCursor(QTextCursor::End);
        // Typed as key events, so the change takes the same way through the editor widget as a
        // user's input.
        QTest::keyClicks(editor, u" "_s);
        page.settle();
        detach(page.screen->cancel());
        page.settle();
        DialogAlert* ask = page.dialog();
        ASSERT_NE(ask, nullptr) << "a trailing blank is a change";
        QStringList texts;
        for (BaseText* text : ask->findChildren<BaseText*>())
            texts << text->text();
        EXPECT_TRUE(texts.contains(u"Änderungen verwerfen?"_s)) << texts.join(u'|').toStdString();
        // The primary button confirms discarding, and the page then closes exactly once.
        ask->primaryButton()->button()->click();
        page.settle();
        EXPECT_EQ(page.closed, 1);
    }
}

TEST(EmailTemplateEditorPage, ChipInsertsAtTheEditorsCursorAndThePreviewFollows)
{
    EditorPage page(u"Hallo !"_s);
    QPlainTextEdit* editor = page.screen->textField()->plainTextEdit();
    ASSERT_NE(editor, nullptr);
    QTextCursor cursor = editor->textCursor();
    // Position 6 lies between the blank and the exclamation mark.
    cursor.setPosition(6);
    editor->setTextCursor(cursor);
    ButtonOutlined* chip = nullptr;
    // The chip is found through its "token" property, so the test does not depend on the label
    // shown.
    for (ButtonOutlined* button : page.screen->findChildren<ButtonOutlined*>()) {
        if (button->property("token").toString() == u"{{patient_vorname}}")
            chip = button;
    }
    ASSERT_NE(chip, nullptr);
    KitButton* press = chip->findChild<KitButton*>();
    ASSERT_NE(press, nullptr);
    press->click();
    page.settle();
    EXPECT_EQ(editor->toPlainText(), u"Hallo {{patient_vorname}}!"_s);
    // 6 + 19 = 25, directly after the inserted token and before the exclamation mark.
    EXPECT_EQ(editor->textCursor().position(), 25);
    EXPECT_TRUE(page.screen->preview()->values().bodyHtml.contains(u"Hallo Max!"_s));
    EXPECT_EQ(page.screen->preview()->values().subject, u"Geburtstagsgruß"_s);
    EXPECT_EQ(page.screen->preview()->avatarLabel(), u"DP"_s);
    EXPECT_TRUE(page.screen->isTwoColumns());
    // The window starts 1200 wide with two columns and falls back to one at 650, so the switch
    // lies somewhere between these widths.
    page.window.window.resize(650, 900);
    page.settle();
    EXPECT_FALSE(page.screen->isTwoColumns());
}
