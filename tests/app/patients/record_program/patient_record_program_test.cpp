// The patient record in the running program: an administrator of the demo practice opens a patient from
// the patients tab, edits phone and city and saves, finds both again after reopening, looks at the
// prescriptions and the messages (one sent, one failed), and creates a patient through the wizard's
// "Zur Patientenmaske", and meets an edit another device made to the same field meanwhile. Each state is
// saved as a picture (tests/screenshots/ of the build).

#include <functional>

#include <QApplication>
#include <QLineEdit>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/tabs/master_data_tab.h"
#include "app/ui/office/screens/patients/detail/tabs/messages_tab.h"
#include "app/ui/office/screens/patients/detail/tabs/prescriptions_tab.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_screen.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_view_model.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "tests/app/invoice/invoice_tab_opening.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::tapFirstRow;
using invoice_test::toastShown;
using lumrik::test::DemoPracticeProgram;
using patient_detail::PatientDetailScreen;

namespace {

// Types `text` into the shown input of that label on the record, in place of what stood there.
bool retype(DemoPracticeProgram& world, PatientDetailScreen* page, const QString& label, const QString& text)
{
    // Qt matches the name given to findChildren against the object name, so this works for fields
    // whose object name is their label.
    for (FieldText* field : page->findChildren<FieldText*>(label)) {
        // Several fields can carry the same name, for instance in a hidden layout; only a visible
        // one with an editor can take the typing.
        if (!field->isVisible() || !field->lineEdit())
            continue;
        // Selecting everything and pressing Backspace empties the field first; otherwise "Leipzig"
        // would be added to the old city. Real key events are used instead of setText so that the
        // edit counts as typed by the user.
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), text);
        world.settle();
        return true;
    }
    return false;
}

// Looks the tab up by label because its index depends on which tabs the current layout offers. A
// label that is not offered gives false and leaves the current tab alone.
bool selectTab(DemoPracticeProgram& world, PatientDetailScreen* page, const QString& label)
{
    const int index = int(page->tabLabels().indexOf(label));
    if (index < 0)
        return false;
    page->selectTab(index);
    world.settle();
    return true;
}

// Builds a mail without storing it; the id stays unset. An error message is filled in only for the
// status "failed", and a patient without an address gets a placeholder recipient.
SentEmail mailTo(const Patient& patient, const QString& status, const QString& subject)
{
    SentEmail mail;
    mail.officeId = patient.officeId;
    mail.patientId = patient.id;
    mail.templateIdentifier = u"appointment_reminder"_s;
    mail.templateTitle = u"Terminerinnerung"_s;
    mail.recipientEmail = patient.email.value_or(u"mia@example.org"_s);
    mail.subject = subject;
    mail.status = status;
    mail.provider = u"resend"_s;
    if (status == u"failed"_s)
        mail.errorMessage = u"Mailbox unavailable"_s;
    return mail;
}

} // namespace

