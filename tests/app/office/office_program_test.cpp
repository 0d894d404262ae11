// The "Praxis" tab in the running program with the demo practice: the master data with the meetings card,
// edited in place and still there when the tab opens again; a settings change and a refused fee amount;
// an uploaded document opened in the PDF viewer; an anamnesis form built, previewed, imported and saved;
// the services page with the treatment editor; the accident
// insurers filled from the catalogue, edited and created; and the narrow portrait window.
// Pictured in tests/screenshots/ of the build.

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "backend/accident_insurer_functions.h"
#include "app/ui/office/screens/accident_insurers/accident_insurers_screen.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_field_editor.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_screen.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_import_dialog.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_preview_screen.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/capture/capture_tabs.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/data/services/office/file_picker.h"
#include "app/ui/office/screens/leistungen/leistungen_screen.h"
#include "app/ui/office/screens/office/addtreatment/add_or_update_treatment_screen.h"
#include "app/ui/office/screens/office/detail/office_detail_screen.h"
#include "app/ui/office/screens/office/documents/practice_document_editor_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/office/screens/office/treatments_section.h"
#include "app/ui/office/screens/office/documents/practice_documents_sections.h"
#include "app/ui/office/screens/office/meetings_section.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/office/views/office_details_section.h"
#include "app/ui/office/screens/office/views/practice_settings_sections.h"
#include "app/ui/office/screens/office/views/questionnaire_pin_section.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/editable_drop_down.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/fields/editable_text_field.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/pdf/pdf_viewer_screen.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/office/office_program_support.h"
#include "tests/app/shell/demo_practice_program.h"
#include "tests/app/sync/media_world.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the program with the demo practice in a window of the given size and adds what a user does
// on these pages: press a button by its label, choose from a drop-down, type into a field. The
// steps send mouse and key events to the widgets and then let the program settle, so the next line
// finds the finished page. officeRow() is the counterpart that reads what reached the backend.
struct OfficeProgram : lumrik::test::DemoPracticeProgram {
    explicit OfficeProgram(QSize window) : DemoPracticeProgram(window) {}

    // Clicks the first visible, enabled button with exactly this label in the whole window, not
    // just on the top page. A label must therefore be unique among the buttons on show, or the
    // first one found is taken. A disabled button counts as not found, so false can also mean that
    // the action is locked.
    bool pressButton(const QString& label)
    {
        // The step before may have opened a page whose buttons are not there until pending events
        // have run.
        settle(2);
        for (KitButton* button : root.window()->findChildren<KitButton*>()) {
            if (button->text() == label && button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                settle(20);
                return true;
            }
        }
        return false;
    }

    // Opens the drop-down's list and clicks the entry with that label.
    template<class DropDown>
    bool choose(DropDown* dropDown, const QString& label)
    {
        // Works with any drop-down class that has openList() and list(). The entries are looked up
        // in the opened list alone, so the same word elsewhere on the page is not clicked by
        // mistake. Returns false when no list opened or no entry matches exactly.
        dropDown->openList();
        settle(5);
        PopupLayer* list = dropDown->list();
        if (!list)
            return false;
        for (BaseText* text : list->findChildren<BaseText*>()) {
            if (text->text() == label) {
                QTest::mouseClick(text, Qt::LeftButton);
                settle(20);
                return true;
            }
        }
        return false;
    }

    // Returns nothing because the ASSERT macros leave the function they stand in. A missing field
    // is recorded as a failure and ends this helper, but the calling test goes on.
    void typeInto(FieldText* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->lineEdit(), nullptr);
        // With the old text selected, the first key replaces it; otherwise the new text would be
        // added to what is there.
        field->lineEdit()->selectAll();
        type(field->lineEdit(), text);
        settle(5);
    }

    // Fetches the practice from the backend and decrypts it, so a comparison covers the whole way
    // through saving and not just what the page shows.
    Row officeRow(qint64 id)
    {
        return decryptEntityJson(u"office"_s, await(service->from(u"office"_s).select().eq(u"id"_s, id).single()));
    }
};

} // namespace

