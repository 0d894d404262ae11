// The prescription record's billing cards in the running program: a statutory prescription with a priced
// treatment is collected through "Kassieren" (the expected 12,00 € proposed), its abort documented on the
// back-side card, and a prescription for ten with three completed, reported appointments is set billable
// by hand. The picture prescription_billing.png shows both cards (tests/screenshots/ of the build).

#include <QFileDialog>
#include <QLineEdit>
#include <QScrollArea>

#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_back_side_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_co_payment_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/patients/patient_record_opening.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::toastShown;
using lumrik::test::DemoPracticeProgram;
using patient_detail::PatientDetailScreen;
using patient_test::openFirstPatient;

namespace {

// A statutory prescription of the patient, liable to the co-payment, for `prescribed` appointments.
qint64 seedPrescription(DemoPracticeProgram& world, const Patient& patient, qint64 prescribed)
{
    Prescription prescription;
    prescription.officeId = patient.officeId;
    prescription.patientId = patient.id;
    prescription.numberOfAppointments = prescribed;
    prescription.insuredType = u"law"_s;
    prescription.formType = u"statutory"_s;
    prescription.therapyType = u"physiotherapie"_s;
    prescription.insuranceCompany = u"AOK Nordost"_s;
    prescription.date = DateTime::local(2026, 1, 5);
    prescription.firstName = patient.firstName;
    prescription.lastName = patient.lastName;
    prescription.doctor = u"Dr. Weber"_s;
    prescription.doctorBsnr = u"123456789"_s;
    prescription.doctorLanr = u"987654321"_s;
    prescription.coPaymentStatus = u"liable"_s;
    Row row = prescription.toJson();
    // The row goes in without an id key, so the store assigns the id, which is then read back from
    // the inserted row.
    row.erase("id");
    return world.await(world.service->from(u"prescription"_s).insert(row).single())["id"].get<qint64>();
}

// Opens the record of prescription `id` from the patient's page.
PrescriptionDetailScreen* openRecord(DemoPracticeProgram& world, PatientDetailScreen* page, qint64 id)
{
    // The prescription was inserted through the service, past the page. Settling lets the page's
    // view model take it in; if the id is still not in its list, the loop finds nothing and the
    // caller gets null.
    world.settle(50);
    const PatientWithDetails patient = *page->viewModel().state().patient;
    for (const PrescriptionWithDetails& entry : page->viewModel().state().prescriptions) {
        if (entry.prescription.id == id) {
            // The route receives its own copies of the patient and the entry, so the record
            // doesn't depend on the page's state staying as it is while the record is open.
            navigate(page, PrescriptionDetailRoute({.patient = std::make_shared<const PatientWithDetails>(patient),
                                                    .prescriptionWithDetails =
                                                        std::make_shared<const PrescriptionWithDetails>(entry)}));
            world.settle(50);
            return world.top<PrescriptionDetailScreen>();
        }
    }
    return nullptr;
}

// Finds a dialog by exact title: an alert matches when any text inside it equals `title`. The
// search starts at the window, since a dialog need not be a child of the screen that opened it.
// Null means no visible alert carries that text.
DialogAlert* shownAlert(DemoPracticeProgram& world, const QString& title)
{
    for (DialogAlert* alert : world.root.window()->findChildren<DialogAlert*>()) {
        // An alert that is hidden but still in the widget tree would otherwise be taken for the
        // one on screen.
        if (!alert->isVisible())
            continue;
        for (BaseText* text : alert->findChildren<BaseText*>()) {
            if (text->text() == title)
                return alert;
        }
    }
    return nullptr;
}

// Reads a label and value row of a card by object names: the row is named after its label, and the
// text inside it is named "value". A missing row and a missing value both give an empty string, so
// a comparison with the expected text fails instead of dereferencing null.
QString rowValue(QWidget* card, const QString& label)
{
    QWidget* row = card->findChild<QWidget*>(label);
    if (!row)
        return QString();
    auto* value = row->findChild<BaseText*>(u"value"_s);
    return value ? value->text() : QString();
}

// The save dialog the document output falls back to without a printer: cancelled, as a user might.
void cancelSaveDialogs(DemoPracticeProgram& world)
{
    // A file dialog is a window of its own, so it is looked for among the application's top-level
    // widgets and not under the program's root. Without an open dialog the loop does nothing.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
    // Lets the code that was waiting for the dialog go on with the rejected result before the
    // caller checks anything.
    world.settle(50);
}

} // namespace