// One long walk through the record in which later steps build on earlier ones: the reopening at
// the end looks for the values saved in the middle.
TEST(PatientRecordProgram, EditSaveReopenAndTheRecordsTabs)
{
    DemoPracticeProgram world(QSize(1400, 900));
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    tapFirstRow(world, patients->table());
    auto* page = world.top<PatientDetailScreen>();
    ASSERT_NE(page, nullptr) << "the patient record, not a placeholder";
    // Copied, because the page is left later on and the id is still needed then to recognise the
    // patient in the list.
    const Patient opened = page->viewModel().state().patient->patient;
    ASSERT_TRUE(opened.id);
    EXPECT_EQ(page->tabLabels().first(), u"Stammdaten"_s);
    EXPECT_EQ(page->currentTab(), patient_detail::PatientTab::stammdaten);
    world.save(u"patient_record_read.png"_s);

    // A narrow window stands upright: one column of cards, the tabs under the header, no "Nachrichten".
    world.root.window()->resize(440, 900);
    world.settle(3);
    EXPECT_FALSE(page->tabLabels().contains(u"Nachrichten"_s));
    world.save(u"patient_record_read_narrow.png"_s);
    world.root.window()->resize(1400, 900);
    world.settle(3);
    EXPECT_TRUE(page->tabLabels().contains(u"Nachrichten"_s));

    // A sent and a failed message of this patient arrive.
    for (const SentEmail& mail : {mailTo(opened, u"sent"_s, u"Ihr Termin morgen"_s),
                                  mailTo(opened, u"failed"_s, u"Ihre Rechnung"_s)}) {
        Row row = mail.toJson();
        // The mail has no id of its own yet, so the key is left out of the insert.
        row.erase("id");
        world.await(world.service->from(u"sent_email"_s).insert(row).single());
    }

    ASSERT_TRUE(clickLabel(world, page, u"Bearbeiten"_s));
    EXPECT_TRUE(page->viewModel().state().patientEditMode);
    // Both inputs exist as editable fields only in edit mode, which is why the button is clicked
    // first and a failed retype ends the test.
    ASSERT_TRUE(retype(world, page, u"Telefonnummer"_s, u"0341 998877"_s));
    ASSERT_TRUE(retype(world, page, u"Stadt"_s, u"Leipzig"_s));
    world.save(u"patient_record_editing.png"_s);
    ASSERT_TRUE(clickLabel(world, page, u"Speichern"_s));
    world.settle();
    EXPECT_FALSE(page->viewModel().state().patientEditMode);
    EXPECT_TRUE(toastShown(world, u"Patient erfolgreich aktualisiert"_s, true));
    // Read from the backend and not from the page, so a value that only changed on screen would
    // not pass.
    const Patient stored = Patient::fromJson(
        world.await(world.service->from(u"patient"_s).select().eq(u"id"_s, Row(*opened.id)).single()));
    EXPECT_EQ(stored.phoneNumber, std::optional<QString>(u"0341 998877"_s));
    EXPECT_EQ(stored.city, std::optional<QString>(u"Leipzig"_s));

    ASSERT_TRUE(selectTab(world, page, u"Rezepte / Termine"_s));
    ASSERT_NE(page->prescriptionsTab(), nullptr);
    world.save(u"patient_record_prescriptions.png"_s);

    ASSERT_TRUE(selectTab(world, page, u"Nachrichten"_s));
    ASSERT_NE(page->messagesTab(), nullptr);
    // The two mails inserted above, one sent and one failed, are expected to be the patient's only
    // messages.
    EXPECT_EQ(page->messagesTab()->rows().size(), 2u);
    world.save(u"patient_record_messages.png"_s);

    // Back to the list and in again: the saved values are there.
    world.router().pop();
    world.settle();
    ASSERT_NE(world.shown<PatientsScreen>(), nullptr);
    // The patient is not assumed to be in the first row still. Each row is opened in turn and left
    // again until the ids match, and only that record is checked.
    for (int row = 0; row < patients->table()->model()->rowCount(); ++row) {
        const QRect rect = patients->table()->visualRect(patients->table()->model()->index(row, 0));
        QTest::mouseClick(patients->table()->viewport(), Qt::LeftButton, {}, rect.center());
        world.settle();
        auto* again = world.top<PatientDetailScreen>();
        ASSERT_NE(again, nullptr);
        if (again->viewModel().state().patient->patient.id != opened.id) {
            // Going back to the list is needed before the next row can be clicked.
            world.router().pop();
            world.settle();
            continue;
        }
        EXPECT_EQ(again->viewModel().field(PatientField::phone).text(), u"0341 998877"_s);
        EXPECT_EQ(again->viewModel().field(PatientField::city).text(), u"Leipzig"_s);
        break;
    }
}

