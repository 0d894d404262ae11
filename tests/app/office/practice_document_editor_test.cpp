// The practice document editor on the embedded backend: the placeholder insertion, the text it starts
// from and keeps while typing, the new version in the row in force (duplicates soft-deleted), the version
// following the practice's data, the refused and failed saves; the page with its sections, preview,
// confirmation and cancel paths.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include "app/data/documents/practice_document_text.h"
#include "app/ui/office/screens/office/documents/practice_document_editor_screen.h"
#include "app/ui/office/screens/office/documents/practice_document_editor_view_model.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

// Selection ends are character offsets into "Hallo Welt", which is 10 characters long, as is
// "{{praxis}}". The function is checked on its own here; the view model's insertPlaceholder() and
// the page's chips are covered further down.
TEST(PracticeDocumentEditor, PlaceholderGoesToTheCursorOrReplacesTheSelection)
{
    // A start or end of -1 stands for a missing cursor. The expected result pairs the new text
    // with the caret position directly behind the inserted placeholder.
    struct Case {
        const char* name;
        int start;
        int end;
        PlaceholderInsertion want;
    };
    // For the selection 6 to 10, "Welt" is removed and "Hallo " keeps 6 characters, so the caret
    // lands at 6 + 10 = 16. Swapped ends give the same result, and offsets past the text fall back
    // to its end: 10 + 10 = 20. With one end at -1 the other is ignored, so 3 does not become an
    // insertion point.
    const std::vector<Case> cases = {
        {"no cursor: appended", -1, -1, {u"Hallo Welt{{praxis}}"_s, 20}},
        {"only one end missing", 3, -1, {u"Hallo Welt{{praxis}}"_s, 20}},
        {"cursor at the start", 0, 0, {u"{{praxis}}Hallo Welt"_s, 10}},
        {"selection replaced", 6, 10, {u"Hallo {{praxis}}"_s, 16}},
        {"selection made backwards", 10, 6, {u"Hallo {{praxis}}"_s, 16}},
        {"beyond the end", 40, 50, {u"Hallo Welt{{praxis}}"_s, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(insertPlaceholderInto(u"Hallo Welt"_s, c.start, c.end, u"{{praxis}}"_s), c.want);
    }
    // The order counts as well as the content: the page test clicks the first chip and expects
    // {{praxis}}, and it expects eight chips. A new or moved placeholder has to be changed in both
    // places.
    QStringList shown;
    for (const PracticeDocumentPlaceholder& entry : practiceDocumentPlaceholders())
        shown << entry.placeholder;
    EXPECT_EQ(shown, QStringList({u"{{praxis}}"_s, u"{{inhaber}}"_s, u"{{strasse}}"_s, u"{{plz_ort}}"_s,
                                  u"{{anschrift}}"_s, u"{{telefon}}"_s, u"{{email}}"_s, u"{{website}}"_s}));
}

namespace {

// The backend, the local store and the office service for one test. The SyncWorld base is
// constructed before the members, which is why the office initializer may already use *this.
struct DocumentEditorWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();

    // The practice is loaded up front because make() waits until the view model has an office.
    DocumentEditorWorld() { run(office->initialLoadFromRemote()); }

    // Rows of practice A, as the backend stores them, mirrored locally.
    void seedDocuments(Row rows)
    {
        // The practice id is always overwritten, while a title is filled in just where the test
        // gave none. Ids are not set here, so tests that need them read them back from the stored
        // rows.
        for (Row& row : rows) {
            row["office_id"] = officeA;
            if (!row.contains("title"))
                row["title"] = "Einwilligungserklärung";
        }
        // Two steps are needed: seed() fills the backend, and the load brings the rows into the
        // local store that the view model observes. Without the load, an open editor would not
        // notice the new rows. The rows are moved away, so they can't be used after this line.
        seed(u"office_document"_s, std::move(rows));
        run(entities.initialLoadFromRemote<OfficeDocument>());
    }

    // Builds an editor for one document type and returns it once it is ready to be read. Tests
    // rely on this when they dereference vm->office() without checking it.
    std::shared_ptr<PracticeDocumentEditorViewModel> make(const QString& type = u"einwilligung"_s)
    {
        // Copied into a local so that the officeId lambda captures the number and not the world.
        const qint64 id = officeA;
        auto vm = std::make_shared<PracticeDocumentEditorViewModel>(
            PracticeDocumentEditorViewModel::Dependencies{
                .documents = entities.observe<OfficeDocument>(),
                .office = office->observeOffice(),
                .officeId = [id]() -> QCoro::Task<qint64> { co_return id; },
                .entities = sync_test::unowned(entities),
                .toasts = toasts,
                .clock = &clock,
            },
            type);
        // Being initialised is not enough, since the practice arrives through its own stream; the
        // preview and the version both need it. The events still queued are then drained so that a
        // test starts from a settled state.
        lumrik::test::runUntil([&] { return vm->isInitialised() && vm->office().has_value(); });
        lumrik::test::drainEvents();
        return vm;
    }

    // Toasts are recorded as one string of kind and text, for example "info: Neue Fassung
    // gespeichert.", so a single comparison checks both.
    QStringList shown() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
    // Reads through the service and not from the local store, so the assertions see what a save
    // really wrote.
    Row documentRow(qint64 id)
    {
        return run(service.from(u"office_document"_s).select().eq(u"id"_s, id).single());
    }
    // Soft-deleted rows are included, which lets the save test count them.
    std::vector<Row> documentRows() { return rowsOf(u"office_document"_s); }
};

} // namespace

// The text in force is the one from the live, non-blank row with the lowest id for the type, or
// else the built-in text. It is also the baseline for hasChanges(), so a freshly opened editor
// reports no change even when no row exists.
TEST(PracticeDocumentEditorViewModel, StartsFromTheTextInForce)
{
    const QString fallback = defaultPracticeDocumentTemplate(u"einwilligung"_s);
    struct Case {
        const char* name;
        Row rows;
        QString text;
    };
    const std::vector<Case> cases = {
        {"no row: the built-in text", Row::array(), fallback},
        {"a blank row counts as none", Row::array({Row{{"type", "einwilligung"}, {"content", " \n "}}}), fallback},
        {"the lower id of two", Row::array({Row{{"type", "einwilligung"}, {"content", "Erste"}},
                                            Row{{"type", "einwilligung"}, {"content", "Zweite"}}}),
         u"Erste"_s},
        {"other types and deleted rows aside",
         Row::array({Row{{"type", "datenschutz"}, {"content", "Datenschutz"}},
                     Row{{"type", "einwilligung"}, {"content", "Gelöscht"}, {"deleted", true}}}),
         fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that rows seeded by one can't decide the result of the
        // next.
        DocumentEditorWorld world;
        if (!c.rows.empty())
            world.seedDocuments(c.rows);
        auto vm = world.make();
        EXPECT_EQ(vm->textController->text(), c.text);
        EXPECT_FALSE(vm->hasChanges());
        EXPECT_EQ(vm->isDefault(), c.text == fallback);
        EXPECT_EQ(vm->title(), u"Einwilligungserklärung"_s);
        vm->dispose();
    }
}

TEST(PracticeDocumentEditorViewModel, TypingIsKeptAndThePreviewFillsThePlaceholders)
{
    DocumentEditorWorld world;
    world.seedDocuments(Row::array({Row{{"type", "einwilligung"}, {"content", "Erste"}}}));
    auto vm = world.make();
    const QString practice = vm->office()->name.value_or(QString());
    // With an empty name the preview check below would hold without showing that a name was filled
    // in.
    ASSERT_FALSE(practice.isEmpty());

    vm->textController->setText(u"Einwilligung bei "_s);
    vm->insertPlaceholder(u"{{praxis}}"_s);
    EXPECT_EQ(vm->textController->text(), u"Einwilligung bei {{praxis}}"_s) << "no cursor: appended";
    EXPECT_EQ(vm->previewText(), u"Einwilligung bei "_s + practice);
    // Offsets 0 to 12 cover the word "Einwilligung". Its replacement "{{inhaber}}" has 11
    // characters, so the caret is expected at 11.
    vm->setSelection(0, 12);
    vm->insertPlaceholder(u"{{inhaber}}"_s);
    EXPECT_EQ(vm->textController->text(), u"{{inhaber}} bei {{praxis}}"_s) << "the selection replaced";
    EXPECT_EQ(vm->selectionStart(), 11);
    EXPECT_TRUE(vm->hasChanges());

    // A later list of rows leaves the typed text alone but moves what counts as a change.
    world.seedDocuments(Row::array({Row{{"type", "datenschutz"}, {"content", "Neu"}}}));
    // The new rows must have reached the view model before the check; otherwise the text would be
    // unchanged merely because nothing had arrived yet.
    lumrik::test::drainEvents();
    EXPECT_EQ(vm->textController->text(), u"{{inhaber}} bei {{praxis}}"_s);

    // Resetting changes the edited text and writes nothing. The row still holds "Erste", so the
    // built-in text is itself an unsaved change.
    vm->resetToDefault();
    EXPECT_TRUE(vm->isDefault());
    EXPECT_TRUE(vm->hasChanges()) << "the stored own text is still in force";
    vm->textController->setText(u"Erste"_s);
    EXPECT_FALSE(vm->hasChanges()) << "exactly the text in force";
    // Saving trims the text but this comparison does not, so a single trailing space already
    // counts as a change.
    vm->textController->setText(u"Erste "_s);
    EXPECT_TRUE(vm->hasChanges()) << "compared without trimming";
    vm->dispose();
}

TEST(PracticeDocumentEditorViewModel, SavesANewVersionInTheRowInForce)
{
    DocumentEditorWorld world;
    // Two live rows of the same type set up the duplicate case. The first carries the version
    // "alt", so a version that was not rewritten would fail the pattern below.
    world.seedDocuments(Row::array({Row{{"type", "einwilligung"}, {"content", "Erste"}, {"version", "alt"}},
                                    Row{{"type", "einwilligung"}, {"content", "Zweite"}}}));
    const std::vector<Row> before = world.documentRows();
    const qint64 first = before[0]["id"];
    const qint64 second = before[1]["id"];
    auto vm = world.make();
    vm->textController->setText(u"  Neuer Text von {{praxis}}\n"_s);
    ASSERT_TRUE(world.run(vm->save()));
    EXPECT_FALSE(vm->state().isSaving);

    const Row kept = world.documentRow(first);
    EXPECT_EQ(kept["content"], "Neuer Text von {{praxis}}") << "trimmed, placeholders unfilled";
    EXPECT_EQ(kept["title"], "Einwilligungserklärung");
    EXPECT_EQ(kept["deleted"], false);
    const QString version = QString::fromStdString(kept["version"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(u"^ew-[0-9a-f]{8}$"_s).match(version).hasMatch()) << version.toStdString();
    // The version is derived from the appendix version, the type and the trimmed text with its
    // placeholders filled from the practice. The stored content keeps the placeholders, so the two
    // come from different forms of the same text.
    EXPECT_EQ(version, practiceDocumentVersion(practiceDocumentAppendixVersion(u"einwilligung"_s), u"einwilligung"_s,
                                               renderPracticeDocumentText(u"Neuer Text von {{praxis}}"_s, vm->office())));
    EXPECT_EQ(world.documentRow(second)["deleted"], true) << "the duplicate is soft-deleted";
    EXPECT_EQ(world.documentRows().size(), 2u) << "nothing added";
    vm->dispose();

    // A privacy statement without a row: a new one.
    auto privacy = world.make(u"datenschutz"_s);
    privacy->textController->setText(u"Datenschutz bei {{praxis}}"_s);
    ASSERT_TRUE(world.run(privacy->save()));
    std::optional<Row> added;
    for (const Row& row : world.documentRows()) {
        if (row["type"] == "datenschutz")
            added = row;
    }
    // Stops the test here if no row was added, since the checks below dereference the optional.
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ((*added)["title"], "Datenschutzerklärung");
    EXPECT_EQ((*added)["office_id"], world.officeA);
    EXPECT_TRUE((*added)["file_url"].is_null());
    EXPECT_TRUE(QString::fromStdString((*added)["version"].get<std::string>()).startsWith(u"ds-"_s));
    privacy->dispose();
}

// The version depends on the filled-in text, so a new street changes it while the stored content
// stays "Praxis in {{strasse}}".
TEST(PracticeDocumentEditorViewModel, AChangedPracticeAddressAloneMakesANewVersion)
{
    DocumentEditorWorld world;
    auto vm = world.make();
    vm->textController->setText(u"Praxis in {{strasse}}"_s);
    ASSERT_TRUE(world.run(vm->save()));
    lumrik::test::runUntil([&] { return !world.documentRows().empty(); });
    const qint64 id = world.documentRows().front()["id"];
    const Row firstVersion = world.documentRow(id)["version"];

    // The street is changed directly in the backend, past the view model; the reload on the next
    // line brings it to the observed office.
    world.run(world.service.from(u"office"_s).update(Row{{"street", "Neue Straße"}}).eq(u"id"_s, world.officeA).execute());
    world.run(world.office->initialLoadFromRemote());
    lumrik::test::runUntil([&] { return vm->office() && vm->office()->street == u"Neue Straße"_s; });
    // Waits until the first save has come back as the text in force. From here the text counts as
    // unchanged, yet save() still writes: skipping an unchanged text is done by the page's
    // onSave(), not by the view model.
    lumrik::test::runUntil([&] { return !vm->hasChanges(); });
    ASSERT_TRUE(world.run(vm->save()));
    EXPECT_NE(world.documentRow(id)["version"], firstVersion);
    EXPECT_EQ(world.documentRow(id)["content"], "Praxis in {{strasse}}");
    vm->dispose();
}

// The two failures are reported in different places. An empty text is refused by the view model
// with its own toast; a failed write just returns false, and the page shows the error.
TEST(PracticeDocumentEditorViewModel, RefusesAnEmptyTextAndReportsAFailedWrite)
{
    DocumentEditorWorld world;
    auto vm = world.make();
    vm->textController->setText(u"  \n \t\n"_s);
    EXPECT_FALSE(world.run(vm->save()));
    EXPECT_EQ(world.shown(), QStringList{u"blocked: Der Text darf nicht leer sein."_s});
    EXPECT_TRUE(world.requestsTo(u"office_document"_s).empty()) << "nothing written";

    world.toasts->shown.clear();
    vm->textController->setText(u"Text"_s);
    // Makes the next table request to office_document fail once, which here is the write made by
    // save().
    world.controls.failNext(1, BackendError(u"offline"_s), {.kind = RequestKind::Table, .target = u"office_document"_s});
    world.log.clear();
    EXPECT_FALSE(world.run(vm->save()));
    // The flag has to be released on the failure path too, or the editor would stay in its saving
    // state.
    EXPECT_FALSE(vm->state().isSaving);
    EXPECT_TRUE(world.documentRows().empty());
    EXPECT_TRUE(world.shown().isEmpty()) << "the page reports it";
    vm->dispose();
}

namespace {

// The world is declared first and so destroyed last, outliving the window and the view model that
// use it.
struct DocumentEditorPage {
    DocumentEditorWorld world;
    KitWindow window{1400, 900};
    std::shared_ptr<PracticeDocumentEditorViewModel> vm;
    PracticeDocumentEditorScreen* screen = nullptr;
    int closed = 0;

    DocumentEditorPage()
    {
        vm = world.make();
        screen = window.add(new PracticeDocumentEditorScreen(vm, world.toasts));
        // Closing is replaced by a counter, so the page stays usable and one test can go through
        // several save and cancel rounds.
        screen->setClose([this] { ++closed; });
        window.show();
        KitWindow::settle();
    }

    // Gives the card of the last open dialog, or null if none is open or the card is not a
    // DialogAlert. Settling first lets a dialog that was just requested appear.
    DialogAlert* openDialog()
    {
        KitWindow::settle();
        const QList<DialogHost*> hosts = DialogHost::openHosts(&window.window);
        return hosts.isEmpty() ? nullptr : qobject_cast<DialogAlert*>(hosts.last()->card());
    }
    // Call this after starting onSave() or onCancel() and before running the returned task to its
    // end, because the task waits for this answer. A failed ASSERT leaves just this helper, not
    // the calling test.
    void answer(bool yes)
    {
        DialogAlert* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(yes ? dialog->primaryButton()->button() : dialog->cancelButton()->button(), Qt::LeftButton);
        KitWindow::settle();
    }
};

} // namespace

TEST(PracticeDocumentEditorScreen, ShowsTheConsequenceOnlyForAChangeAndPreviewsTheText)
{
    DocumentEditorPage page;
    EXPECT_EQ(page.screen->frame()->title(), u"Einwilligungserklärung"_s);
    EXPECT_EQ(page.screen->frame()->id(), u"practice-document-einwilligung"_s);
    EXPECT_FALSE(page.screen->warningSection()->isVisible());
    EXPECT_FALSE(page.screen->resetButton()->isVisible()) << "the built-in text needs no reset";
    ASSERT_EQ(page.screen->placeholderChips().size(), 8);

    // Unchanged: "Speichern" only closes.
    page.world.run(page.screen->onSave());
    EXPECT_EQ(page.closed, 1);
    EXPECT_EQ(page.openDialog(), nullptr);

    page.vm->textController->setText(u"# Einwilligung\nIch willige ein bei "_s);
    QTest::mouseClick(page.screen->placeholderChips().front()->button(), Qt::LeftButton);
    KitWindow::settle();
    EXPECT_EQ(page.screen->textEdit()->toPlainText(), u"# Einwilligung\nIch willige ein bei {{praxis}}"_s);
    // The caret must follow the inserted placeholder so that typing can go on behind it; here that
    // is also the end of the text.
    EXPECT_EQ(page.screen->textEdit()->textCursor().position(), page.screen->textEdit()->toPlainText().size());
    EXPECT_TRUE(page.screen->warningSection()->isVisible());
    EXPECT_TRUE(page.screen->resetButton()->isVisible());
    EXPECT_EQ(page.screen->previewedText(), page.vm->previewText());
    // The fallback "?" makes the check fail for a missing name, whereas endsWith() with an empty
    // string would be true for every text.
    EXPECT_TRUE(page.screen->previewedText().endsWith(page.vm->office()->name.value_or(u"?"_s)));

    // No row is stored in this world, so the built-in text is also the text in force. Resetting
    // therefore removes the change, and the warning and the reset button both disappear.
    QTest::mouseClick(page.screen->resetButton()->button(), Qt::LeftButton);
    KitWindow::settle();
    EXPECT_FALSE(page.screen->warningSection()->isVisible());
    EXPECT_FALSE(page.screen->resetButton()->isVisible());
}

TEST(PracticeDocumentEditorScreen, SavesAfterTheConfirmationAndAsksBeforeDiscarding)
{
    DocumentEditorPage page;
    page.vm->textController->setText(u"Meine Einwilligung"_s);

    // Cancel with a change asks; keeping the text keeps the page.
    QCoro::Task<void> cancelling = page.screen->onCancel();
    // A QCoro task starts running when it is called, so onCancel() has already asked by now and is
    // waiting for the dialog.
    page.answer(false);
    page.world.run(std::move(cancelling));
    EXPECT_EQ(page.closed, 0);

    // Saving asks first; "Abbrechen" writes nothing.
    QCoro::Task<void> saving = page.screen->onSave();
    DialogAlert* dialog = page.openDialog();
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (BaseText* text : dialog->findChildren<BaseText*>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(u"Alle Patienten unterschreiben neu"_s)) << texts.join(u'|').toStdString();
    // Searched in the joined texts because this sentence is just part of a longer one; the heading
    // above must match a whole text.
    EXPECT_TRUE(texts.join(u'|').contains(u"Mit dem geänderten Text gilt eine neue Fassung der Einwilligungserklärung. "_s));
    page.answer(false);
    page.world.run(std::move(saving));
    EXPECT_TRUE(page.world.documentRows().empty());

    QCoro::Task<void> confirmed = page.screen->onSave();
    page.answer(true);
    page.world.run(std::move(confirmed));
    EXPECT_EQ(page.world.shown(), QStringList{u"info: Neue Fassung gespeichert."_s});
    EXPECT_EQ(page.closed, 1);
    ASSERT_EQ(page.world.documentRows().size(), 1u);
    EXPECT_EQ(page.world.documentRows().front()["content"], "Meine Einwilligung");

    // A failed save keeps the page open with its error.
    page.world.toasts->shown.clear();
    page.vm->textController->setText(u"Noch einmal"_s);
    // Without a change against the text in force, onSave() would close at once and there would be
    // no dialog to answer.
    lumrik::test::runUntil([&] { return page.vm->hasChanges(); });
    page.world.controls.failNext(1, BackendError(u"offline"_s), {.kind = RequestKind::Table, .target = u"office_document"_s});
    QCoro::Task<void> failing = page.screen->onSave();
    page.answer(true);
    page.world.run(std::move(failing));
    EXPECT_EQ(page.world.shown(), QStringList{u"error: Text konnte nicht gespeichert werden."_s});
    // Still the one close from the successful save before.
    EXPECT_EQ(page.closed, 1);

    // Discarding closes.
    QCoro::Task<void> discarding = page.screen->onCancel();
    // The primary button means discarding here, so the unsaved "Noch einmal" is dropped and the
    // count rises from 1 to 2.
    page.answer(true);
    page.world.run(std::move(discarding));
    EXPECT_EQ(page.closed, 2);
}
