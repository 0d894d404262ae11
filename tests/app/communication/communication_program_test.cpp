// "Nachrichten" in the running program with the demo practice and seeded sent mails, letters and feedback:
// the e-mail, letter and feedback tabs, a bulk send's page, the correction of a failed mail and a letter's
// page; the held mails awaiting approval with one mail's page; the settings (messaging switch, automatic
// mails, the footer with its AI dialog, an unsubscribe list read, the template editor) and a patient's
// "Nachricht senden". Pictured in tests/screenshots/ of the build.

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/communication/briefversand_detail_screen.h"
#include "app/ui/office/screens/communication/communication_screen.h"
#include "app/ui/office/screens/communication/email_correction_dialog.h"
#include "app/ui/office/screens/communication/email_preview_card.h"
#include "app/ui/office/screens/communication/email_template_detail_screen.h"
#include "app/ui/office/screens/communication/unsubscribe_import_section.h"
#include "app/ui/office/screens/communication/messaging_kill_switch_section.h"
#include "app/ui/office/screens/communication/footer_ai_dialog.h"
#include "app/ui/office/screens/communication/patient_mail_automation_section.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/data/services/office/file_picker.h"
#include "app/ui/office/screens/communication/held_mail_entry.h"
#include "app/ui/office/screens/communication/pending_appointment_mail_screen.h"
#include "app/ui/office/screens/communication/pending_appointment_mails_tab.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/sendmessage/send_message_screen.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/office/screens/communication/sent_email_detail_screen.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "tests/app/communication/mail_program_support.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;

namespace {

// The user picks `next` in the file dialog.
class PickedFiles final : public FilePicker {
public:
    // Empty until a test sets it. A pick returns a copy and does not use it up, so further picks
    // get the same file until the test changes it.
    std::optional<PickedImageFile> next;
    // Ignores the list it is given and finishes without waiting for anything, so no real file
    // dialog comes up.
    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList) override { co_return next; }
};

// Adds to the demo practice the ids that new rows must refer to, a builder for mail rows and the
// seed for the messages screen. The constructor only reads; a test that wants mails has to store
// them itself or call seedCommunication().
struct CommunicationProgram : lumrik::test::DemoPracticeProgram {
    qint64 officeId = 0;
    std::vector<Row> patients;

    CommunicationProgram()
    {
        // single() expects exactly one row, so this relies on the demo data holding one practice.
        officeId = await(service->from(u"office"_s).select(u"id"_s).single())["id"].get<qint64>();
        // Sorted by id so that an index means the same patient on each run. The tests use the
        // index to tie a mail to the patient whose record or held mail they open later.
        patients = await(service->from(u"patient"_s).select(u"id"_s).eq(u"office_id"_s, Row(officeId)).order(u"id"_s).list());
    }

    // The index wraps around: with five patients, index 7 gives the third one. The seed thus works
    // with a short list, though mails may then share a patient. At least one patient is needed,
    // because the index is taken modulo their number.
    qint64 patientId(std::size_t index) const { return patients.at(index % patients.size())["id"].get<qint64>(); }

    // Only builds the row; the caller stores it. Sending and creation time are the same, and the
    // rest describes an ordinary appointment reminder. Callers overwrite what differs, for example
    // provider and sent_at for a letter that is still open.
    Row mail(std::size_t patient, const char* recipient, const char* subject, const char* status, const char* sentAt)
    {
        return Row{{"office_id", officeId},
                   {"patient_id", patientId(patient)},
                   {"recipient_email", recipient},
                   {"subject", subject},
                   {"body", "Hallo,\n\nIhr Termin am Montag steht.\n\nViele Grüße"},
                   {"status", status},
                   {"provider", "resend"},
                   {"template_identifier", "appointment_reminder"},
                   {"template_title", "Terminerinnerung"},
                   {"sent_at", sentAt},
                   {"created_at", sentAt},
                   {"metadata", Row::object()}};
    }

