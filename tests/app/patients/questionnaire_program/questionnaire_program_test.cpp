// The patient questionnaire in the running program: from a demo patient's record "Fragebogen für
// Patienten" opens the start page, "Starten" (after the administrator, who has no PIN, set one up, and after
// the once-per-device PIN offer, which sets up a questionnaire PIN) opens the
// personal data, the anamnesis page (a complaint drawn and described, the fixed questions), the changed e-mail
// becomes one proposal row in the backend beside the anamnesis and the complaint proposal, and the end page's "Gerät entsperren" locks the device to the questionnaire PIN. Each page is saved
// as a picture (tests/screenshots/ of the build).

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QScrollBar>

#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/pin_utils.h"
#include "app/ui/office/screens/lock/app_lock_overlay.h"
#include "app/ui/office/screens/lock/lock_screen.h"
#include "app/ui/office/screens/lock/lock_tile.h"
#include "app/ui/office/screens/lock/password_unlock_dialog.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/office/screens/lock/questionnaire_lock_view.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/data/services/office/office_service.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/office/screens/patients/questionnaire/patient_anamnese_screen.h"
#include "app/ui/office/screens/patients/questionnaire/patient_documents_screen.h"
#include "app/ui/office/screens/patients/questionnaire/patient_form_overview_screen.h"
#include "app/ui/office/screens/patients/questionnaire/signature_section.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/layout/read_to_end_list_view.h"
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_complete_screen.h"
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/salutation_question_view.h"
#include "app/ui/shared/views/wizard/wizard_choice_card.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "tests/app/invoice/invoice_tab_opening.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::tapFirstRow;
using lumrik::test::DemoPracticeProgram;

namespace {

// The shown dialog card holding that text; null when none.
QWidget* dialogWith(DemoPracticeProgram& world, const QString& text)
{
    // findChildren searches the whole widget tree and returns hidden cards too, so the visibility
    // check keeps a dialog that is no longer shown from being taken for the current one.
    for (DialogCard* card : world.root.window()->findChildren<DialogCard*>()) {
        if (!card->isVisible())
            continue;
        // The text has to equal a whole label, so part of a heading finds nothing. The card is
        // returned rather than the label, because callers pass it to clickLabel to limit the click
        // to this dialog, or search it for its content.
        for (BaseText* label : card->findChildren<BaseText*>()) {
            if (label->text() == text)
                return card;
        }
    }
    return nullptr;
}

// The visible PIN dialog that is typed into last; null when none.
PinEntryDialog* shownPinDialog(DemoPracticeProgram& world)
{
    // The loop does not stop at the first hit: with several visible PIN dialogs, the last one in
    // findChildren order wins.
    PinEntryDialog* pin = nullptr;
    for (PinEntryDialog* dialog : world.root.window()->findChildren<PinEntryDialog*>()) {
        if (dialog->isVisible())
            pin = dialog;
    }
    return pin;
}

// Nobody of the demo practice has a PIN: before the questionnaire starts, the administrator sets one.
void setOwnPinFirst(DemoPracticeProgram& world, const QString& picture = {})
{
    // The ASSERT macros return from the function they stand in, so this helper has to be void, and
    // a failure here ends the helper but not the calling test.
    QWidget* offer = dialogWith(world, u"Zuerst einen PIN anlegen"_s);
    ASSERT_NE(offer, nullptr) << "nobody could open the device after the questionnaire";
    // With the default empty name no picture is saved; the test that documents the pages passes a
    // file name.
    if (!picture.isEmpty())
        world.save(picture);
    ASSERT_TRUE(clickLabel(world, offer, u"PIN anlegen"_s));
    world.settle();
    // The same digits go in twice, as first entry and as repetition. The dialog is looked up again
    // in each round, so the helper does not depend on whether the second entry reuses the first
    // dialog. No confirm button is clicked in between.
    for (int round = 0; round < 2; ++round) {
        PinEntryDialog* pin = shownPinDialog(world);
        ASSERT_NE(pin, nullptr) << "the own 6-digit PIN, typed twice";
        lumrik::test::ProgramWorld::type(pin->field(), u"284915"_s);
        world.settle();
    }
    // The lock state is polled instead of read once, because it may change only some time after
    // the last digit was typed. Callers can rely on the PIN being known when this helper has
    // passed.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return getIt().get<AppLockService>().state().authenticatedUserHasPin(); }));
}

} // namespace

