// The invoice editor's widgets in a window: the items editor's add row and autocomplete, the locked
// dunning fee, the position dialog's checks, the paper's QR code, and the screen's questions before it
// creates, closes, goes back or finds no address.

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_page.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_screen.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_item_dialog.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_items_editor.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/office/screens/shared/patient_avatar.h"
#include "app/ui/shared/views/images/supabase_image.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "tests/app/invoice/invoice_editor_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qr_decode.h"

using namespace Qt::StringLiterals;

namespace invoice_editor_test {

using lumrik::test::KitWindow;

// Puts the real widgets into a test window, drives them with simulated keys and clicks, and checks
// both what they show and what they report through their callbacks. The items editor and the
// dialog get plain values and callbacks that write into local records. The screen tests build a
// view model on the dependencies of an EditorWorld, drain the events so that its data has arrived,
// and then render the screen. Questions to the user are replaced by prompt functions that note the
// text and answer at once. After input that rebuilds widgets the tests let the window settle
// before they look again.
struct AddedLine {
    QString description;
    qint64 quantity;
    qint64 price;
    bool operator==(const AddedLine&) const = default;
};

// Hosts one items editor and records each callback in its own list, so a test can tell an added
// line from an inserted block, an edit or a removal. The callbacks capture this object's address,
// so it must stay where it was built and not be copied or moved.
struct ItemsEditorWorld {
    KitWindow window{900, 600};
    std::vector<AddedLine> added;
    std::vector<qint64> blocks;
    std::vector<int> edited;
    std::vector<int> removed;
    InvoiceItemsEditor* editor = nullptr;