TEST(OfficeProgram, MasterDataSettingsDocumentsAndServices)
{
    OfficeProgram program(QSize(1400, 900));
    // The user's file dialog, answered by the test.
    const auto files = std::make_shared<media_test::FakeFilePicker>();
    // Registered before the practice page opens, so the pages find the fake picker when they ask
    // for one. The test keeps a share in it to set the next file.
    getIt().registerSingleton<FilePicker>(files);
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->currentTab(), u"stammdaten"_s);
    ASSERT_TRUE(office->viewModel().state().office.has_value());
    // Copied now, since the page and its view model are looked up anew after the change of tabs
    // while the id stays the same.
    const qint64 officeId = *office->viewModel().state().office->id;
    OfficeDetailsSection* details = office->detailsSection();
    EXPECT_EQ(details->field(OfficeField::name)->text(), office->viewModel().state().office->name.value_or(QString()));
    EXPECT_TRUE(office->meetingsSection()->isVisible()) << "the meetings card stands with the master data";
    program.save(u"office_stammdaten.png"_s);

    // "Bearbeiten" opens the master-data editor: name and telephone changed, saved, the page closes.
    ASSERT_TRUE(program.pressButton(u"Bearbeiten"_s));
    OfficeDetailScreen* editor = program.top<OfficeDetailScreen>();
    ASSERT_NE(editor, nullptr) << "the editor, not a placeholder, is the route's page";
    // The editor is a page of its own with its own view model; the page beneath keeps its state
    // and is read again after the save.
    EXPECT_FALSE(office->viewModel().state().editMode) << "the practice page stays in read mode";
    // The program's window is never active offscreen: the field asked for stands for the focus here.
    EXPECT_EQ(editor->viewModel().initialFocus(), OfficeField::name);
    program.typeInto(editor->section()->field(OfficeField::name), u"Praxis Morgenrot"_s);
    program.typeInto(editor->section()->field(OfficeField::phoneNumber), u"030 987654"_s);
    program.save(u"office_detail_editor.png"_s);
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    program.settle(30);
    EXPECT_EQ(program.top<OfficeDetailScreen>(), nullptr) << "closed once saved";
    // Read after the editor has closed, so the values come from the store and not from its fields.
    Row stored = program.officeRow(officeId);
    EXPECT_EQ(stored["name"], "Praxis Morgenrot");
    EXPECT_EQ(stored["phone_number"], "030 987654");

    EXPECT_EQ(details->field(OfficeField::phoneNumber)->text(), u"030 987654"_s) << "\"Stammdaten\" shows it";

    // A double tap on the VAT id opens the editor there; leaving it unchanged asks nothing.
    QWidget* vatFace = details->field(OfficeField::invoiceVatId)->findChild<QWidget*>(u"FieldTextReadFace"_s);
    ASSERT_NE(vatFace, nullptr);
    // An empty field offers "Hinzufügen" to a single tap; a filled one opens on a double tap.
    if (details->field(OfficeField::invoiceVatId)->text().isEmpty())
        QTest::mouseClick(vatFace, Qt::LeftButton);
    else
        QTest::mouseDClick(vatFace, Qt::LeftButton);
    program.settle(30);
    editor = program.top<OfficeDetailScreen>();
    ASSERT_NE(editor, nullptr);
    // The editor must start at the field that was tapped, unlike the start at the name when it was
    // opened by the button.
    EXPECT_EQ(editor->viewModel().initialFocus(), OfficeField::invoiceVatId);
    ASSERT_TRUE(program.pressButton(u"Abbrechen"_s));
    EXPECT_EQ(program.top<OfficeDetailScreen>(), nullptr);

    // Another tab and back: the tab shows the stored data.
    ASSERT_TRUE(program.openTab(u"Patienten"_s));
    ASSERT_TRUE(office_test::openPractice(program));
    // The page is looked up again after the tab change, and the earlier pointers, `details` among
    // them, are not used from here on.
    office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->detailsSection()->field(OfficeField::name)->text(), u"Praxis Morgenrot"_s);
    EXPECT_EQ(office->detailsSection()->field(OfficeField::phoneNumber)->text(), u"030 987654"_s);

    // Settings: two columns that stack on their own, the first card clear of the tab bar.
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"einstellungen"_s));
    EXPECT_EQ(office->settingsColumns(), 2);
    QWidget* practiceCard = office->practiceSettings();
    QWidget* calendarCard = office->calendarSettings();
    QWidget* appointmentCard = office->appointmentSettings();
    // Bar and cards sit in different parents, so their positions are mapped to the practice page
    // before they are compared. QRect::bottom() is the last row inside the rectangle: a bar of
    // height 56 at the top ends at 55, so a card starting at 56 passes.
    const QRect tabBar(office->tabs()->bar()->mapTo(office, QPoint(0, 0)), office->tabs()->bar()->size());
    EXPECT_GE(practiceCard->mapTo(office, QPoint(0, 0)).y(), tabBar.bottom()) << "the first card starts below the bar";
    EXPECT_EQ(calendarCard->mapTo(office, QPoint(0, 0)).y(), practiceCard->mapTo(office, QPoint(0, 0)).y());
    EXPECT_GT(calendarCard->x(), practiceCard->x());
    EXPECT_EQ(appointmentCard->x(), calendarCard->x()) << "in the right column";
    // The top of the lower card is the top of the upper one plus its height and the gap of 16: 100
    // + 300 + 16 gives 416. If the columns were laid out in shared rows, a taller left card would
    // push this one down.
    EXPECT_EQ(appointmentCard->mapTo(office, QPoint(0, 0)).y(),
              calendarCard->mapTo(office, QPoint(0, 0)).y() + calendarCard->height() + 16)
        << "right under its neighbour, whatever the height of the left card";

    // The grid of 20 minutes, then a fee percent that is refused.
    ASSERT_TRUE(program.choose(office->appointmentSettings()->slotLengthDropDown(), u"20 min Terminraster"_s));
    program.settle(30);
    EXPECT_EQ(program.officeRow(officeId)["appointment_slot_length"], 20);
    ASSERT_TRUE(program.choose(office->practiceSettings()->noShowDropDown(), u"Fester Betrag"_s));
    program.settle(30);
    EXPECT_EQ(program.officeRow(officeId)["no_show_fee_mode"], "fixed");
    // The icon of the fixed mode is kept so that it can be compared with the one shown after the
    // switch to percent.
    const Symbol euro = office->practiceSettings()->noShowAmountField()->icon();
    ASSERT_TRUE(program.choose(office->practiceSettings()->noShowDropDown(), u"Prozent vom Termin"_s));
    program.settle(30);
    EXPECT_EQ(program.officeRow(officeId)["no_show_fee_mode"], "percent");
    EXPECT_EQ(office->practiceSettings()->noShowAmountLabel(), u"Ausfallhonorar in Prozent"_s);
    EXPECT_NE(office->practiceSettings()->noShowAmountField()->icon(), euro) << "no euro sign on a percentage";
    // Whatever is stored before, a missing value included, has to be there unchanged after the
    // refused input.
    const Row percentBefore = program.officeRow(officeId)["no_show_fee_percent"];
    EditableTextField* amount = office->practiceSettings()->noShowAmountField();
    // The text box is looked up only after editing has started and the program has settled, as the
    // field shows plain text until then.
    amount->setEditing(true);
    program.settle(5);
    ASSERT_NE(amount->textBox(), nullptr);
    QLineEdit* edit = amount->textBox()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    OfficeProgram::type(edit, u"150"_s);
    // Saves through the field itself. 150 is no acceptable percentage, so the stored value must
    // remain as it was.
    amount->save();
    program.settle(30);
    EXPECT_EQ(program.officeRow(officeId)["no_show_fee_percent"], percentBefore) << "refused: nothing stored";
    program.save(u"office_einstellungen.png"_s);

    // Documents: upload through the picker, listed, opened in the PDF viewer.
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"dokumente"_s));
    EXPECT_EQ(office->documentTabKeys(),
              QStringList({u"druckvorlagen"_s, u"einwilligungen"_s, u"anamnesebogen"_s}));
    QByteArray bytes;
    {
        // The inner block matters: leaving it destroys painter, writer and buffer in that order,
        // which ends the drawing and completes the PDF. Only after the closing brace does `bytes`
        // hold the whole file.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), u"Aufklärung"_s);
    }
    // Has to be set before the button is pressed, because the picker answers with this file in
    // place of a dialog.
    files->next = PickedImageFile{u"Aufklärung.pdf"_s, bytes};
    ASSERT_TRUE(program.pressButton(u"Dokument hochladen"_s));
    program.settle(30);
    ASSERT_EQ(office->generalDocumentsSection()->rowCount(), 1);
    program.save(u"office_dokumente.png"_s);
    QWidget* row = office->generalDocumentsSection()->row(0);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    program.settle(30);
    EXPECT_NE(program.top<PdfViewerScreen>(), nullptr) << "the document opens in the PDF viewer";
    // Sent to the router's top page, which is the viewer at this point, so the practice page below
    // does not get the key.
    QTest::keyClick(program.router().topPage(), Qt::Key_Escape);
    program.settle(30);

    // The services page.
    office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"leistungen"_s));
    EXPECT_NE(program.shown<LeistungenScreen>(), nullptr);
}