// Drives the flow by clicking the real labels and checks three sides along the way: the page on
// top of the router, the state of the lock service, and the rows the embedded backend holds for
// this patient. The steps build on each other, so the lookups that yield a page use ASSERT, which
// ends the test before a null page is used.
TEST(QuestionnaireProgram, FromThePatientRecordThroughThePersonalDataToTheEndPage)
{
    DemoPracticeProgram world(QSize(1280, 860));
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    // The test takes whichever patient heads the table. That is why the expected titles further
    // down are put together from the patient that was read here and not from a fixed name.
    tapFirstRow(world, patients->table());
    auto* record = world.top<patient_detail::PatientDetailScreen>();
    ASSERT_NE(record, nullptr);
    const Patient patient = record->viewModel().state().patient->patient;
    // The id is optional and is dereferenced in the inserts and queries below, so the test must
    // stop here if it is empty.
    ASSERT_TRUE(patient.id);

    ASSERT_TRUE(clickLabel(world, record, u"Fragebogen für Patienten"_s));
    auto* start = world.top<PatientFormOverviewScreen>();
    ASSERT_NE(start, nullptr) << "the start page, not a placeholder";
    auto& lock = getIt().get<AppLockService>();
    // The questionnaire already counts as active on the start page, before "Starten" is clicked.
    // It stays so on the step pages and is checked to be off again once the device is locked at
    // the end.
    EXPECT_TRUE(lock.state().questionnaireActive);

    // This patient has signed the current documents, so the documents page is not needed.
    if (PatientFormOverviewScreen::needsDocuments(start->state(), patient, std::nullopt)) {
        for (const QString& kind : {u"datenschutz"_s, u"einwilligung"_s}) {
            // The version comes from the same documents and office the start page holds. A fixed
            // text here could differ from the current version, and the row would then not stand
            // for the current document.
            const QString version = practiceDocumentVersionFor(kind, start->state().documents, start->state().office);
            world.await(world.service->from(u"patient_signature"_s)
                            .insert(Row{{"office_id", patient.officeId},
                                        {"patient_id", *patient.id},
                                        {"document_type", kind.toStdString()},
                                        {"document_version", version.toStdString()},
                                        {"storage_path", ""},
                                        {"signed_at", "2026-01-10T09:00:00Z"},
                                        {"created_at", "2026-01-10T09:00:00Z"}})
                            .single());
        }
        // The start page has to take in the new rows before its tiles are counted; nothing reloads
        // it by hand.
        world.settle();
    }
    // Two tiles are left, the personal data and the anamnesis. Together with the start page that
    // makes three pages, hence "1/3" here, "2/3" on the personal data and "3/3" on the anamnesis.
    // An open documents step would shift all of these numbers.
    ASSERT_EQ(start->tiles().size(), 2);
    EXPECT_EQ(start->tiles().first()->title(), u"Persönliche Daten"_s);
    EXPECT_EQ(start->title(), u"1/3  "_s + patient.firstName + u' ' + patient.lastName)
        << "the count the step pages go on with";
    world.save(u"questionnaire_start.png"_s);

    ASSERT_TRUE(clickLabel(world, start, u"Starten"_s));
    // The order of the dialogs is fixed: first the administrator's own PIN, and only after that
    // the offer of a questionnaire PIN. Looking for the second offer earlier would find nothing.
    setOwnPinFirst(world, u"questionnaire_own_pin_offer.png"_s);
    QWidget* offer = dialogWith(world, u"Fragebogen-PIN einrichten?"_s);
    ASSERT_NE(offer, nullptr) << "the PIN offer on this device's first start";
    ASSERT_TRUE(clickLabel(world, offer, u"PIN einrichten"_s));
    world.settle();
    // As with the own PIN, the entry is typed twice and the dialog is looked up anew for each
    // round.
    for (int round = 0; round < 2; ++round) {
        PinEntryDialog* pin = shownPinDialog(world);
        ASSERT_NE(pin, nullptr) << "the new PIN, typed twice";
        lumrik::test::ProgramWorld::type(pin->field(), u"4719"_s);
        world.settle();
    }
    EXPECT_TRUE(lumrik::test::runUntil([&] { return lock.state().hasQuestionnairePin(); }));
    EXPECT_TRUE(invoice_test::toastShown(world, u"Fragebogen-PIN gespeichert."_s));
    // The patient comes from the demo data, so the test accepts both cases, with and without the
    // question about the form of address. If it does come up, it must be answered before the
    // personal data page can be expected on top.
    if (QWidget* salutation = dialogWith(world, u"Anrede"_s)) {
        auto* question = salutation->findChild<SalutationQuestionView*>();
        ASSERT_NE(question, nullptr);
        lumrik::test::clickAt(question->formalCard());
        world.settle();
    }

    auto* masterData = world.top<PatientQuestionnaireScreen>();
    ASSERT_NE(masterData, nullptr) << "the personal-data page";
    EXPECT_EQ(masterData->title(), u"2/3  "_s + patient.firstName + u' ' + patient.lastName);
    EXPECT_TRUE(lock.state().questionnaireActive);
    // The text is set on the view model's controller and not typed into the widget. This changed
    // address is what the proposal row is searched for at the end of the test.
    TextController& email = masterData->viewModel().field(PatientField::email);
    email.setText(u"fragebogen@example.org"_s);
    world.settle();
    world.save(u"questionnaire_master_data.png"_s);

    ASSERT_TRUE(clickLabel(world, masterData, u"Weiter"_s));
    ASSERT_EQ(world.router().top()->name, QString(PatientAnamneseRoute::kName));
    // The anamnesis page: the practice has no form of its own, so the fixed questions; one complaint drawn
    // on the body and described.
    auto* anamnesis = world.top<PatientAnamneseScreen>();
    ASSERT_NE(anamnesis, nullptr) << "the anamnesis page, not a placeholder";
    EXPECT_EQ(anamnesis->title(), u"3/3  Anamnese"_s);
    // The button is labelled "Fertig" and not "Weiter" because the anamnesis is the last step,
    // page 3 of 3.
    EXPECT_EQ(anamnesis->primaryLabel(), u"Fertig"_s);
    ASSERT_NE(anamnesis->conditions(), nullptr);
    ASSERT_NE(anamnesis->profession(), nullptr);
    // One complaint entry is there from the start, so the test can draw at once without adding
    // one.
    ASSERT_EQ(anamnesis->complaints()->entryWidgets().size(), 1);
    BodyWidget* canvas = anamnesis->complaints()->entryWidgets().first()->body();
    canvas->window()->activateWindow();
    // The stroke begins 20 pixels left of and 60 above the centre. Six steps of (4, 8) add up to
    // (24, 48), so it ends 4 right of and 12 above the centre and stays in the middle of the
    // canvas.
    const QPoint from = canvas->rect().center() - QPoint(20, 60);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 6; ++step) {
        // The move event is built by hand so that it states the held button: button() is NoButton,
        // as for any move, while buttons() carries the left button. The canvas can thus tell a
        // drag from mere hovering. sendEvent delivers at once, so the event may live on the stack.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(step * 4, step * 8)),
                         canvas->mapToGlobal(QPointF(from + QPoint(step * 4, step * 8))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    // The release point equals the last move, 6 * 4 and 6 * 8, so the stroke gets no extra jump at
    // its end.
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(24, 48));
    // The front controller belongs to the first complaint, the one just drawn on, so drawing and
    // description end up in the same entry.
    anamnesis->viewModel().descriptionControllers().front()->setText(u"Rückenschmerz"_s);
    anamnesis->viewModel().toggleCondition(u"Bluthochdruck"_s);
    anamnesis->viewModel().occupation()->setText(u"Bürokauffrau"_s);
    world.settle();
    // Checked before the page is finished, so that a stroke that never reached the canvas shows up
    // here and not first as an empty list in the stored row.
    EXPECT_FALSE(anamnesis->viewModel().state().complaints.front().bodyPoints.isEmpty()) << "drawn with the mouse";
    world.save(u"anamnesis_fixed.png"_s);
    ASSERT_TRUE(clickLabel(world, anamnesis, u"Fertig"_s));
    world.settle();

    auto* complete = world.top<PatientQuestionnaireCompleteScreen>();
    ASSERT_NE(complete, nullptr) << "the end page";
    EXPECT_FALSE(lock.state().locked) << "the device stays open until it is handed back";
    world.save(u"questionnaire_complete.png"_s);

    // Finishing the anamnesis writes two rows that hold the complaint in different shapes:
    // "anamnese" has it as one line of text, "complaint_proposal" as an array of objects with
    // description and strokes. The size check demands exactly one row of each type, so a double
    // write fails too.
    for (const char* type : {"anamnese", "complaint_proposal"}) {
        const std::vector<Row> written = world.await(world.service->from(u"patient_signature"_s)
                                                         .select()
                                                         .eq(u"patient_id"_s, Row(*patient.id))
                                                         .eq(u"document_type"_s, Row(type))
                                                         .list());
        ASSERT_EQ(written.size(), 1u) << type;
        const PatientSignature row = PatientSignature::fromJson(written.front());
        ASSERT_TRUE(row.proposedData);
        if (row.documentType == u"anamnese"_s) {
            EXPECT_EQ((*row.proposedData)["occupation"], "Bürokauffrau");
            EXPECT_EQ((*row.proposedData)["conditions"], Row({"Bluthochdruck"}));
            // Only the beginning is compared: the test enters no duration, so what follows "Dauer:
            // " is left open.
            EXPECT_TRUE(QString::fromStdString((*row.proposedData)["complaints"].get<std::string>())
                            .startsWith(u"Rückenschmerz | Dauer: "_s));
        } else {
            EXPECT_EQ((*row.proposedData)["complaints"][0]["description"], "Rückenschmerz");
            // The outer "strokes" is the stored drawing and the inner one its list of strokes; it
            // is the inner list that must not be empty.
            EXPECT_FALSE((*row.proposedData)["complaints"][0]["strokes"]["strokes"].empty());
        }
    }
    // The third row comes from the personal data page. The filter on the type is needed because
    // the patient also has the two anamnesis rows and may have signed documents in the same table.
    std::vector<Row> rows = world.await(world.service->from(u"patient_signature"_s)
                                            .select()
                                            .eq(u"patient_id"_s, Row(*patient.id))
                                            .eq(u"document_type"_s, Row("questionnaire"))
                                            .list());
    ASSERT_EQ(rows.size(), 1u);
    const PatientSignature proposal = PatientSignature::fromJson(rows.front());
    // Compared as an optional, so a row without any status fails just like one with another
    // status.
    EXPECT_EQ(proposal.reviewStatus, std::optional<QString>(u"pending"_s));
    ASSERT_TRUE(proposal.proposedData);
    EXPECT_EQ((*proposal.proposedData)["email"], "fragebogen@example.org");

    // The button does not lead back into the program. It turns the open device into a locked one
    // that waits for the questionnaire PIN, which is why locked is expected to change from false
    // on the end page to true here.
    lumrik::test::clickAt(complete->unlockButton());
    world.settle();
    EXPECT_TRUE(lock.state().locked);
    EXPECT_TRUE(lock.state().questionnaireLock) << "the questionnaire PIN takes the device back";
    EXPECT_FALSE(lock.state().questionnaireActive) << "every page of the flow is gone";
    auto* lockView = world.root.window()->findChild<QuestionnaireLockView*>();
    ASSERT_NE(lockView, nullptr);
    // The state changes first and the view follows, so its visibility is polled.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return lockView->isVisible(); }));
}