// Runs three steps on one demo program: collecting the co-payment, documenting the abort, and
// setting a second prescription billable. The first two share one record; the last needs its own,
// with ten appointments prescribed and just three held. Each record is seeded completely before it
// is opened.
TEST(PrescriptionBillingProgram, CoPaymentIsCollectedTheAbortDocumentedAndAPrescriptionSetBillable)
{
    DemoPracticeProgram world(QSize(1400, 900));
    PatientDetailScreen* page = openFirstPatient(world);
    ASSERT_NE(page, nullptr);
    // A copy, so the address reaches the program through the update below and not by changing the
    // page's state.
    Patient patient = page->viewModel().state().patient->patient;
    patient.street = u"Hauptstraße"_s;
    patient.houseNumber = u"5"_s;
    patient.zip = u"10115"_s;
    patient.city = u"Berlin"_s;
    ASSERT_TRUE(world.await(getIt().get<UniversalEntityService>().update<Patient>(patient)));

    const qint64 officeId = patient.officeId;

    // One treatment at 20,00 €: 10 % plus 10 € makes 12,00 €.
    UniversalEntityService& entities = getIt().get<UniversalEntityService>();
    Treatment priced;
    priced.officeId = officeId;
    priced.name = u"Krankengymnastik"_s;
    // Prices are in cents. 2000 gives 200 for the ten percent, and the fixed 1000 on top makes
    // 1200, shown as 12,00 €.
    priced.priceCents = 2000;
    const std::optional<Treatment> treatment = world.await(entities.add<Treatment>(priced));
    ASSERT_TRUE(treatment);
    const qint64 collectedId = seedPrescription(world, patient, 6);
    // Links the treatment to the prescription once. The proposed amount is derived from this link,
    // so it has to be stored before the record is opened; a count other than 1 would change the
    // 12,00 € expected below.
    world.await(world.service->from(u"prescription_treatment"_s)
                    .insert(Row{{"office_id", officeId},
                                {"prescription_id", collectedId},
                                {"treatment_id", *treatment->id},
                                {"count", 1}})
                    .single());

    PrescriptionDetailScreen* record = openRecord(world, page, collectedId);
    ASSERT_NE(record, nullptr);
    auto* coPayment = record->content()->findChild<GkvCoPaymentSection*>();
    ASSERT_NE(coPayment, nullptr) << "the co-payment card";
    EXPECT_EQ(rowValue(coPayment, u"Erwartete Zuzahlung"_s), u"12,00 €"_s);
    // Checked before the click, so that the later "12,00 € am" is known to come from this
    // collection.
    EXPECT_EQ(rowValue(coPayment, u"Kassiert"_s), u"Noch offen"_s);

    ASSERT_TRUE(clickLabel(world, coPayment, u"Kassieren"_s));
    DialogAlert* collect = shownAlert(world, u"Zuzahlung kassieren"_s);
    ASSERT_NE(collect, nullptr);
    auto* amount = collect->findChild<QLineEdit*>();
    ASSERT_NE(amount, nullptr);
    // The input holds the bare amount, without the euro sign that the card's row shows.
    EXPECT_EQ(amount->text(), u"12,00"_s);
    ASSERT_TRUE(clickLabel(world, collect, u"Kassieren & Quittung"_s));
    world.settle(50);
    // The receipt's output may be waiting in a save dialog at this point, and the flow can't
    // finish until that is closed.
    cancelSaveDialogs(world);
    // Looked up again, as saving may rebuild the content and leave the earlier pointer without a
    // card.
    coPayment = record->content()->findChild<GkvCoPaymentSection*>();
    ASSERT_NE(coPayment, nullptr);
    // The receipt number is "Z", the prescription's id and a running "-1": id 41 gives Z41-1. It
    // has to be built here because the id is assigned on insert.
    const QString receipt = u"Z"_s + QString::number(collectedId) + u"-1"_s;
    // Just the start is compared, since the day of collection follows it.
    EXPECT_TRUE(rowValue(coPayment, u"Kassiert"_s).startsWith(u"12,00 € am "_s)) << rowValue(coPayment, u"Kassiert"_s).toStdString();
    EXPECT_EQ(rowValue(coPayment, u"Quittung"_s), receipt);
    // Either message passes. The payment is stored in both cases, and they differ in whether the
    // receipt document could be created, which depends on the output available where the test
    // runs.
    EXPECT_TRUE(toastShown(world, u"Zuzahlung kassiert — Quittung "_s + receipt + u" liegt bei den Dokumenten des Patienten."_s)
                || toastShown(world, u"Zuzahlung gespeichert — die Quittung konnte nicht erstellt werden."_s));

    auto* backSide = record->content()->findChild<GkvBackSideSection*>();
    ASSERT_NE(backSide, nullptr);
    ASSERT_TRUE(clickLabel(world, backSide, u"Behandlungsabbruch dokumentieren"_s));
    DialogAlert* abort = shownAlert(world, u"Behandlungsabbruch dokumentieren"_s);
    ASSERT_NE(abort, nullptr);
    auto* reason = abort->findChild<QLineEdit*>();
    ASSERT_NE(reason, nullptr);
    reason->setText(u"Patient verzogen"_s);
    ASSERT_TRUE(clickLabel(world, abort, u"Speichern"_s));
    world.settle(50);
    backSide = record->content()->findChild<GkvBackSideSection*>();
    auto* abortRow = backSide->findChild<SectionReadField*>(u"Behandlungsabbruch"_s);
    ASSERT_NE(abortRow, nullptr);
    // The text before the dash isn't compared; the typed reason has to be at the end.
    EXPECT_TRUE(abortRow->shownText().endsWith(u" — Patient verzogen"_s)) << abortRow->shownText().toStdString();

    // Scrolls the areas that contain the card, with a vertical margin of 160 pixels, so the
    // picture shows it with some of its surroundings.
    for (QScrollArea* scroll : record->findChildren<QScrollArea*>()) {
        if (scroll->isAncestorOf(coPayment))
            scroll->ensureWidgetVisible(coPayment, 0, 160);
    }
    world.settle(5);
    world.save(u"prescription_billing.png"_s);

    // Ten prescribed, three over and reported: set billable by hand after the question.
    world.router().pop();
    world.settle(20);
    const qint64 billableId = seedPrescription(world, patient, 10);
    const Row therapist = world.await(world.service->from(u"therapist"_s).select().limit(1).single());
    const DateTime now = DateTime::now(world.clock);
    for (int i = 0; i < 3; ++i) {
        // Counted back from the program's clock, so the three lie 20, 21 and 22 days in the past
        // whenever the test runs, and no two share a time.
        const DateTime start = now.subtract(std::chrono::hours(24 * (20 + i)));
        Appointment appointment;
        appointment.officeId = officeId;
        appointment.patientId = *patient.id;
        appointment.therapistId = therapist["id"].get<qint64>();
        appointment.prescriptionId = billableId;
        appointment.start = start;
        appointment.end = start.add(std::chrono::minutes(30));
        // Status and report are both set, so the appointments count as held and documented; what
        // is left incomplete is their number, three of ten.
        appointment.status = u"completed"_s;
        appointment.report = u"Gut mobilisiert"_s;
        ASSERT_TRUE(world.await(entities.add<Appointment>(appointment)));
    }
    PrescriptionDetailScreen* billable = openRecord(world, page, billableId);
    ASSERT_NE(billable, nullptr);
    // The record loads its appointments after it opens; the count is asserted before the click so
    // that the question is asked about all three.
    world.settle(50);
    ASSERT_EQ(billable->viewModel().state().appointments.size(), 3u);
    ASSERT_TRUE(clickLabel(world, billable, u"Abrechenbar setzen"_s));
    DialogAlert* question = shownAlert(world, u"Rezept noch nicht vollständig"_s);
    ASSERT_NE(question, nullptr);
    // Confirms the question raised for the incomplete prescription; without this click the status
    // would not be set.
    ASSERT_TRUE(clickLabel(world, question, u"Trotzdem setzen"_s));
    world.settle(50);
    // The pill is computed from the view model and may be absent, hence the check before its label
    // is read.
    const std::optional<PrescriptionPill> pill = PrescriptionDetailScreen::pillFor(billable->viewModel());
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label, u"Abrechenbar"_s);
    EXPECT_TRUE(toastShown(world, u"Rezept als abrechenbar markiert"_s));
}