TEST(OfficeProgram, NarrowPortraitWindow)
{
    // A narrow, high window from the start: "Praxis" is reached through the bottom bar's "Mehr".
    OfficeProgram program(QSize(700, 1000));
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    program.save(u"office_portrait.png"_s);
    // Of the three document tabs in the wide window, the anamnesis forms are the one left at this
    // width.
    EXPECT_EQ(office->documentTabKeys(), QStringList{u"anamnesebogen"_s});
    EXPECT_EQ(office->settingsColumns(), 1) << "the settings cards in one column below 900 pixels";
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"einstellungen"_s));
    QWidget* practiceCard = office->practiceSettings();
    QWidget* calendarCard = office->calendarSettings();
    QWidget* appointmentCard = office->appointmentSettings();
    QWidget* pinCard = office->questionnairePinSection();
    EXPECT_EQ(calendarCard->x(), practiceCard->x());
    // The expected order in the single column is practice, PIN, calendar, appointments, each 16
    // pixels below the one before: a practice card at 0 with a height of 200 puts the PIN card at
    // 216. The positions are not mapped, so the comparison holds only while the cards share one
    // parent.
    EXPECT_EQ(pinCard->y(), practiceCard->y() + practiceCard->height() + 16) << "the questionnaire PIN below the practice card";
    EXPECT_EQ(calendarCard->y(), pinCard->y() + pinCard->height() + 16);
    EXPECT_EQ(appointmentCard->y(), calendarCard->y() + calendarCard->height() + 16);
    program.save(u"office_portrait_einstellungen.png"_s);
}