// A patient who has signed nothing goes through every page: start, the documents (read to the end, place,
// signature), the personal data, the end page; the documents and the proposal are stored.
TEST(QuestionnaireProgram, APatientWithDocumentsToSignGoesThroughEveryPage)
{
    DemoPracticeProgram world(QSize(1280, 860));
    const qint64 officeId = world.await(getIt().get<OfficeService>().getOfficeId());
    // The form of address is stored with the patient, so this test expects no question about it
    // between the PIN offer and the first step. single() returns the inserted row with the id the
    // backend gave it, which all later queries use.
    const Row stored = world.await(world.service->from(u"patient"_s)
                                       .insert(Row{{"office_id", officeId},
                                                   {"first_name", "Erika"},
                                                   {"last_name", "Muster"},
                                                   {"salutation", "formal"},
                                                   {"insurance_type", "law"}})
                                       .single());
    world.settle(20);
    const Patient patient = Patient::fromJson(stored);
    ASSERT_TRUE(patient.id);

    PatientFormOverviewRouteArgs args;
    args.patientWithDetails =
        std::make_shared<const PatientWithDetails>(PatientWithDetails{patient, std::nullopt, std::nullopt});
    // The task completes with the page's result once the page is closed. It is kept in a variable
    // and not awaited, because the flow is still open while the test works on it.
    QCoro::Task<std::optional<QVariant>> opened = world.router().push(PatientFormOverviewRoute(args));
    world.settle(20);
    auto* start = world.top<PatientFormOverviewScreen>();
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(PatientFormOverviewScreen::needsDocuments(start->state(), patient, std::nullopt));

    ASSERT_TRUE(clickLabel(world, start, u"Starten"_s));
    setOwnPinFirst(world);
    QWidget* offer = dialogWith(world, u"Fragebogen-PIN einrichten?"_s);
    ASSERT_NE(offer, nullptr);
    // Declining the questionnaire PIN does not stop the flow: the documents still open. Declining
    // the own PIN before it does stop it, as the next test shows.
    ASSERT_TRUE(clickLabel(world, offer, u"Später"_s));
    world.settle(20);

    auto* documents = world.top<PatientDocumentsScreen>();
    ASSERT_NE(documents, nullptr) << "the documents come first";
    ReadToEndListView* list = documents->list();
    ASSERT_NE(list, nullptr);
    // Setting the scroll bar to its maximum counts as reading to the end and unlocks the
    // signature. The settling in between is needed for the lock to follow the scroll position.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    world.settle(5);
    SignatureSection* signature = documents->signatureSection();
    ASSERT_NE(signature, nullptr);
    ASSERT_FALSE(signature->isLocked());
    lumrik::test::ProgramWorld::type(signature->placeField()->lineEdit(), u"Stuttgart"_s);
    world.settle(2);
    SignaturePad* pad = signature->pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(60, 90));
    // The stroke runs in 20 moves from x = 70 to x = 260 and zigzags in height: x = 70 gives 90 -
    // 30 / 2 = 75, x = 80 gives 90 - 0 = 90, x = 90 gives 85. The pad thus gets a real curve and
    // not a flat line.
    for (int x = 70; x <= 260; x += 10)
        QTest::mouseMove(pad, QPoint(x, 90 - (x % 40) / 2));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(260, 84));
    world.settle(10);
    // The button is enabled only now that the documents are read, the place is filled in and the
    // signature is drawn.
    ASSERT_TRUE(documents->primaryEnabled());
    KitButton* next = nullptr;
    // isVisibleTo asks whether the button would show if the page did, so a hidden button with the
    // same label is passed over.
    for (KitButton* button : documents->frame()->findChildren<KitButton*>()) {
        if (button->text() == u"Weiter"_s && button->isVisibleTo(documents))
            next = button;
    }
    ASSERT_NE(next, nullptr);
    next->click();
    world.settle(30);

    auto* masterData = world.top<PatientQuestionnaireScreen>();
    ASSERT_NE(masterData, nullptr) << "the personal data after the documents";
    masterData->viewModel().field(PatientField::email).setText(u"erika@example.org"_s);
    world.settle();
    ASSERT_TRUE(clickLabel(world, masterData, u"Weiter"_s));
    ASSERT_EQ(world.router().top()->name, QString(PatientAnamneseRoute::kName));
    // The anamnesis page is closed with true as if the patient had finished it, without running
    // its own saving. The flow goes on to the end page, but no anamnesis or complaint row is
    // written.
    world.router().pop(QVariant(true));
    world.settle();
    EXPECT_NE(world.top<PatientQuestionnaireCompleteScreen>(), nullptr) << "the end page";

    const std::vector<Row> rows = world.await(
        world.service->from(u"patient_signature"_s).select().eq(u"patient_id"_s, Row(*patient.id)).list());
    QStringList types;
    for (const Row& row : rows)
        types << QString::fromStdString(row["document_type"].get<std::string>());
    // The query asks for no order, so the types are sorted before they are compared with an
    // alphabetical list.
    types.sort();
    // Two rows come from the signed documents and one from the changed e-mail. The anamnesis types
    // are absent because that page was popped and not filled in.
    EXPECT_EQ(types, (QStringList{u"datenschutz"_s, u"einwilligung"_s, u"questionnaire"_s}));
}