    // Gives five entries in the e-mail tab: four single mails and one bulk send of three. The two
    // letters appear only in the letter tab. Tests that compare these counts depend on the rows
    // below, so a new row here changes their numbers.
    void seedCommunication()
    {
        Row rows = Row::array();
        rows.push_back(mail(0, "lena.hoffmann@beispiel.de", "Ihr Termin am Montag", "sent", "2026-03-02T08:00:00Z"));
        // The mail the correction dialog is opened for. It is the only one with status failed,
        // which is how the test finds it.
        rows.push_back(mail(1, "max.schulz@beispiel", "Ihre Rechnung", "failed", "2026-03-02T09:00:00Z"));
        rows.back()["error_message"] = "Mailbox nicht erreichbar";
        rows.back()["metadata"] = Row{{"invoice_id", 1}};
        // Has no address and was skipped. It counts with the failed mails, so the badge starts at
        // 2 and still shows 1 after the failed one is ignored.
        rows.push_back(mail(2, "", "Folgerezept", "skipped", "2026-03-01T10:00:00Z"));
        rows.push_back(mail(3, "clara@beispiel.de", "Alles Gute", "sent", "2026-02-28T10:00:00Z"));
        // The shared batch_id and the direct send identifier turn these three rows into one entry.
        // The address is filled in afterwards because it is built from the index.
        for (std::size_t i = 4; i < 7; ++i) {
            Row bulk = mail(i, "", "Neue Öffnungszeiten", "sent", "2026-03-02T07:30:00Z");
            bulk["recipient_email"] = "patient" + std::to_string(i) + "@beispiel.de";
            bulk["template_identifier"] = "statistics_direct_send";
            bulk["template_title"] = "Direktversand";
            bulk["metadata"] = Row{{"batch_id", "march"}};
            // An HTML body that ends in a block with the practice's name and address. The test of
            // the bulk page expects a footer to be there.
            bulk["body"] =
                "<p>Liebe Patientinnen und Patienten,</p><p>ab April haben wir auch samstags geöffnet.</p>"
                "<p><a href=\"https://praxis.example/termine\" style=\"display:inline-block\">Termin buchen</a></p>"
                "<div style=\"margin-top: 16px\"><p><b>Praxis A</b></p><p>Hauptstraße 1, 10115 Berlin</p></div>";
            rows.push_back(bulk);
        }
        // An open letter: pending and without a sending time. Open letters are listed before sent
        // ones, so it is row 0 of the letter table, the row the test taps.
        Row birthday = mail(7, "", "Alles Gute zum Geburtstag", "pending", "2026-03-01T09:00:00Z");
        birthday["provider"] = "letter";
        birthday["template_identifier"] = "birthday";
        birthday["sent_at"] = nullptr;
        rows.push_back(birthday);
        Row sentLetter = mail(8, "", "Ihre Rechnung per Post", "sent", "2026-02-20T09:00:00Z");
        sentLetter["provider"] = "letter";
        // Has to stay the last row added, because the dispatch below takes its mail id from the
        // end of the stored rows. A row pushed after this one would get the dispatch instead.
        rows.push_back(sentLetter);
        // select() returns the stored rows with the ids the database gave them, which are not
        // known before the insert.
        const std::vector<Row> stored = await(service->from(u"sent_email"_s).insert(std::move(rows)).select().list());
        // The dispatch is what marks the letter as sent by the letter service; without one, a sent
        // letter counts as sent by the practice itself.
        await(service->from(u"letter_dispatch"_s)
                  .insert(Row{{"office_id", officeId},
                              {"sent_email_id", stored.back()["id"]},
                              {"status", "sent"},
                              {"subject", "Ihre Rechnung per Post"},
                              {"recipient_name", "Patient"}})
                  .select()
                  .list());
        await(service->from(u"patient_review_feedback"_s)
                  .insert(Row::array({Row{{"office_id", officeId},
                                          {"message", "Sehr freundliches Team, ich komme gerne wieder."},
                                          {"created_at", "2026-03-01T12:00:00Z"}},
                                      Row{{"office_id", officeId},
                                          {"message", "Die Wartezeit war etwas lang."},
                                          {"created_at", "2026-02-26T12:00:00Z"}}}))
                  .select()
                  .list());
        settle();
    }