TEST(OfficeProgram, TreatmentEditorFromTheServicesPage)
{
    OfficeProgram program(QSize(1400, 900));
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"leistungen"_s));
    LeistungenScreen* services = program.shown<LeistungenScreen>();
    ASSERT_NE(services, nullptr);
    LeistungenTabPage* page = services->page(LeistungenCategory::treatments);
    ASSERT_NE(page, nullptr);
    // Asserted before front() is called, which must not be done on an empty list.
    ASSERT_FALSE(page->treatments()->shownTreatments().empty());
    // A copy, because saving renews the list while the old name and id are still needed for the
    // comparisons.
    const Treatment first = page->treatments()->shownTreatments().front();

    // A row opens the editor with that treatment; a new price is stored and the page closes.
    TableBody* body = page->treatments()->body();
    // The rows are not widgets of their own, so the click goes to the table's viewport, at the
    // middle of the rectangle the table gives for the first row. The name checked in the editor
    // shows that this row and the first entry of the list are the same treatment.
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->rowRect(body->model()->index(0, 0)).center());
    program.settle(30);
    AddOrUpdateTreatmentScreen* editor = program.top<AddOrUpdateTreatmentScreen>();
    ASSERT_NE(editor, nullptr) << "the editor, not a placeholder, is the route's page";
    EXPECT_EQ(editor->viewModel().nameController->text(), first.name);
    // The price is typed with a decimal comma and stored in whole cents: "47,50" becomes 47 * 100
    // + 50 = 4750.
    program.typeInto(editor->priceField(), u"47,50"_s);
    program.save(u"treatment_editor.png"_s);
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    program.settle(30);
    EXPECT_EQ(program.top<AddOrUpdateTreatmentScreen>(), nullptr) << "closed once saved";
    const Row stored = program.await(program.service->from(u"treatment"_s).select().eq(u"id"_s, *first.id).single());
    EXPECT_EQ(stored["price_cents"], 4750);
    // The save must not touch what was not edited.
    EXPECT_EQ(stored["name"], first.name.toStdString());

    // The create button: a new treatment, saved and listed.
    ASSERT_TRUE(program.pressButton(u"Behandlung erstellen"_s));
    editor = program.top<AddOrUpdateTreatmentScreen>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->frame()->title(), u"Behandlung erstellen"_s);
    program.typeInto(editor->nameField(), u"Heissluft"_s);
    program.typeInto(editor->durationField(), u"20"_s);
    program.typeInto(editor->priceField(), u"19,90"_s);
    program.save(u"treatment_editor_new.png"_s);
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    program.settle(30);
    EXPECT_EQ(program.top<AddOrUpdateTreatmentScreen>(), nullptr);
    services = program.shown<LeistungenScreen>();
    ASSERT_NE(services, nullptr);
    bool listed = false;
    // Name and price have to match in the same treatment, so "Heissluft" with a wrongly read price
    // does not count. "19,90" is expected as 1990 cents.
    for (const Treatment& treatment : services->page(LeistungenCategory::treatments)->treatments()->shownTreatments())
        listed = listed || (treatment.name == u"Heissluft"_s && treatment.priceCents == 1990);
    EXPECT_TRUE(listed);
}