    explicit ItemsEditorWorld(InvoiceItemsEditor::Values values)
    {
        InvoiceItemsEditor::Callbacks callbacks;
        callbacks.add = [this](const QString& d, qint64 q, qint64 p) { added.push_back({d, q, p}); };
        // A block without id would be recorded as 0, so it cannot be mistaken for the block with
        // id 9.
        callbacks.insertServiceBlock = [this](const HeilpraktikerServiceBlock& b) { blocks.push_back(b.id.value_or(0)); };
        callbacks.edit = [this](int i) { edited.push_back(i); };
        callbacks.remove = [this](int i) { removed.push_back(i); };
        callbacks.formatMoney = &InvoiceEditorViewModel::formatMoney;
        callbacks.parseEuroToCents = &InvoiceEditorViewModel::parseEuroToCents;
        editor = window.add(new InvoiceItemsEditor(callbacks));
        editor->setValues(std::move(values));
        window.show();
        // A widget has focus only while its window is the active one. Without this line the focus
        // checks on the fields would fail, whatever the editor did.
        QApplication::setActiveWindow(&window.window);
        KitWindow::settle();
    }
};

// The block comes first so that Return on an empty description picks it. With ten treatments after
// it there are eleven offers, more than the 8 that are shown.
std::vector<InvoiceItemSuggestion> manyEditorSuggestions()
{
    HeilpraktikerServiceBlock block;
    block.id = 9;
    block.name = u"Erstanamnese"_s;
    std::vector<InvoiceItemSuggestion> result{{u"Erstanamnese"_s, 0, block}};
    for (int i = 0; i < 10; ++i)
        result.push_back({u"Behandlung %1"_s.arg(i), 2000, std::nullopt});
    return result;
}


TEST(InvoiceItemsEditor, TheAddRowComputesAddsAndOpensAFreshRow)
{
    // Quantity 10 occurs five times and 1 once, so a treatment picked from the offers should come
    // in with 10, although the last line has 1.
    std::vector<InvoiceLineDraft> page(5, InvoiceLineDraft{.description = u"KG"_s, .quantity = 10, .unitPriceCents = 3000});
    page.push_back({.description = u"MT"_s, .quantity = 1, .unitPriceCents = 4000});
    ItemsEditorWorld world({.items = page, .suggestions = manyEditorSuggestions(), .startIndex = 3, .showInlineAdd = true,
                      .isFirstPage = true});
    InvoiceItemsEditor* editor = world.editor;
    EXPECT_FALSE(editor->emptyLabel()->isVisible());
    editor->addButton()->button()->click();
    KitWindow::settle();
    ASSERT_TRUE(editor->isAdding());
    EXPECT_TRUE(editor->descriptionField()->hasFocus());

    // An empty description shows the first 8 offers; a block offer inserts the block.
    EXPECT_EQ(editor->currentAutocompleteMatches().size(), 8u);
    // A missing list ends the test here, before its model is read through the pointer.
    ASSERT_TRUE(editor->suggestionsView());
    EXPECT_EQ(editor->suggestionsView()->model()->rowCount(), 8);
    // Return takes the first offer, which is the block. It goes through the block callback and not
    // through add, which is why the next check on the added lines still expects exactly one.
    QTest::keyClick(editor->descriptionField(), Qt::Key_Return);
    KitWindow::settle();
    EXPECT_EQ(world.blocks, (std::vector<qint64>{9}));

    // A treatment offer is added at once with the page's most frequent quantity.
    QTest::keyClicks(editor->descriptionField(), u"lung 4"_s);
    QTest::keyClick(editor->descriptionField(), Qt::Key_Return);
    KitWindow::settle();
    ASSERT_EQ(world.added.size(), 1u);
    EXPECT_EQ(world.added[0], (AddedLine{u"Behandlung 4"_s, 10, 2000}));
    // After a picked offer the quantity field shows 10, whereas after the typed line further down
    // it is back at 1.
    EXPECT_EQ(editor->quantityField()->text(), u"10"_s);

    // Typed: 3 × 12,50; Tab from the price adds and opens a fresh row.
    QTest::keyClicks(editor->descriptionField(), u"Fango"_s);
    QTest::keyClick(editor->descriptionField(), Qt::Key_Tab);
    EXPECT_TRUE(editor->quantityField()->hasFocus());
    // The field already holds 10. Selecting it makes the typed 3 replace that text instead of
    // being added to it.
    editor->quantityField()->selectAll();
    QTest::keyClicks(editor->quantityField(), u"3"_s);
    QTest::keyClick(editor->quantityField(), Qt::Key_Tab);
    // The letter is swallowed while typing, which leaves 12,50, or 1250 cents. Three times that is
    // 3750 cents, shown live as 37,50 before the line is added.
    QTest::keyClicks(editor->unitPriceField(), u"12,5a0"_s);
    EXPECT_EQ(editor->unitPriceField()->text(), u"12,50"_s) << "only digits , . - are taken";
    EXPECT_EQ(editor->liveAmountText(), u"37,50"_s);
    // From the last field Tab does not just move on: it adds the line, clears the row and puts the
    // focus back on the description.
    QTest::keyClick(editor->unitPriceField(), Qt::Key_Tab);
    KitWindow::settle();
    ASSERT_EQ(world.added.size(), 2u);
    EXPECT_EQ(world.added[1], (AddedLine{u"Fango"_s, 3, 1250}));
    EXPECT_TRUE(editor->isAdding());
    EXPECT_EQ(editor->descriptionField()->text(), u""_s);
    EXPECT_EQ(editor->quantityField()->text(), u"1"_s);
    EXPECT_TRUE(editor->descriptionField()->hasFocus());

    // An emptied quantity counts 1; a blank description adds nothing.
    QTest::keyClick(editor->descriptionField(), Qt::Key_Tab);
    // Tabbing through with nothing typed leaves the description blank, so Return must not report a
    // third line.
    QTest::keyClick(editor->quantityField(), Qt::Key_Tab);
    QTest::keyClick(editor->unitPriceField(), Qt::Key_Return);
    EXPECT_EQ(world.added.size(), 2u);
    editor->descriptionField()->setText(u"Wärme"_s);
    editor->quantityField()->clear();
    QTest::keyClick(editor->unitPriceField(), Qt::Key_Return);
    ASSERT_EQ(world.added.size(), 3u);
    // The price was left empty as well, and an empty price counts as 0 cents.
    EXPECT_EQ(world.added[2], (AddedLine{u"Wärme"_s, 1, 0}));
}

// The page starts at position 10 of the invoice, so a click on its row 0 has to report 10.
// Reporting the row on the page would edit or remove the wrong position.
TEST(InvoiceItemsEditor, RowsEditAndRemoveByTheirFullIndexButTheDunningFeeIsLocked)
{
    ItemsEditorWorld world({.items = {{.description = u"KG"_s, .quantity = 2, .unitPriceCents = 3000},
                                {.description = u"Mahngebühr"_s, .quantity = 1, .unitPriceCents = 500}},
                      .startIndex = 10});
    QListView* rows = world.editor->rowsView();
    ASSERT_EQ(rows->model()->rowCount(), 2);
    // The amount is quantity times unit price: 2 × 3000 cents, shown as 60,00.
    EXPECT_EQ(rows->model()->index(0, 0).data(InvoiceItemsModel::AmountRole).toString(), u"60,00"_s);
    // The buttons are painted by the delegate and are not widgets of their own, so the clicks are
    // aimed at the rectangles it computes from each row's place in the list.
    const QRect first = rows->visualRect(rows->model()->index(0, 0));
    const QRect fee = rows->visualRect(rows->model()->index(1, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, InvoiceItemsDelegate::editRect(first).center());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, InvoiceItemsDelegate::removeRect(first).center());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, InvoiceItemsDelegate::editRect(fee).center());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, InvoiceItemsDelegate::removeRect(fee).center());
    // Both rows were clicked on edit and remove, but each list has a single entry. The two clicks
    // on the fee row therefore had no effect.
    EXPECT_EQ(world.edited, (std::vector<int>{10}));
    EXPECT_EQ(world.removed, (std::vector<int>{10}));
    EXPECT_TRUE(rows->model()->index(1, 0).data(InvoiceItemsModel::LockedRole).toBool());
    // No add row on a page that does not take new positions.
    EXPECT_FALSE(world.editor->addButton()->isVisible());

    // Without items the first page shows the empty note.
    ItemsEditorWorld empty({.showInlineAdd = true, .isFirstPage = true});
    EXPECT_TRUE(empty.editor->emptyLabel()->isVisible());
    EXPECT_EQ(empty.editor->emptyLabel()->text(), u"Noch keine Rechnungsposten"_s);
}