// Declining the offer to set a PIN first starts nothing: the start page stays, no step opens.
TEST(QuestionnaireProgram, WithoutAnyPinTheQuestionnaireDoesNotStart)
{
    DemoPracticeProgram world(QSize(1440, 900));
    const qint64 officeId = world.await(getIt().get<OfficeService>().getOfficeId());
    const Row stored = world.await(world.service->from(u"patient"_s)
                                       .insert(Row{{"office_id", officeId},
                                                   {"first_name", "Erika"},
                                                   {"last_name", "Muster"},
                                                   {"salutation", "formal"},
                                                   {"insurance_type", "law"}})
                                       .single());
    world.settle(20);
    PatientFormOverviewRouteArgs args;
    args.patientWithDetails = std::make_shared<const PatientWithDetails>(
        PatientWithDetails{Patient::fromJson(stored), std::nullopt, std::nullopt});
    QCoro::Task<std::optional<QVariant>> opened = world.router().push(PatientFormOverviewRoute(args));
    world.settle(20);
    auto* start = world.top<PatientFormOverviewScreen>();
    ASSERT_NE(start, nullptr);

    ASSERT_TRUE(clickLabel(world, start, u"Starten"_s));
    QWidget* offer = dialogWith(world, u"Zuerst einen PIN anlegen"_s);
    ASSERT_NE(offer, nullptr);
    ASSERT_TRUE(clickLabel(world, offer, u"Abbrechen"_s));
    world.settle(20);
    // The pointers are compared, so the very same start page must still be on top, not a newly
    // opened one.
    EXPECT_EQ(world.top<PatientFormOverviewScreen>(), start) << "nothing started";
    // The questionnaire PIN is offered only after the own PIN is dealt with, so a visible offer
    // would mean that the flow had run on after "Abbrechen".
    EXPECT_EQ(dialogWith(world, u"Fragebogen-PIN einrichten?"_s), nullptr);
    EXPECT_FALSE(getIt().get<AppLockService>().state().authenticatedUserHasPin());
}