// The edit form as a user meets it: the prefilled name, a phone number typed into the focused field and the
// same field after the focus moved on all show their text, read from the window's pixels.
TEST(PatientRecordProgram, TypedTextIsVisibleInTheEditForm)
{
    DemoPracticeProgram world(QSize(1440, 900));
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    tapFirstRow(world, patients->table());
    auto* page = world.top<PatientDetailScreen>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(clickLabel(world, page, u"Bearbeiten"_s));
    // A widget receives keyboard focus only while its window is active, and two of the steps below
    // measure a focused field.
    world.root.window()->activateWindow();
    QApplication::setActiveWindow(world.root.window());
    world.settle();

    // Same choice of field as in retype, so the editor measured here is the one that gets typed
    // into.
    auto editorOf = [&](const QString& label) -> QLineEdit* {
        for (FieldText* field : page->findChildren<FieldText*>(label)) {
            if (field->isVisible() && field->lineEdit())
                return field->lineEdit();
        }
        return nullptr;
    };
    // Both editors are fetched once and used through all the steps, so the form must keep these
    // widgets alive while the focus moves.
    QLineEdit* firstName = editorOf(u"Vorname"_s);
    QLineEdit* phone = editorOf(u"Telefonnummer"_s);
    ASSERT_NE(firstName, nullptr);
    ASSERT_NE(phone, nullptr);
    // Grabs the whole window and cuts out the editor's area, so the text is judged against
    // whatever is really painted around and behind it. The editor's origin is mapped to window
    // coordinates to fit that picture.
    auto inkOf = [&](QLineEdit* editor) {
        const QImage picture = world.root.window()->grab().toImage();
        const QRect area(editor->mapTo(world.root.window(), QPoint()), editor->size());
        return lumrik::test::measureInk(picture, area);
    };

    // The action runs first, then the ink of the given editor is measured; an empty action
    // measures the state the step before left behind.
    struct Step { const char* name; std::function<void()> act; QLineEdit* editor; };
    // The order matters: the third step looks at the number typed in the second, and the fourth
    // relies on the focus the third moved to the first name.
    const Step steps[] = {
        {"the prefilled first name at rest", [] {}, firstName},
        {"a phone number typed into the focused field",
         [&] { ASSERT_TRUE(retype(world, page, u"Telefonnummer"_s, u"0341 998877"_s)); }, phone},
        {"the phone field once the focus moved on",
         [&] {
             // Focus arrives with the Tab reason, as if the user had tabbed into the field.
             firstName->setFocus(Qt::TabFocusReason);
             world.settle();
         },
         phone},
        {"the focused first name", [] {}, firstName},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const lumrik::test::Ink ink = inkOf(step.editor);
        // A dozen or so digits or letters leave well over a hundred legible pixels.
        EXPECT_GT(ink.legiblePixels, 100) << "on " << ink.background.name().toStdString();
    }
    world.save(u"patient_record_typed.png"_s);
}

// Follows a new patient from the search text through the wizard and the empty record to the stored
// row.
TEST(PatientRecordProgram, TheWizardsPatientFormCreatesAPatient)
{
    DemoPracticeProgram world(QSize(1400, 900));
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    // The name typed into the search is what prefills the new record: "Ina Wolf" is split there
    // into first name "Ina" and last name "Wolf".
    lumrik::test::ProgramWorld::type(patients->searchField()->editor(), u"Ina Wolf"_s);
    world.settle();
    patients->addButton()->button()->click();
    world.settle();
    auto* wizard = world.top<PatientWizardScreen>();
    ASSERT_NE(wizard, nullptr);
    // Leaves the wizard for the full patient form, so the page on top is now a record in its state
    // for a new patient.
    ASSERT_TRUE(clickLabel(world, wizard, u"Zur Patientenmaske"_s));
    auto* page = world.top<PatientDetailScreen>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageSubtitle(), u"Neuer Patient"_s);
    EXPECT_EQ(page->viewModel().field(PatientField::firstName).text(), u"Ina"_s);
    EXPECT_EQ(page->viewModel().field(PatientField::lastName).text(), u"Wolf"_s);
    ASSERT_TRUE(retype(world, page, u"Telefonnummer"_s, u"0341 123456"_s));
    world.save(u"patient_record_new.png"_s);
    // The record is also pictured narrow with the typed input in it, then widened again before
    // saving.
    world.root.window()->resize(440, 900);
    world.settle(3);
    world.save(u"patient_record_new_narrow.png"_s);
    world.root.window()->resize(1400, 900);
    world.settle(3);
    ASSERT_TRUE(clickLabel(world, page, u"Speichern"_s));
    world.settle();
    // The dialog is recognised by its text, since other alerts may exist under the window; hidden
    // ones do not count.
    DialogAlert* question = nullptr;
    for (DialogAlert* alert : world.root.window()->findChildren<DialogAlert*>()) {
        for (BaseText* text : alert->findChildren<BaseText*>()) {
            if (alert->isVisible() && text->text() == u"Rezept erstellen?"_s)
                question = alert;
        }
    }
    ASSERT_NE(question, nullptr) << "the first prescription is offered";
    world.save(u"patient_record_new_saved.png"_s);
    // Declining the prescription must not undo the patient, so the stored rows are read only after
    // this click.
    ASSERT_TRUE(clickLabel(world, question, u"Abbrechen"_s));
    // The new id is not known here, so all patients are read and compared by name after conversion
    // to entities.
    const std::vector<Row> rows = world.await(world.service->from(u"patient"_s).select().list());
    bool found = false;
    for (const Row& row : rows) {
        const Patient patient = Patient::fromJson(row);
        found = found || (patient.firstName == u"Ina"_s && patient.lastName == u"Wolf"_s);
    }
    EXPECT_TRUE(found) << "the new patient is stored";
    EXPECT_TRUE(toastShown(world, u"Patient erfolgreich"_s, true));
}