    // The position among the shown sent mails of the first entry for which `pick` holds.
    int sentRow(CommunicationScreen* screen, const std::function<bool(const SentEmailListEntry&)>& pick) const
    {
        // These are indexes into the full list of entries, in the order shown. With {4, 0}, a
        // match on entry 0 gives row 1. tapSentEmail() is called with the row, not with the
        // entry's index.
        const std::vector<int> shown = screen->viewModel().filteredSentEmailIndexes();
        for (std::size_t row = 0; row < shown.size(); ++row) {
            if (pick(screen->viewModel().sentEmailEntries()[std::size_t(shown[row])]))
                return int(row);
        }
        // No shown mail matches. Callers check for this before they tap.
        return -1;
    }
};

} // namespace

TEST(CommunicationProgram, TheRailOpensMessagesWithItsPages)
{
    CommunicationProgram program;
    // Seeded before the tab is opened, so the rows are already stored when the screen loads.
    program.seedCommunication();
    ASSERT_TRUE(program.openTab(u"Nachrichten"_s));
    auto* screen = program.shown<CommunicationScreen>();
    ASSERT_NE(screen, nullptr);
    program.settle();
    ASSERT_FALSE(screen->viewModel().state().isLoading);
    EXPECT_EQ(screen->viewModel().sentEmailEntries().size(), 5u) << "the bulk send is one entry";
    // The failed mail and the skipped one.
    EXPECT_EQ(screen->viewModel().failedEmailsCount(), 2);
    program.save(u"communication_email.png"_s);

    ASSERT_TRUE(lumrik::test::openCommunicationTab(program, screen, u"briefversand"_s));
    // The birthday letter and the invoice letter.
    EXPECT_EQ(screen->letterTable()->model()->rowCount(), 2);
    program.save(u"communication_letters.png"_s);

    ASSERT_TRUE(lumrik::test::openCommunicationTab(program, screen, u"feedback"_s));
    EXPECT_EQ(screen->feedbackTable()->model()->rowCount(), 2);
    program.save(u"communication_feedback.png"_s);

    // The bulk send's page.
    ASSERT_TRUE(lumrik::test::openCommunicationTab(program, screen, u"email"_s));
    const int bulk = program.sentRow(screen, [](const SentEmailListEntry& entry) { return entry.isBulk(); });
    ASSERT_GE(bulk, 0);
    screen->tapSentEmail(bulk);
    program.settle(30);
    auto* detail = program.shown<SentEmailDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->titleText(), u"Sammel-E-Mail (3 Empfänger)"_s);
    EXPECT_NE(detail->footer(), nullptr);
    program.save(u"sent_email_detail.png"_s);
    // Back to the messages screen, which the steps below go on using through `screen`.
    program.router().pop();
    program.settle(30);

    // The failed mail's correction.
    const int failed = program.sentRow(screen, [](const SentEmailListEntry& entry) {
        return !entry.isBulk() && entry.primary.status == u"failed"_s;
    });
    ASSERT_GE(failed, 0);
    screen->tapSentEmail(failed);
    program.settle(20);
    // Tapping a failed mail opens a dialog instead of a page, so it is looked for among the
    // window's children and not through the router.
    auto* dialog = program.root.window()->findChild<EmailCorrectionDialog*>();
    ASSERT_NE(dialog, nullptr);
    program.save(u"email_correction.png"_s);
    dialog->resendButton()->button()->click();
    program.settle(30);
    EXPECT_NE(program.root.window()->findChild<EmailCorrectionDialog*>(), nullptr)
        << "this backend sends no e-mail: the dialog stays for another try";
    // Works on the same dialog, which is still open because the resend failed. Ignoring takes the
    // mail out of the count, so 2 becomes 1 and the skipped mail remains.
    dialog->ignoreButton()->button()->click();
    program.settle(30);
    EXPECT_EQ(screen->viewModel().failedEmailsCount(), 1);

    // The open birthday letter's page.
    ASSERT_TRUE(lumrik::test::openCommunicationTab(program, screen, u"briefversand"_s));
    // Row 0 is the open birthday letter, as open letters come before sent ones.
    screen->tapLetter(0);
    program.settle(50);
    auto* letter = program.shown<BriefversandDetailScreen>();
    ASSERT_NE(letter, nullptr);
    // The preview's pages are not ready as soon as the page opens, so this waits until the first
    // is there, for up to 20 seconds.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return letter->previewPageCount() > 0; }, std::chrono::seconds(20)));
    program.settle(10);
    // Has to hold before the height is read, since a missing header would mean a call on null.
    ASSERT_NE(letter->patientHeader(), nullptr);
    EXPECT_GT(letter->patientHeader()->height(), 0) << "the header lies over the preview, not squeezed to nothing";
    // The preview draws its pages on a worker thread in real time.
    QTest::qWait(500);
    program.save(u"letter_detail.png"_s);
}