// Submits once with bad input and once with good input. The dialog reports through its callback,
// and the separate closed flag shows whether that ran at all, since an empty answer alone would
// not tell.
TEST(InvoiceItemDialog, ChecksTextAndCountBeforeItCloses)
{
    KitWindow window(900, 700);
    window.show();
    std::optional<InvoiceItemDialogResult> answer;
    bool closed = false;
    InvoiceItemDialog::Options options;
    options.initial = InvoiceLineDraft{.description = u"KG"_s, .quantity = 2, .unitPriceCents = 1250};
    options.formatMoney = &InvoiceEditorViewModel::formatMoney;
    options.parseEuroToCents = &InvoiceEditorViewModel::parseEuroToCents;
    auto* dialog = new InvoiceItemDialog(options, [&](std::optional<InvoiceItemDialogResult> r) {
        answer = r;
        closed = true;
    });
    window.add(dialog);
    KitWindow::settle();
    EXPECT_EQ(dialog->unitPriceField()->text(), u"12,50"_s);
    EXPECT_EQ(dialog->submitButton()->button()->text(), u"Übernehmen"_s);
    dialog->descriptionField()->setText(u"   "_s);
    dialog->quantityField()->setText(u"0"_s);
    // Both fields are wrong at once, and one submit has to mark both instead of stopping at the
    // first.
    dialog->submit();
    EXPECT_FALSE(closed);
    EXPECT_EQ(dialog->descriptionError()->text(), u"Bitte eine Beschreibung eingeben."_s);
    EXPECT_TRUE(dialog->descriptionError()->isVisible());
    EXPECT_EQ(dialog->quantityError()->text(), u"Mindestens 1"_s);
    dialog->descriptionField()->setText(u" KG lang "_s);
    dialog->quantityField()->setText(u"3"_s);
    dialog->unitPriceField()->setText(u"13,00"_s);
    dialog->submit();
    ASSERT_TRUE(answer);
    // The description comes back trimmed, and 13,00 is read as 1300 cents.
    EXPECT_EQ(*answer, (InvoiceItemDialogResult{u"KG lang"_s, 3, 1300}));
}