TEST(OfficeProgram, AccidentInsurersFromTheCatalogueEditedAndCreated)
{
    OfficeProgram program(QSize(1400, 900));
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"berufsgenossenschaften"_s));
    program.settle(20);
    AccidentInsurersScreen* page = program.shown<AccidentInsurersScreen>();
    ASSERT_NE(page, nullptr) << "the tab shows the insurers page, not a placeholder";
    EXPECT_EQ(page->table()->emptyText(), AccidentInsurersScreen::kEmptyText);

    // The catalogue comes in through the live list.
    const std::size_t catalogue = accidentInsurerCatalogue().size();
    ASSERT_TRUE(program.pressButton(u"Katalog nachladen"_s));
    // The entries arrive through the live list some time after the click, so the program is kept
    // running inside the condition until the number fits exactly. On failure the number reached is
    // printed.
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        program.settle(5);
        return page->shownInsurers().size() == catalogue;
    })) << page->shownInsurers().size();
    EXPECT_TRUE(page->table()->emptyText().isEmpty());
    program.save(u"accident_insurers.png"_s);

    // Finds an input of the insurer dialog by its object name. Hidden inputs with the same name
    // are passed over; the result is null when none is visible or when its editor is no line edit.
    const auto fieldNamed = [&](const QString& name) -> QLineEdit* {
        for (FieldInput* input : program.root.window()->findChildren<FieldInput*>(name)) {
            if (input->isVisible())
                return qobject_cast<QLineEdit*>(input->editor());
        }
        return nullptr;
    };
    // Replaces the field's text. A failed ASSERT ends this function alone, and the test carries on
    // with its next line.
    const auto typeInto = [&](const QString& name, const QString& text) {
        QLineEdit* edit = fieldNamed(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->selectAll();
        OfficeProgram::type(edit, text);
        program.settle(5);
    };

    // A tap on the first row edits that insurer.
    const AccidentInsurer first = page->shownInsurers().front();
    TableBody* body = page->table()->body();
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->rowRect(body->model()->index(0, 0)).center());
    program.settle(20);
    QLineEdit* name = fieldNamed(u"insurer_name"_s);
    ASSERT_NE(name, nullptr) << "the editor opened";
    EXPECT_EQ(name->text(), first.name);
    typeInto(u"insurer_ik"_s, u"120123456"_s);
    typeInto(u"insurer_email"_s, u"rechnung@bg.example"_s);
    program.save(u"accident_insurer_dialog.png"_s);
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    program.settle(30);
    // Read from the backend to show that both typed values arrived and that the name, which was
    // left alone, is still the old one.
    const Row edited = program.await(program.service->from(u"accident_insurer"_s).select().eq(u"id"_s, *first.id).single());
    EXPECT_EQ(edited["ik"], "120123456");
    EXPECT_EQ(edited["email"], "rechnung@bg.example");
    EXPECT_EQ(edited["name"], first.name.toStdString());

    // A new insurer through the floating button.
    ASSERT_TRUE(program.pressButton(u"Berufsgenossenschaft erstellen"_s));
    // The name is chosen to sort before the catalogue's entries, so the new insurer can be
    // expected at the front of the list below.
    typeInto(u"insurer_name"_s, u"Aaa Test-Unfallkasse"_s);
    typeInto(u"insurer_city"_s, u"Teststadt"_s);
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    // One more than the catalogue: the edit before changed an entry and must not have added one.
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        program.settle(5);
        return page->shownInsurers().size() == catalogue + 1;
    }));
    EXPECT_EQ(page->shownInsurers().front().name, u"Aaa Test-Unfallkasse"_s);
    EXPECT_EQ(page->shownInsurers().front().city, std::optional<QString>(u"Teststadt"_s));
    EXPECT_EQ(page->shownInsurers().front().officeId, *office->viewModel().state().office->id);

    // The search narrows the table.
    page->viewModel().searchController()->setText(u"teststadt"_s);
    program.settle(5);
    ASSERT_EQ(page->shownInsurers().size(), 1u);
    // Emptied again, so the page is left unfiltered.
    page->viewModel().searchController()->setText(QString());
    program.settle(5);
}