TEST(CommunicationProgram, TemplateEditorAndAPatientsMessage)
{
    CommunicationProgram program;
    // Registered before the tab is opened, so that the settings find this picker. The test keeps
    // its own pointer to it and sets the file later, right before the button is clicked.
    auto files = std::make_shared<PickedFiles>();
    getIt().registerSingleton<FilePicker>(files);
    ASSERT_TRUE(program.openTab(u"Nachrichten"_s));
    auto* screen = program.shown<CommunicationScreen>();
    ASSERT_NE(screen, nullptr);
    program.settle();
    ASSERT_TRUE(lumrik::test::openCommunicationTab(program, screen, u"einstellungen"_s));
    program.save(u"communication_settings.png"_s);
    auto* killSwitch = screen->findChild<MessagingKillSwitchSection*>();
    ASSERT_NE(killSwitch, nullptr);
    EXPECT_EQ(killSwitch->value(), true) << "read from the practice";
    auto* automation = screen->findChild<PatientMailAutomationSection*>();
    ASSERT_NE(automation, nullptr);
    // Checked before the review days are compared, so that the 3 comes from the loaded settings
    // and not from a field still being filled.
    EXPECT_TRUE(automation->isLoaded());
    EXPECT_EQ(automation->reviewDays().text(), u"3"_s) << "the stored default";

    // The footer card: no footer stored, so the default shows; the AI draft is not available here.
    auto* footer = screen->findChild<Section*>(u"FooterSection"_s);
    ASSERT_NE(footer, nullptr);
    // Climbs from the footer card to the nearest scroll area around it. The cast gives null for
    // other widgets, and the climb ends at the top of the window, so a card outside a scroll area
    // stops the test at the check below.
    QScrollArea* settingsScroll = nullptr;
    for (QWidget* up = footer->parentWidget(); up && !settingsScroll; up = up->parentWidget())
        settingsScroll = qobject_cast<QScrollArea*>(up);
    ASSERT_NE(settingsScroll, nullptr);
    // The card lies further down the settings; it is scrolled into view before its button is
    // clicked and the picture is taken.
    settingsScroll->ensureWidgetVisible(footer);
    program.settle(5);
    EXPECT_TRUE(screen->footerPreview()->toPlainText().contains(u"Praxisteam"_s));
    ASSERT_TRUE(program.click(screen, u"FooterEditButton"_s));
    program.settle(10);
    // Editing starts with a choice: the extra button leads to the AI dialog, the primary one to
    // the plain text field. The test takes both ways, one after the other.
    auto* choice = program.root.window()->findChild<DialogAlert*>();
    ASSERT_NE(choice, nullptr);
    choice->extraButton()->button()->click();
    program.settle(20);
    auto* aiDialog = program.root.window()->findChild<FooterAiDialog*>();
    ASSERT_NE(aiDialog, nullptr);
    program.type(aiDialog->descriptionField()->plainTextEdit(), u"Praxis am Markt, Marktstraße 4, Tel. 0123 456"_s);
    aiDialog->primaryButton()->button()->click();
    program.settle(30);
    EXPECT_EQ(program.root.window()->findChild<FooterAiDialog*>(), aiDialog) << "no AI service: the dialog stays";
    program.save(u"footer_ai_dialog.png"_s);
    // Leaves the AI dialog without a draft, and the footer does not go into editing by that.
    aiDialog->outlinedButtons().front()->button()->click();
    program.settle(20);
    EXPECT_FALSE(screen->isFooterEditing());
    ASSERT_TRUE(program.click(screen, u"FooterEditButton"_s));
    program.settle(10);
    // Looked up again because the second click opens its own dialog; the earlier pointer belongs
    // to the one already answered.
    choice = program.root.window()->findChild<DialogAlert*>();
    ASSERT_NE(choice, nullptr);
    choice->primaryButton()->button()->click();
    program.settle(20);
    ASSERT_TRUE(screen->isFooterEditing());
    // Selects what the field holds so that typing replaces it. Otherwise the new text would be
    // added to the old one and the stored footer would not equal the typed HTML.
    screen->footerField()->plainTextEdit()->selectAll();
    program.type(screen->footerField()->plainTextEdit(), u"<p><b>Praxis am Markt</b><br>Marktstraße 4</p>"_s);
    program.settle(5);
    program.save(u"communication_settings_footer.png"_s);
    ASSERT_TRUE(program.click(screen, u"FooterSaveButton"_s));
    program.settle(30);
    EXPECT_FALSE(screen->isFooterEditing());
    // Read from the database and not from the screen, so it shows that saving reached the
    // practice's row and left the HTML as typed.
    EXPECT_EQ(program.await(program.service->from(u"office"_s).select(u"email_footer_html"_s).single())["email_footer_html"],
              Row("<p><b>Praxis am Markt</b><br>Marktstraße 4</p>"));
    settingsScroll->ensureVisible(0, 0);
    program.settle(5);

    // The unsubscribe list: a file read, its address column found by the header; "Abbrechen" leaves it.
    auto* unsubscribe = screen->findChild<UnsubscribeImportSection*>();
    ASSERT_NE(unsubscribe, nullptr);
    // Set before the click, because the picker hands out what is stored here at that moment. The
    // header "E-Mail" is the second field, so the column is 1 counted from 0. Two lines follow the
    // header, which gives two addresses.
    files->next = PickedImageFile{u"abmeldungen.csv"_s, QByteArray("Name;E-Mail\nA;a@example.de\nB;b@example.de\n")};
    ASSERT_TRUE(program.click(unsubscribe, u"UnsubscribePickFile"_s));
    program.settle(30);
    EXPECT_EQ(unsubscribe->state().column, 1);
    EXPECT_EQ(unsubscribe->emails().size(), 2);
    program.save(u"unsubscribe_import.png"_s);
    ASSERT_TRUE(program.click(unsubscribe, u"UnsubscribeCancel"_s));
    program.settle(5);
    // Cancelling drops the table that was read, so the section is back to having no file.
    EXPECT_FALSE(unsubscribe->state().table.has_value());

    // A template's tile opens its editor.
    Section* tile = nullptr;
    // Takes the first visible tile, since tiles that are not shown carry the same object name and
    // a mouse click needs a widget on screen.
    for (Section* candidate : screen->findChildren<Section*>(u"TemplateTile"_s)) {
        if (candidate->isVisible()) {
            tile = candidate;
            break;
        }
    }
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    program.settle(30);
    auto* editor = program.shown<EmailTemplateDetailScreen>();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->viewModel().bodyController().text().isEmpty());
    EXPECT_FALSE(editor->viewModel().placeholders().isEmpty());
    EXPECT_TRUE(editor->isTwoColumns());
    // The preview takes its subject from the title being edited.
    EXPECT_EQ(editor->preview()->values().subject, editor->viewModel().title());
    program.save(u"template_editor.png"_s);
    // Changes the body so that there is something to save.
    editor->viewModel().insertPlaceholder(u"{{praxis_name}}"_s);
    // Tries the button by name first. Only if that clicks nothing does the lambda look for a
    // visible button with this text, so saving is triggered once at most. If neither finds it, the
    // lambda returns false and the test stops here.
    ASSERT_TRUE(program.click(editor, u"Speichern"_s) || [&] {
        for (KitButton* button : editor->findChildren<KitButton*>()) {
            if (button->text().trimmed() == u"Speichern"_s && button->isVisible()) {
                button->click();
                return true;
            }
        }
        return false;
    }());
    program.settle(30);
    EXPECT_EQ(program.shown<EmailTemplateDetailScreen>(), nullptr) << "saved and closed";

    // A patient's record: the messages' "Nachricht senden".
    program.await(openPatientDetailById(program.router().topPage(), program.patientId(0)));
    program.settle(30);
    auto* record = program.top<patient_detail::PatientDetailScreen>();
    ASSERT_NE(record, nullptr);
    // indexOf gives -1 when there is no such tab, and the check below stops the test before that
    // is used as an index.
    const int messages = int(record->tabLabels().indexOf(u"Nachrichten"_s));
    ASSERT_GE(messages, 0);
    record->selectTab(messages);
    program.settle(20);
    // Records that a button was found, since the loop would otherwise end silently without a
    // click. It stops at the first visible match because the click opens a new page.
    bool pressed = false;
    for (KitButton* button : record->findChildren<KitButton*>()) {
        if (button->text().trimmed() == u"Nachricht senden"_s && button->isVisible()) {
            button->click();
            pressed = true;
            break;
        }
    }
    ASSERT_TRUE(pressed);
    program.settle(30);
    auto* message = program.shown<SendMessageScreen>();
    ASSERT_NE(message, nullptr);
    program.type(message->subjectField()->lineEdit(), u"Ihr Termin"_s);
    program.type(message->messageField()->plainTextEdit(), u"Bitte bringen Sie ein Handtuch mit."_s);
    program.settle(5);
    program.save(u"send_message.png"_s);
    for (KitButton* button : message->findChildren<KitButton*>()) {
        if (button->text().trimmed() == u"Nachricht senden"_s && button->isVisible())
            button->click();
    }
    program.settle(30);
    EXPECT_EQ(program.shown<SendMessageScreen>(), message) << "this backend sends no e-mail: the page stays";
    // The typed message has to survive the failed sending, so that the user can try again without
    // writing it anew.
    EXPECT_EQ(message->viewModel().messageController().text(), u"Bitte bringen Sie ein Handtuch mit."_s);
}