// Walks one screen through its actions in sequence. The steps build on each other: the free
// position added for the first question is also the unsaved change that the back step asks about,
// and the closes counter runs on from step to step.
TEST(InvoiceEditorScreen, PaperPagesTotalsAndTheQuestionsBeforeActing)
{
    EditorWorld world;
    world.appointments = {visit(1, 3, {treatment(1, u"KG"_s, 3000)})};
    auto d = world.dependencies();
    d.prescriptionId = 20;
    auto vm = std::make_shared<InvoiceEditorViewModel>(std::move(d));
    // Lets the view model's pending work finish, so the screen is built on loaded data.
    drainEvents();
    KitWindow window(1400, 900);
    auto* screen = window.add(new InvoiceEditorScreen(vm));
    std::vector<QString> asked;
    std::vector<bool> answers;
    int closes = 0;
    screen->setClosePage([&closes] { ++closes; });
    screen->setNavigate([&world](PageRouteInfo route) { world.routes.push_back(std::move(route)); });
    // Screen and view model can both navigate and close. They share the same counter and route
    // list, so the checks hold whichever of the two acts.
    vm->setNavigation([&world](PageRouteInfo route) { world.routes.push_back(std::move(route)); }, [&closes] { ++closes; });
    InvoiceEditorScreen::Prompts prompts;
    // This lambda is a coroutine, and its captures live in the lambda and not in the coroutine's
    // frame. The prompt function must therefore outlive any question still in progress.
    prompts.confirm = [&](QWidget*, DialogAlert::Options options) -> QCoro::Task<bool> {
        asked.push_back(options.title + u": "_s + options.message);
        // Scripted answers are used up from the front. A question without one is declined, so a
        // test has to allow an action explicitly.
        const bool answer = answers.empty() ? false : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        co_return answer;
    };
    prompts.discardChanges = [&](QWidget*) -> QCoro::Task<bool> {
        asked.push_back(u"discard"_s);
        co_return true;
    };
    screen->setPrompts(prompts);
    window.show();
    screen->render();
    KitWindow::settle();

    ASSERT_EQ(screen->pages().size(), 1u);
    InvoiceEditorPage* page = screen->pages()[0];
    EXPECT_TRUE(page->texts().contains(u"Seite 1 von 1"_s));
    EXPECT_TRUE(page->texts().contains(u"30,00 €"_s));
    ASSERT_NE(page->paymentQr(), nullptr);
    // Decodes the drawn picture and compares it with the view model's payload, which proves that
    // the code can be read and not merely that some picture is there.
    EXPECT_EQ(QString::fromUtf8(lumrik::test::decodedQrCode(page->paymentQr()->pixmap().toImage())), vm->paymentQrPayload());
    EXPECT_TRUE(page->texts().contains(u"Scanne den Code mit deiner Banking-App - Empfänger, IBAN und Betrag sind bereits hinterlegt."_s));
    EXPECT_EQ(screen->actionLabels(), (QStringList{u"Zum Rezept"_s, u"Zum Patienten"_s, u"Rechnung final erstellen"_s}));
    EXPECT_TRUE(screen->primaryActionEnabled());

    // A position at 0 € asks first; "Abbrechen" creates nothing.
    vm->upsertItem(u"Befund"_s, 1, 0);
    screen->render();
    // No answer is scripted, so the question is declined and no invoice may be stored.
    world.run(screen->confirmAndCreate());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"Rechnung wirklich erstellen?: Achtung: mindestens eine Position hat 0 € Preis. Möchtest du die "
                        u"Rechnung trotzdem final erstellen?"_s);
    EXPECT_TRUE(world.invoices.empty());

    // Back with unsaved positions asks, then closes.
    world.run(screen->tryBack());
    EXPECT_EQ(asked.back(), u"discard"_s);
    EXPECT_EQ(closes, 1);

    // Closing without invoice, confirmed: the prescription is closed and the editor goes.
    answers = {true};
    world.run(screen->confirmCloseWithoutInvoice());
    EXPECT_TRUE(asked.back().startsWith(u"Ohne Rechnung abschließen: Das Rezept von Mia Berger wird abgeschlossen"_s));
    ASSERT_EQ(world.updatedPrescriptions.size(), 1u);
    EXPECT_TRUE(world.updatedPrescriptions[0].billingClosedAt);
    EXPECT_EQ(closes, 2);

    // A practice that addresses patients formally says so under the code.
    EditorWorld formal;
    formal.office->patientSalutation = u"formal"_s;
    formal.appointments = {visit(1, 3, {treatment(1, u"KG"_s, 3000)})};
    auto formalDeps = formal.dependencies();
    formalDeps.prescriptionId = 20;
    auto formalVm = std::make_shared<InvoiceEditorViewModel>(std::move(formalDeps));
    drainEvents();
    auto* formalScreen = window.add(new InvoiceEditorScreen(formalVm));
    formalScreen->render();
    KitWindow::settle();
    ASSERT_EQ(formalScreen->pages().size(), 1u);
    EXPECT_TRUE(formalScreen->pages()[0]->texts().contains(
        u"Scannen Sie den Code mit Ihrer Banking-App - Empfänger, IBAN und Betrag sind bereits hinterlegt."_s));

    // No subtotal, no QR code.
    EditorWorld free;
    // A visit without treatments leads to a position without a price. With a total of 0 there is
    // nothing to pay, so the page has no QR code but still prints 0,00 €.
    free.appointments = {visit(1, 3)};
    auto freeDeps = free.dependencies();
    freeDeps.prescriptionId = 20;
    auto freeVm = std::make_shared<InvoiceEditorViewModel>(std::move(freeDeps));
    drainEvents();
    auto* freeScreen = window.add(new InvoiceEditorScreen(freeVm));
    freeScreen->render();
    KitWindow::settle();
    ASSERT_EQ(freeScreen->pages().size(), 1u);
    EXPECT_EQ(freeScreen->pages()[0]->paymentQr(), nullptr);
    EXPECT_TRUE(freeScreen->pages()[0]->texts().contains(u"0,00 €"_s));
}