namespace {

// Some visible text of the widgets equals `text`.
bool showsText(const QWidget* window, const QString& text)
{
    // Looks through both kinds of text widget, as the text may be drawn by either. The whole text
    // has to be equal, so a search for "3" is not satisfied by "13", and hidden widgets do not
    // count.
    for (BaseText* label : window->findChildren<BaseText*>()) {
        if (label->isVisible() && label->text() == text)
            return true;
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == text)
            return true;
    }
    return false;
}

} // namespace

TEST(OfficeProgram, AnamnesisFormBuiltPreviewedImportedAndSaved)
{
    OfficeProgram program(QSize(1400, 900));
    const auto files = std::make_shared<media_test::FakeFilePicker>();
    getIt().registerSingleton<FilePicker>(files);
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"dokumente"_s));
    bool switched = false;
    // The document tabs have no helper like openPracticeTab(), so the tab is looked up by its
    // label in all tab bars. A bar that is not visible is skipped by the loop's condition.
    for (QTabBar* bar : office->findChildren<QTabBar*>()) {
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i) {
            if (bar->tabText(i) == u"Anamnesebögen"_s) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                switched = true;
            }
        }
    }
    program.settle(20);
    ASSERT_TRUE(switched);
    ASSERT_TRUE(program.pressButton(u"Anamnesebogen erstellen"_s));
    AnamnesisFormEditorScreen* editor = program.top<AnamnesisFormEditorScreen>();
    ASSERT_NE(editor, nullptr) << "the editor, not a placeholder, is the route's page";
    EXPECT_EQ(editor->frame()->title(), u"Neuer Anamnesebogen"_s);

    // Unlike the other helpers for typing, this one selects nothing first, so text is added to
    // what the input holds. The options below depend on that: "Selten" must follow "Oft" and the
    // line break. It takes the editor as a plain widget because the inputs differ in kind.
    const auto typeInto = [&](FieldInput* input, const QString& text) {
        ASSERT_NE(input, nullptr);
        QWidget* edit = input->editor();
        ASSERT_NE(edit, nullptr);
        OfficeProgram::type(edit, text);
        program.settle(2);
    };
    typeInto(editor->nameInput(), u"Schulter"_s);
    ASSERT_TRUE(program.choose(editor->defaultTypeDropDown(), u"Physiotherapie"_s));

    // A text field, a choice with two options and an information text.
    ASSERT_TRUE(program.pressButton(u"Feld erstellen"_s));
    // The editors are numbered in the order the fields were created, so each new field is reached
    // by the next number.
    typeInto(editor->fieldEditor(0)->labelInput(), u"Beruf"_s);
    ASSERT_TRUE(program.pressButton(u"Feld erstellen"_s));
    ASSERT_TRUE(program.choose(editor->fieldEditor(1)->typeDropDown(), u"Auswahl"_s));
    typeInto(editor->fieldEditor(1)->labelInput(), u"Treiben Sie Sport?"_s);
    typeInto(editor->fieldEditor(1)->optionsInput(), u"Oft"_s);
    // Options are separated by line breaks. With this key between the two words the draft holds
    // "Oft\nSelten"; without it they would run together as one option.
    QTest::keyClick(editor->fieldEditor(1)->optionsInput()->editor(), Qt::Key_Return);
    typeInto(editor->fieldEditor(1)->optionsInput(), u"Selten"_s);
    ASSERT_TRUE(program.pressButton(u"Feld erstellen"_s));
    ASSERT_TRUE(program.choose(editor->fieldEditor(2)->typeDropDown(), u"Infotext"_s));
    typeInto(editor->fieldEditor(2)->infoInput(), u"Bitte alles ausfuellen."_s);
    const AnamnesisFormEditorModel& typed = editor->viewModel().state();
    ASSERT_EQ(typed.drafts.size(), 3);
    EXPECT_EQ(typed.drafts[1].options, u"Oft\nSelten"_s);
    // The drop-down shows "Physiotherapie", while the draft keeps the lower-case key that is also
    // stored later.
    EXPECT_EQ(typed.defaultType, std::optional<QString>(u"physiotherapie"_s));
    program.save(u"anamnesis_form_editor_head.png"_s);
    editor->frame()->scrollArea()->ensureWidgetVisible(editor->groupSections().front(), 0, 0);
    program.settle(2);
    program.save(u"anamnesis_form_editor.png"_s);

    // The preview opens over the editor and closes again.
    ASSERT_TRUE(program.pressButton(u"Vorschau"_s));
    AnamnesisFormPreviewScreen* preview = program.shown<AnamnesisFormPreviewScreen>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->frame()->title(), u"Vorschau · Schulter"_s);
    // Three fields give two questions, because the information text has nothing to answer and is
    // left out of the count.
    EXPECT_EQ(preview->progress()->text(), u"0 / 2 beantwortet"_s);
    program.save(u"anamnesis_form_preview.png"_s);
    ASSERT_TRUE(program.pressButton(u"Schließen"_s));
    EXPECT_EQ(program.shown<AnamnesisFormPreviewScreen>(), nullptr);

    // The import with a file: the embedded backend cannot read forms.
    ASSERT_TRUE(program.pressButton(u"Bogen importieren"_s));
    AnamnesisFormImportDialog* import = program.shown<AnamnesisFormImportDialog>();
    ASSERT_NE(import, nullptr);
    import->captureTabs()->selectSource(CaptureSource::upload);
    program.settle(2);
    // The few bytes are no complete PDF. That is enough, since the embedded backend refuses before
    // the content matters.
    files->next = PickedImageFile{u"Bogen.pdf"_s, QByteArray("%PDF-1.4")};
    ASSERT_TRUE(program.pressButton(u"Datei auswählen"_s));
    program.settle(5);
    // The failure must be reported and the dialog must stop analysing, yet stay open until Escape
    // closes it; the drafts typed before are counted afterwards.
    EXPECT_TRUE(invoice_test::toastShown(program, AnamnesisFormImportDialog::kFailedText));
    EXPECT_FALSE(import->isAnalysing());
    program.save(u"anamnesis_form_import.png"_s);
    QTest::keyClick(import, Qt::Key_Escape);
    program.settle(20);
    EXPECT_EQ(program.shown<AnamnesisFormImportDialog>(), nullptr);
    EXPECT_EQ(editor->viewModel().state().drafts.size(), 3) << "nothing imported";

    // Saved: the page closes and the list shows the form with 3 fields and its type.
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    program.settle(30);
    EXPECT_EQ(program.top<AnamnesisFormEditorScreen>(), nullptr) << "closed once saved";
    office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    auto* forms = office->findChild<AnamnesisFormsSection*>();
    ASSERT_NE(forms, nullptr);
    // Not an exact number, so forms that are already in the demo practice do no harm; the texts
    // checked next identify the new one.
    EXPECT_GE(forms->rowCount(), 1);
    EXPECT_TRUE(showsText(forms, u"Schulter"_s));
    EXPECT_TRUE(showsText(forms, u"Physiotherapie"_s));
    EXPECT_TRUE(showsText(forms, u"3"_s));
    // The rows are read back and the form is picked out by its name, as its id is not known here.
    const std::vector<Row> rows = program.await(program.service->from(u"anamnesis_form"_s).select().list());
    std::optional<AnamnesisForm> stored;
    for (const Row& row : rows) {
        if (row["name"] == "Schulter")
            stored = AnamnesisForm::fromJson(row);
    }
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->fieldList().size(), 3);
    // The draft's text with a line break has become a list with one entry per option.
    EXPECT_EQ(stored->fieldList()[1].options, QStringList({u"Oft"_s, u"Selten"_s}));
    EXPECT_EQ(stored->defaultForType, std::optional<QString>(u"physiotherapie"_s));
    program.save(u"anamnesis_forms_list.png"_s);
}

