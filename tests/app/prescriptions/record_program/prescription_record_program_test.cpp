// The prescription record in the running program: an administrator of the demo practice opens a patient,
// goes to "Rezepte / Termine", opens a prescription from its row, and creates a new one with "Rezept
// erstellen" (statutory insurance proposes six appointments), saves it and finds it listed. A statutory
// prescription with eight appointments, two treatments, a missing field, a deadline warning and a history
// is saved as pictures, read and after "Manuell vervollständigen" (tests/screenshots/ of the build).

#include <QLineEdit>

#include "app/data/entities/prescription_treatment.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_completeness_banner.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_screen.h"
#include "app/ui/office/screens/patients/detail/tabs/prescriptions_tab.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/patients/patient_record_opening.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::tapFirstRow;
using invoice_test::toastShown;
using lumrik::test::DemoPracticeProgram;
using patient_detail::PatientDetailScreen;
using patient_test::openFirstPatient;

namespace {

// Selects by visible label, so the test doesn't depend on the order of the tabs. An unknown label
// gives index -1 and returns false with the page unchanged.
bool selectPatientTab(DemoPracticeProgram& world, PatientDetailScreen* page, const QString& label)
{
    const int index = int(page->tabLabels().indexOf(label));
    if (index < 0)
        return false;
    page->selectTab(index);
    world.settle();
    return true;
}

// Opens the named drop-down, then clicks the entry whose text equals `label`. It works through the
// real list and a mouse click, so the field's own change handling runs. False means no visible
// field, no list, or no such entry.
bool chooseInDropDown(DemoPracticeProgram& world, QWidget* root, const QString& name, const QString& label)
{
    // More than one field can carry the same name, so hidden ones are skipped.
    for (FieldDropDownBase* dropDown : root->findChildren<FieldDropDownBase*>(name)) {
        if (!dropDown->isVisible())
            continue;
        dropDown->openList();
        // The list is read after the program has had time to show it; a list that is still absent
        // ends the attempt.
        world.settle(5);
        PopupLayer* list = dropDown->list();
        if (!list)
            return false;
        for (BaseText* text : list->findChildren<BaseText*>()) {
            if (text->text() == label) {
                QTest::mouseClick(text, Qt::LeftButton);
                world.settle(20);
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Covers the way through the tab: open an existing row, come back, create a prescription, save it
// and come back again. The number of rows at the start is the baseline for the final check, so the
// test holds for any amount of demo data.
TEST(PrescriptionRecordProgram, PrescriptionsTabOpensTheRecordAndANewStatutoryPrescriptionIsSaved)
{
    DemoPracticeProgram world(QSize(1400, 900));
    PatientDetailScreen* page = openFirstPatient(world);
    ASSERT_NE(page, nullptr);
    const PatientWithDetails patient = *page->viewModel().state().patient;
    ASSERT_TRUE(selectPatientTab(world, page, u"Rezepte / Termine"_s));
    ASSERT_NE(page->prescriptionsTab(), nullptr);
    const std::size_t listed = page->prescriptionsTab()->section()->rows().size();

    // The demo patient may have no prescriptions, in which case there is no row to tap and the
    // test goes straight to creating one.
    if (listed > 0) {
        tapFirstRow(world, page->prescriptionsTab()->section()->table());
        auto* record = world.top<PrescriptionDetailScreen>();
        ASSERT_NE(record, nullptr) << "the prescription record, not a placeholder";
        // Which entry comes first depends on the demo data, so the title of a prescription and
        // that of an entry without one are both accepted.
        EXPECT_TRUE(record->pageTitle().startsWith(u"Rezept"_s) || record->pageTitle() == u"Ohne Rezept"_s)
            << record->pageTitle().toStdString();
        world.router().pop();
        world.settle();
    }

    // Compares the pointer: popping must return to the same page, as `page` is used from here to
    // the end of the test.
    ASSERT_EQ(world.top<PatientDetailScreen>(), page);
    ASSERT_TRUE(clickLabel(world, page, u"Rezept erstellen"_s));
    auto* created = world.top<PrescriptionDetailScreen>();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->pageTitle(), u"Neues Rezept"_s);
    // A new record opens already in edit mode, so the drop-down can be used without switching
    // first.
    ASSERT_TRUE(created->viewModel().state().prescriptionEditMode);
    ASSERT_TRUE(chooseInDropDown(world, created, u"Versichert"_s, u"Gesetzlich"_s));
    // Nothing was typed into this field; the 6 is proposed by the choice of statutory insurance
    // just made.
    EXPECT_EQ(created->viewModel().field(PrescriptionFormField::numberOfAppointments).text(), u"6"_s);
    world.save(u"prescription_record_new.png"_s);
    ASSERT_TRUE(clickLabel(world, created, u"Speichern"_s));
    world.settle(50);
    EXPECT_TRUE(toastShown(world, u"Rezept erfolgreich gespeichert"_s, true));
    // The view model holds no prescription until the save succeeds, so a value here shows that the
    // new one was taken over, and edit mode has to be off as well.
    ASSERT_TRUE(created->viewModel().state().prescription) << "saved";
    EXPECT_FALSE(created->viewModel().state().prescriptionEditMode);

    world.router().pop();
    world.settle();
    ASSERT_EQ(world.top<PatientDetailScreen>(), page);
    // The tab must have picked up the new prescription by itself: with 3 rows at the start, 4 are
    // expected now.
    EXPECT_EQ(page->prescriptionsTab()->section()->rows().size(), listed + 1);
    (void)patient;
}

// Seeds a prescription with its treatments and appointments directly in the store, then checks the
// record twice: as it is read, with the banner for missing data, and after switching to completing
// it by hand. Both states are saved as pictures.
TEST(PrescriptionRecordProgram, AStatutoryPrescriptionWithAppointmentsReadAndCompletedByHand)
{
    DemoPracticeProgram world(QSize(1400, 900));
    PatientDetailScreen* page = openFirstPatient(world);
    ASSERT_NE(page, nullptr);
    const Patient patient = page->viewModel().state().patient->patient;
    const qint64 officeId = patient.officeId;
    const DateTime now = DateTime::now(world.clock);

    // Statutory, ten prescribed, dated long before its first appointment (a deadline warning), no diagnosis.
    Prescription prescription;
    prescription.officeId = officeId;
    prescription.patientId = patient.id;
    prescription.numberOfAppointments = 10;
    prescription.insuredType = u"law"_s;
    prescription.formType = u"statutory"_s;
    prescription.therapyType = u"physiotherapie"_s;
    prescription.insuranceCompany = u"AOK Nordost"_s;
    // Midnight of the program's current day, less 27 days: on 30 June this gives 3 June. Being
    // relative to the clock, the date keeps its distance from today in each run.
    prescription.date = DateTime::local(now.toQDate().year(), now.toQDate().month(), now.toQDate().day()).add(
        -std::chrono::hours(24 * 27));
    prescription.firstName = patient.firstName;
    prescription.lastName = patient.lastName;
    prescription.doctor = u"Dr. Weber"_s;
    prescription.officePhone = u"030 123456"_s;
    prescription.doctorBsnr = u"123456789"_s;
    prescription.doctorLanr = u"987654321"_s;
    prescription.prescriptionCategory = u"initial"_s;
    prescription.coPaymentStatus = u"liable"_s;
    Row row = prescription.toJson();
    row.erase("id");
    // The whole stored row is fetched back because its id links the treatments and appointments
    // inserted below.
    const Row stored = world.await(world.service->from(u"prescription"_s).insert(row).single());
    const qint64 prescriptionId = stored["id"].get<qint64>();

    const Row therapist = world.await(world.service->from(u"therapist"_s).select().limit(1).single());
    const std::vector<Row> treatments = world.await(world.service->from(u"treatment"_s).select().limit(2).list());
    // The record is later expected to show exactly two selected treatments, so the test stops here
    // if the demo data offers fewer.
    ASSERT_EQ(treatments.size(), 2u);
    for (const Row& treatment : treatments) {
        world.await(world.service->from(u"prescription_treatment"_s)
                        .insert(Row{{"office_id", officeId},
                                    {"prescription_id", prescriptionId},
                                    {"treatment_id", treatment["id"]},
                                    {"count", 4}})
                        .single());
    }
    // Eight half-hour appointments at 8:00 on consecutive days, 7 to 14 January 2030. Two fewer
    // than the ten prescribed, so the record is not filled up.
    for (int i = 0; i < 8; ++i) {
        const DateTime start = DateTime::local(2030, 1, 7 + i, 8, 0);
        world.await(world.service->from(u"appointment"_s)
                        .insert(Row{{"office_id", officeId},
                                    {"patient_id", *patient.id},
                                    {"therapist_id", therapist["id"]},
                                    {"prescription_id", prescriptionId},
                                    {"start", start.toUtc().toIso8601String().toStdString()},
                                    {"end", start.add(std::chrono::minutes(30)).toUtc().toIso8601String().toStdString()},
                                    {"status", "planned"}})
                        .single());
    }
    // The rows were written past the page, which needs time to take them in before its list is
    // searched.
    world.settle(50);

    ASSERT_TRUE(selectPatientTab(world, page, u"Rezepte / Termine"_s));
    auto* section = page->prescriptionsTab()->section();
    // Stays -1 when the prescription isn't listed; the assertion below then stops the test before
    // the value is used as an index.
    int row_ = -1;
    for (std::size_t i = 0; i < section->rows().size(); ++i) {
        if (section->rows()[i].prescription.id == prescriptionId)
            row_ = int(i);
    }
    ASSERT_GE(row_, 0);
    // Navigates with the found entry instead of tapping a row, since the seeded prescription need
    // not be the first one listed. The route gets its own copies of patient and entry.
    navigate(page, PrescriptionDetailRoute({.patient = std::make_shared<const PatientWithDetails>(*page->viewModel().state().patient),
                                      .prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(
                                          section->rows()[std::size_t(row_)])}));
    world.settle(50);
    auto* record = world.top<PrescriptionDetailScreen>();
    ASSERT_NE(record, nullptr);
    // A second settle for the appointments and treatments, which the record loads after it is
    // shown.
    world.settle(50);
    EXPECT_EQ(record->viewModel().state().appointments.size(), 8u);
    EXPECT_EQ(record->viewModel().state().selectedTreatments.size(), 2);
    // The banner appears because the seeded prescription has no diagnosis; the pointer is checked
    // before its title is read.
    ASSERT_NE(record->content()->banner(), nullptr);
    EXPECT_EQ(record->content()->banner()->title(), u"Rezept unvollständig"_s);
    world.save(u"prescription_record.png"_s);

    ASSERT_TRUE(clickLabel(world, record, u"Manuell vervollständigen"_s));
    // Moves the program's scheduler on by 80 milliseconds, so that work the click has delayed
    // falls due before the state is checked and the picture taken.
    world.scheduler.advance(std::chrono::milliseconds(80));
    world.settle(50);
    EXPECT_TRUE(record->viewModel().state().prescriptionEditMode);
    // Besides edit mode, the button has to turn on the marking of missing fields, which the second
    // picture is meant to show.
    EXPECT_TRUE(record->viewModel().highlightMissing());
    world.save(u"prescription_record_edit.png"_s);
}