// A therapist has a PIN, the signed-in administrator has none: after the questionnaire and its PIN the
// administrator's tile asks for the account's password, which the backend checks; a wrong one is refused.
TEST(QuestionnaireProgram, AfterTheQuestionnaireAUserWithoutPinUnlocksWithThePassword)
{
    DemoPracticeProgram world(QSize(1440, 900));
    const qint64 officeId = world.await(getIt().get<OfficeService>().getOfficeId());
    const std::vector<Row> therapists = world.await(world.service->from(u"therapist"_s).select().list());
    // front() on an empty vector is undefined, so the list is checked before the first therapist
    // is taken.
    ASSERT_FALSE(therapists.empty());
    // Both PINs are written straight into the backend, one for the therapist and one for the
    // office, so no set-up dialog is involved. The tuples in the braces must all have the same
    // type, which is why the id is read as qint64 like officeId.
    for (const auto& [table, id, hashKey, saltKey, pin] :
         {std::tuple{u"therapist"_s, therapists.front()["id"].get<qint64>(), "unlock_pin_hash", "unlock_pin_salt", u"4830"_s},
          std::tuple{u"office"_s, officeId, "questionnaire_pin_hash", "questionnaire_pin_salt", u"4719"_s}}) {
        // Each row gets its own salt, and only hash and salt are stored. The plain questionnaire
        // PIN exists in this list alone and is typed again on the lock view below.
        const QString salt = PinUtils::generateSalt();
        world.await(world.service->from(table)
                        .update(Row{{hashKey, PinUtils::hashPin(pin, salt).toStdString()}, {saltKey, salt.toStdString()}})
                        .eq(u"id"_s, Row(id))
                        .single());
    }
    const Row stored = world.await(world.service->from(u"patient"_s)
                                       .insert(Row{{"office_id", officeId},
                                                   {"first_name", "Erika"},
                                                   {"last_name", "Muster"},
                                                   {"salutation", "formal"},
                                                   {"insurance_type", "law"}})
                                       .single());
    world.settle(20);
    auto& lock = getIt().get<AppLockService>();
    // The lock service has to know the new PINs before the flow starts; otherwise "Starten" would
    // still offer to set them up. The signed-in user must stay without a PIN, as this is what
    // leads to the password dialog later.
    ASSERT_TRUE(lumrik::test::runUntil([&] { return lock.state().hasQuestionnairePin(); }));
    ASSERT_FALSE(lock.state().authenticatedUserHasPin());

    PatientFormOverviewRouteArgs args;
    args.patientWithDetails = std::make_shared<const PatientWithDetails>(
        PatientWithDetails{Patient::fromJson(stored), std::nullopt, std::nullopt});
    QCoro::Task<std::optional<QVariant>> opened = world.router().push(PatientFormOverviewRoute(args));
    world.settle(20);
    auto* start = world.top<PatientFormOverviewScreen>();
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(clickLabel(world, start, u"Starten"_s));
    world.settle(20);
    EXPECT_EQ(dialogWith(world, u"Zuerst einen PIN anlegen"_s), nullptr) << "the therapist has a PIN";
    if (QWidget* salutation = dialogWith(world, u"Anrede"_s)) {
        auto* question = salutation->findChild<SalutationQuestionView*>();
        ASSERT_NE(question, nullptr);
        lumrik::test::clickAt(question->formalCard());
        world.settle();
    }
    // Which step came first does not matter here, only that the start page was left.
    ASSERT_NE(world.router().top()->name, QString(PatientFormOverviewRoute::kName)) << "a step opened";
    // The patient finishes every step.
    world.router().pop(QVariant(true));
    // Closing the first step with true is enough to bring up the end page; nothing is filled in or
    // signed on the way.
    world.settle(20);
    auto* complete = world.top<PatientQuestionnaireCompleteScreen>();
    ASSERT_NE(complete, nullptr) << "the end page";
    lumrik::test::clickAt(complete->unlockButton());
    world.settle();
    ASSERT_TRUE(lock.state().questionnaireLock);

    auto* overlay = world.root.window()->findChild<AppLockOverlay*>();
    ASSERT_NE(overlay, nullptr);
    // The overlay creates and animates its view after the lock state has changed. Waiting for both
    // keeps the next lines from using a null view or typing into one that is still moving.
    ASSERT_TRUE(lumrik::test::runUntil([&] { return !overlay->isAnimating() && overlay->questionnaireView(); }));
    world.settle(5);
    PinEntryDialog* questionnairePin = overlay->questionnaireView()->panel()->dialog();
    ASSERT_NE(questionnairePin, nullptr);
    // The field the window hands the keyboard to.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return questionnairePin->window()->focusWidget() == questionnairePin->field(); }))
        << "the PIN field takes the keyboard";
    QTest::keyClicks(questionnairePin->field(), u"4719"_s);
    world.settle(5);
    // The right questionnaire PIN opens nothing yet. It only ends the questionnaire lock, and the
    // device stays locked until a member of the practice unlocks it.
    EXPECT_TRUE(lock.state().locked);
    EXPECT_FALSE(lock.state().questionnaireLock) << "back on the staff's lock screen";

    LockScreen* screen = overlay->lockScreen();
    ASSERT_NE(screen, nullptr);
    // The tile is found by the key of the signed-in account, so the click cannot land on the
    // therapist's tile, which stands for a user with a PIN.
    LockTile* tile = screen->tileFor(kAuthenticatedUserEntityKey);
    ASSERT_NE(tile, nullptr);
    lumrik::test::clickAt(tile->card());
    world.settle(2);
    EXPECT_EQ(overlay->promptDialog(), nullptr) << "no PIN prompt for a user without a PIN";
    PasswordUnlockDialog* password = overlay->passwordDialog();
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(lumrik::test::runUntil([&] { return password->window()->focusWidget() == password->field(); }));
    world.save(u"lock_password_prompt.png"_s);

    QTest::keyClicks(password->field(), u"Falsch-2024"_s);
    QTest::keyClick(password->field(), Qt::Key_Return);
    // The password is checked by the backend, so the answer takes a while and the error text is
    // polled.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return !password->shownError().isEmpty(); }));
    EXPECT_EQ(password->shownError(), u"Passwort ist nicht korrekt."_s);
    EXPECT_TRUE(lock.state().locked);
    world.save(u"lock_password_wrong.png"_s);

    // The field is not cleared by the test after the refusal, so this step also depends on the
    // dialog not keeping the wrong entry in front of the new one.
    QTest::keyClicks(password->field(), u"Sehr-Geheim-2024"_s);
    QTest::keyClick(password->field(), Qt::Key_Return);
    EXPECT_TRUE(lumrik::test::runUntil([&] { return !lock.state().locked; }));
    // The access type shows who unlocked the device: the signed-in account itself and not the
    // therapist.
    EXPECT_EQ(lock.state().activeAccessType, ActiveAccessType::authenticatedUser);
    // The overlay disappears after the state has changed, so it is polled separately.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return !overlay->isVisible(); }));
}