TEST(OfficeProgram, PracticeDocumentEditorFromTheDocumentsTab)
{
    OfficeProgram program(QSize(1400, 900));
    ASSERT_TRUE(office_test::openPractice(program));
    OfficeScreen* office = program.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    ASSERT_TRUE(office_test::openPracticeTab(program, office, u"dokumente"_s));
    bool opened = false;
    for (QTabBar* bar : office->findChildren<QTabBar*>()) {
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i) {
            if (bar->tabText(i) == u"Einwilligungen"_s) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                opened = true;
            }
        }
    }
    ASSERT_TRUE(opened);
    program.settle(20);
    // Two cards; the second is the consent declaration.
    QList<KitButton*> edits;
    for (KitButton* button : office->findChildren<KitButton*>()) {
        if (button->text() == u"Text bearbeiten"_s && button->isVisible())
            edits << button;
    }
    // Both cards label their button alike, so the number is asserted before last() is taken for
    // the consent declaration; the editor's title confirms it.
    ASSERT_EQ(edits.size(), 2);
    QTest::mouseClick(edits.last(), Qt::LeftButton);
    program.settle(30);
    PracticeDocumentEditorScreen* editor = program.top<PracticeDocumentEditorScreen>();
    ASSERT_NE(editor, nullptr) << "the editor, not a placeholder, is the route's page";
    EXPECT_EQ(editor->frame()->title(), u"Einwilligungserklärung"_s);
    // The document's text is loaded after the page has opened. A placeholder inserted earlier
    // would not go into the text the user sees.
    ASSERT_TRUE(lumrik::test::runUntil([&] { return editor->viewModel().isInitialised(); }));

    QTest::mouseClick(editor->placeholderChips().front()->button(), Qt::LeftButton);
    program.settle(20);
    // Kept for the comparison with the stored row, since the editor is gone by then. No cursor
    // position was set, so the placeholder is expected at the very end.
    const QString text = editor->viewModel().textController->text();
    EXPECT_TRUE(text.endsWith(u"{{praxis}}"_s));
    EXPECT_TRUE(editor->warningSection()->isVisible());
    program.save(u"practice_document_editor.png"_s);
    // Further down: the placeholders and the preview.
    QScrollArea* scroll = editor->frame()->scrollArea();
    // Scrolls until the first chip stands 200 pixels below the upper edge: a chip at 900 in the
    // content gives 700. Should the result be negative, the scroll bar stops at its minimum.
    scroll->verticalScrollBar()->setValue(
        editor->placeholderChips().front()->mapTo(scroll->widget(), QPoint(0, 0)).y() - 200);
    program.settle(10);
    program.save(u"practice_document_editor_placeholders.png"_s);

    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    const QList<DialogHost*> hosts = DialogHost::openHosts(program.root.window());
    ASSERT_FALSE(hosts.isEmpty()) << "saving a change asks first";
    // The last host in the list holds the dialog just opened. The cast gives null when its card is
    // another kind of dialog, and the next line checks that before the button is used.
    auto* confirm = qobject_cast<DialogAlert*>(hosts.last()->card());
    ASSERT_NE(confirm, nullptr);
    program.save(u"practice_document_confirmation.png"_s);
    QTest::mouseClick(confirm->primaryButton()->button(), Qt::LeftButton);
    program.settle(40);
    EXPECT_EQ(program.top<PracticeDocumentEditorScreen>(), nullptr) << "closed once saved";
    bool stored = false;
    for (const Row& row : program.await(program.service->from(u"office_document"_s).select().list())) {
        // The text is expected without blanks at its ends, so the editor's text is trimmed before
        // comparing. Type and deletion mark are tested first, and the content is read as a text
        // only for rows that pass both.
        stored = stored || (row["type"] == "einwilligung" && row["deleted"] == false
                            && QString::fromStdString(row["content"].get<std::string>()) == text.trimmed());
    }
    EXPECT_TRUE(stored);
}