// The screen notices the missing address by itself while rendering. It asks one question and
// closes, and a further render must repeat neither.
TEST(InvoiceEditorScreen, APatientWithoutAddressClosesTheEditorAndIsToldOnce)
{
    EditorWorld world;
    Patient noZip = patient();
    // The postcode is stored with the patient and also with the prescription. Both are cleared, so
    // that neither can supply it for the other.
    noZip.zip.reset();
    world.patients = {noZip};
    world.storedPrescription->prescription.patientZipCode.reset();
    world.appointments = {visit(1, 3, {treatment(1, u"KG"_s, 3000)})};
    auto d = world.dependencies();
    d.prescriptionId = 20;
    auto vm = std::make_shared<InvoiceEditorViewModel>(std::move(d));
    drainEvents();
    KitWindow window(1400, 900);
    auto* screen = window.add(new InvoiceEditorScreen(vm));
    int closes = 0;
    std::vector<QString> asked;
    screen->setClosePage([&closes] { ++closes; });
    InvoiceEditorScreen::Prompts prompts;
    prompts.confirm = [&](QWidget*, DialogAlert::Options options) -> QCoro::Task<bool> {
        asked.push_back(options.title + u": "_s + options.message);
        // The answer is no, and the editor still has to close, since no invoice can be made
        // without an address.
        co_return false;
    };
    screen->setPrompts(prompts);
    window.show();
    screen->render();
    KitWindow::settle();
    // The second render is the point of the test: the address is still missing, but the counts
    // below must stay at one.
    screen->render();
    KitWindow::settle();
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"Adresse fehlt: Für Mia Berger ist keine vollständige Anschrift hinterlegt. Ohne Straße, "
                        u"Postleitzahl und Ort lässt sich keine Rechnung erstellen."_s);
}