// Both devices edit the city: the later save stops with both values, and the user keeps the other one; an
// edit of another field on the other device is merged without a question.
TEST(PatientRecordProgram, AnEditOfTheSameFieldOnAnotherDeviceAsksWhichValueToKeep)
{
    DemoPracticeProgram world(QSize(1400, 900));
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    tapFirstRow(world, patients->table());
    auto* page = world.top<PatientDetailScreen>();
    ASSERT_NE(page, nullptr);
    // The state before either edit; its id drives the queries and its name is expected in the
    // dialog's headline.
    const Patient opened = page->viewModel().state().patient->patient;
    ASSERT_TRUE(opened.id);
    const auto stored = [&] {
        return Patient::fromJson(world.await(world.service->from(u"patient"_s).select().eq(u"id"_s, Row(*opened.id)).single()));
    };

    ASSERT_TRUE(clickLabel(world, page, u"Bearbeiten"_s));
    // Typed but not yet saved, so the other device's write below lands between the opening of the
    // form and its save.
    ASSERT_TRUE(retype(world, page, u"Stadt"_s, u"Leipzig"_s));
    // Meanwhile the other device: another city, and a note.
    world.await(world.service->from(u"patient"_s)
                    .update(encryptFieldUpdate(u"patient"_s, Row{{"city", "Dresden"}, {"notes", "Rückruf erbeten"}}))
                    .eq(u"id"_s, Row(*opened.id))
                    .execute());
    world.settle();
    // This save does not finish: it stops at the question, and the page stays without a result
    // until the user has chosen.
    ASSERT_TRUE(clickLabel(world, page, u"Speichern"_s));
    world.settle(3);

    // The dialog is reached through its host, whose card is the alert itself; the last open host
    // is taken.
    const QList<DialogHost*> hosts = DialogHost::openHosts(world.root.window());
    ASSERT_FALSE(hosts.isEmpty()) << "the choice is shown";
    auto* dialog = qobject_cast<DialogAlert*>(hosts.last()->card());
    ASSERT_NE(dialog, nullptr);
    // The headline names the patient, so the expected text is put together from the fixed sentence
    // and the formatted name.
    bool headline = false;
    for (BaseText* text : dialog->findChildren<BaseText*>())
        headline = headline || text->text() == u"Dieser Patient wurde inzwischen auf einem anderen Gerät geändert: "_s
                                                   + opened.formattedName();
    EXPECT_TRUE(headline);
    ChoiceCheckTile* theirs = nullptr;
    // The tile is found by its accessible name, which joins the field's label and the side the
    // value comes from.
    for (ChoiceCheckTile* tile : dialog->findChildren<ChoiceCheckTile*>()) {
        if (tile->accessibleName() == u"Stadt: anderes Gerät"_s)
            theirs = tile;
    }
    ASSERT_NE(theirs, nullptr);
    world.save(u"patient_record_edit_conflict.png"_s);
    // "Dresden" is the other device's value; "Leipzig" here would mean the save had gone ahead
    // without waiting.
    EXPECT_EQ(stored().city, std::optional<QString>(u"Dresden"_s)) << "nothing written while the user chooses";

    // Clicking the tile only selects it; the choice takes effect with "Übernehmen".
    QTest::mouseClick(theirs, Qt::LeftButton, {}, theirs->rect().center());
    world.settle();
    EXPECT_TRUE(theirs->isSelected());
    ASSERT_TRUE(clickLabel(world, dialog, u"Übernehmen"_s));
    world.settle(3);
    EXPECT_TRUE(DialogHost::openHosts(world.root.window()).isEmpty());
    EXPECT_TRUE(toastShown(world, u"Patient erfolgreich aktualisiert"_s, true));
    EXPECT_FALSE(page->viewModel().state().patientEditMode);
    // Read again after the dialog closed. The city comes from the user's choice, the note from
    // merging, as it was never part of the question.
    const Patient after = stored();
    EXPECT_EQ(after.city, std::optional<QString>(u"Dresden"_s)) << "the value the user chose";
    EXPECT_EQ(after.notes, std::optional<QString>(u"Rückruf erbeten"_s)) << "the other device's note stays";
    // The form has to show the settled values too, otherwise the "Leipzig" typed earlier would
    // still stand on the page.
    EXPECT_EQ(page->viewModel().field(PatientField::city).text(), u"Dresden"_s);
    EXPECT_EQ(page->viewModel().field(PatientField::notes).text(), u"Rückruf erbeten"_s);
    world.save(u"patient_record_edit_conflict_settled.png"_s);
}