TEST(CommunicationProgram, HeldMailsAwaitApproval)
{
    // Stores three held mails of different kinds for three patient indexes. The appointment mail
    // belongs to index 0 and the dunning to index 1, which the last steps of the test depend on.
    CommunicationProgram program;
    Row rows = Row::array();
    Row changes = program.mail(0, "lena.hoffmann@beispiel.de", "Ihre neuen Termine", "pending", "2026-03-02T08:00:00Z");
    // mail() fills in a sending time, but a held mail has not been sent yet.
    changes["sent_at"] = nullptr;
    changes["template_identifier"] = "new_appointments";
    // The text lists two appointments, one in 2020 and one in 2099. The first is past on any day
    // the test runs before 2099 and the second is not, so exactly one is removed and the notice
    // speaks of one appointment. The text, link and footer are kept in the metadata, apart from
    // the mail's own body.
    changes["metadata"] = Row{{"hold_kind", "new_appointments"},
                              {"body_text", "Hallo Lena,\n\nIhre Termine:\n- Mo: 06.01.2020, 9:00 Uhr\n- Di: 07.04.2099, "
                                            "10:15 Uhr\n\n{{aufgaben}}\n\nViele Grüße"},
                              {"cta", Row{{"message", "Bitte füllen Sie vorab den Fragebogen aus."},
                                          {"linkLabel", "Zum Fragebogen"},
                                          {"url", "https://praxis.example/fragebogen"}}},
                              {"footer_html", "<p><b>Praxis A</b></p><p>Hauptstraße 1, 10115 Berlin</p>"},
                              {"appointment_ids", Row::array({1, 2})}};
    rows.push_back(changes);
    Row dunning = program.mail(1, "max.schulz@beispiel.de", "Zahlungserinnerung", "pending", "2026-03-01T08:00:00Z");
    dunning["sent_at"] = nullptr;
    dunning["metadata"] = Row{{"hold_kind", "dunning"}};
    rows.push_back(dunning);
    Row recall = program.mail(2, "clara@beispiel.de", "Zeit für einen neuen Termin?", "pending", "2026-02-27T08:00:00Z");
    recall["sent_at"] = nullptr;
    recall["metadata"] = Row{{"hold_kind", "recall"}};
    rows.push_back(recall);
    // Stored before the tab is opened, so that the list of held mails has all three when it loads.
    program.await(program.service->from(u"sent_email"_s).insert(std::move(rows)).select().list());
    program.settle();

    ASSERT_TRUE(program.openTab(u"Nachrichten"_s));
    auto* screen = program.shown<CommunicationScreen>();
    ASSERT_NE(screen, nullptr);
    program.settle();
    ASSERT_TRUE(lumrik::test::openCommunicationTab(program, screen, u"terminaenderungen"_s));
    PendingAppointmentMailsTab* tab = screen->pendingMailsTab();
    // The count has to match before the rows are searched. Each of the three kinds is listed, not
    // just the appointment mail.
    ASSERT_EQ(tab->rows().size(), 3u);
    EXPECT_EQ(tab->table()->model()->rowCount(), 3);
    program.save(u"held_mails.png"_s);

    int appointments = -1;
    // Finds the mail by its subject, so the test does not depend on how the kinds are ordered. The
    // index found is the one tapRow() takes.
    for (int row = 0; row < int(tab->rows().size()); ++row) {
        if (tab->rows()[std::size_t(row)].subject == u"Ihre neuen Termine"_s)
            appointments = row;
    }
    ASSERT_GE(appointments, 0);
    tab->tapRow(appointments);
    program.settle(30);
    auto* page = program.shown<PendingAppointmentMailScreen>();
    ASSERT_NE(page, nullptr);
    // Checked before its text is read, as a page without the notice gives null here.
    ASSERT_NE(page->removedNotice(), nullptr);
    EXPECT_EQ(page->removedNotice()->text(), u"1 vergangener Termin wurde aus der Nachricht entfernt."_s);
    program.save(u"held_mail_page.png"_s);

    for (KitButton* button : page->findChildren<KitButton*>()) {
        if (button->text().trimmed() == u"Senden"_s && button->isVisible())
            button->click();
    }
    program.settle(30);
    EXPECT_EQ(program.shown<PendingAppointmentMailScreen>(), page) << "this backend sends no e-mail: the page stays";
    // The failed attempt must also end the sending state; if it stayed set, the page would still
    // be taken for busy.
    EXPECT_FALSE(page->viewModel().state().isSending);
    EXPECT_EQ(screen->viewModel().pendingMailApprovals().size(), 3u) << "nothing changed";
    // Closes the mail's page so that the next call starts from the messages screen again.
    program.router().pop();
    program.settle(30);

    // From an appointment view: the patient's held appointment mail opens as its mail page; a patient
    // without one gets the messages screen.
    program.await(openHeldMailForPatient(program.router().topPage(), program.patientId(0), u"Anna Schmidt"_s));
    program.settle(30);
    // This way the mail opens in the page for sent mails, not in the approval page used above. Its
    // title matches the name passed to the call.
    auto* held = program.shown<SentEmailDetailScreen>();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->titleText(), u"Anna Schmidt"_s);
    program.router().pop();
    program.settle(30);
    // Leaves the messages first. If their screen were still showing, the last check would hold
    // even when the call had opened nothing.
    ASSERT_TRUE(program.openTab(u"Patienten"_s));
    // This patient has a held mail too, but of kind dunning. The step needs at least two demo
    // patients: with one, the index would wrap to the patient who has the appointment mail.
    program.await(openHeldMailForPatient(program.router().topPage(), program.patientId(1), u"Lukas Schneider"_s));
    program.settle(30);
    EXPECT_NE(program.shown<CommunicationScreen>(), nullptr) << "a dunning letter is no appointment mail";
}