// Makes a plain picture in memory and returns it as a data URL, so image loading can be tested
// without a network or a file. The size is the caller's choice because the logo check depends on
// it.
QString pngDataUrl(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(30, 110, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into the byte array and must be open before the image is saved.
    // The format is named because there is no file name to derive it from.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

// Runs each case with a new world, view model and window, so pictures, routes and opened
// therapists do not carry over from the case before.
TEST(InvoiceEditorScreen, ThePatientHeaderTheLogoAndTheScan)
{
    struct Case {
        const char* name;
        bool singleTherapist;
        std::optional<QString> logo;
        std::optional<QString> scan;
        QStringList pills;
        bool logoShown;
        SupabaseImage::Phase scanPhase;
    };
    // At 640 × 64 the logo is twice as wide as the 320 × 64 space but just high enough. The width
    // decides, so it is halved to 320 × 32.
    const QString logo = pngDataUrl(640, 64);
    const QString scan = pngDataUrl(300, 420);
    // The prefix is a proper image URL, but the data is not base64. The address is thus present
    // while the picture cannot be shown, unlike the case with no address at all.
    const QString broken = u"data:image/png;base64,***"_s;
    // In the last row the scan phase is not checked, because there is no scan to load.
    const Case cases[] = {
        {"logo and scan", false, logo, scan, {u"Tom Kern"_s, u"Abrechenbar"_s}, true, SupabaseImage::Phase::picture},
        {"one therapist, broken pictures", true, broken, broken, {u"Abrechenbar"_s}, false, SupabaseImage::Phase::error},
        {"no logo, no scan", false, std::nullopt, std::nullopt, {u"Tom Kern"_s, u"Abrechenbar"_s}, false,
         SupabaseImage::Phase::error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWorld world;
        world.appointments = {visit(1, 3, {treatment(1, u"KG"_s, 3000)})};
        world.office->invoiceLogoUrl = c.logo;
        world.storedPrescription->prescription.scanImageUrl = c.scan;
        Therapist therapist;
        therapist.id = 3;
        therapist.firstName = u"Tom"_s;
        therapist.lastName = u"Kern"_s;
        // A behaviour subject hands its current value to each new subscriber, so the view model
        // gets the patient at once. Both subjects are declared before the view model and so are
        // destroyed after it, which matters because the stream function refers to the first by
        // reference.
        BehaviorSubject<std::optional<PatientWithDetails>> record(PatientWithDetails{.patient = patient(), .therapist = therapist});
        BehaviorSubject<bool> single(c.singleTherapist);
        auto d = world.dependencies();
        d.prescriptionId = 20;
        d.observePatient = [&record](qint64) { return Stream<std::optional<PatientWithDetails>>(record); };
        d.singleTherapistPractice = single;
        auto vm = std::make_shared<InvoiceEditorViewModel>(std::move(d));
        drainEvents();
        KitWindow window(1400, 900);
        auto* screen = window.add(new InvoiceEditorScreen(vm));
        std::vector<PageRouteInfo> routes;
        screen->setNavigate([&routes](PageRouteInfo route) { routes.push_back(std::move(route)); });
        vm->setNavigation([&routes](PageRouteInfo route) { routes.push_back(std::move(route)); }, [] {});
        std::vector<qint64> therapistsOpened;
        screen->setOpenTherapist([&therapistsOpened](qint64 id) { therapistsOpened.push_back(id); });
        window.show();
        KitWindow::settle();

        // The header sits in the toolbar: the possessive title, the therapist unless alone, "Abrechenbar".
        PatientHeader* header = screen->header();
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->isVisible());
        EXPECT_EQ(screen->headerTitle(), u"Mia Bergers Rechnung"_s);
        EXPECT_EQ(header->pillLabels(), c.pills);

        // The logo in place of the practice's name, which then stands right; the name when it fails.
        ASSERT_EQ(screen->pages().size(), 1u);
        InvoiceEditorPage* page = screen->pages()[0];
        EXPECT_EQ(page->showsLogo(), c.logoShown);
        const auto* name = page->findChild<QLabel*>(u"invoiceLetterName"_s);
        ASSERT_NE(name, nullptr);
        // Asks whether the label would show if the page did. A plain visibility check would also
        // depend on the widgets around the page.
        EXPECT_EQ(name->isVisibleTo(page), !c.logoShown);
        if (c.logoShown) {
            EXPECT_EQ(page->logo()->phase(), SupabaseImage::Phase::picture);
            EXPECT_EQ(page->logo()->size(), QSize(320, 32)) << "scaled to fit 320 × 64";
        }

        // The scan below the sheets; its note only when it cannot be shown.
        EXPECT_EQ(screen->scanImage()->isVisibleTo(screen), c.scan.has_value());
        if (c.scan) {
            EXPECT_EQ(screen->scanImage()->phase(), c.scanPhase);
            QLabel* note = nullptr;
            // Looks for a label that has the text and is also shown, because a hidden note must
            // not count.
            for (QLabel* label : screen->scanImage()->findChildren<QLabel*>()) {
                if (label->text() == u"Rezeptbild nicht verfügbar"_s && label->isVisibleTo(screen))
                    note = label;
            }
            EXPECT_EQ(note != nullptr, c.scanPhase == SupabaseImage::Phase::error);
        }

        // A tap on the therapist opens the therapist's page, one on the name the patient's.
        if (!c.singleTherapist) {
            QTest::mouseClick(header->pills()[0], Qt::LeftButton);
            KitWindow::settle();
            EXPECT_EQ(therapistsOpened, std::vector<qint64>{3}) << "by id, so that the page gets the live details";
        }
        // Counts from here, so that routes recorded earlier do not matter: the tap has to add
        // exactly one.
        const std::size_t before = routes.size();
        QTest::mouseClick(header->avatar(), Qt::LeftButton);
        KitWindow::settle();
        ASSERT_EQ(routes.size(), before + 1);
        EXPECT_EQ(routes.back().name, PatientDetailRoute::kName);
    }
}

} // namespace invoice_editor_test
