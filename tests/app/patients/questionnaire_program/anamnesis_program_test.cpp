// The anamnesis in the running program: a practice form of its own shown as the patient fills it in
// (sections, progress, the required question that blocks "Fertig") and written as one record; the
// patient record's card showing the latest anamnesis and editing it with the record. The pages are saved
// as pictures (tests/screenshots/ of the build).

#include <QScrollArea>

#include "app/data/services/office/office_service.h"
#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "app/data/services/universal/universal_entity_service_impl.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/tabs/master_data_tab.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/questionnaire/patient_anamnese_screen.h"
#include "app/ui/shared/views/anamnesis/anamnese_section.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "tests/app/invoice/invoice_tab_opening.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::tapFirstRow;
using lumrik::test::DemoPracticeProgram;

namespace {

// Scrolls the nearest enclosing scroll area until the widget can be seen, with no extra margin, so
// a picture taken afterwards shows it. It stops at the first area found on the way up, and without
// one it does nothing.
void showInScroll(QWidget* widget)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(widget, 0, 0);
            return;
        }
    }
}

} // namespace

// Takes one practice form from the database to the saved record. The form is inserted before the
// page opens, as the page has to find it there and would otherwise show the fixed questions.
TEST(AnamnesisProgram, APracticeFormIsFilledInByItsSectionsAndWrittenAsOneRecord)
{
    DemoPracticeProgram world(QSize(1280, 860));
    const qint64 officeId = world.await(getIt().get<OfficeService>().getOfficeId());
    // The four fields cover the cases that matter: f1 is required, f2 will stay unanswered, f3 is
    // free text in another group, and f4 has no group and only informs. The text f4 asks nothing,
    // so the progress counts 3 questions and not 4.
    const Row fields = Row::array(
        {Row{{"id", "f1"}, {"label", "Wie lange sitzen Sie täglich?"}, {"type", "select"},
             {"options", {"< 4 Stunden", "4–8 Stunden", "> 8 Stunden"}}, {"required", true}, {"group", "Alltag"}},
         Row{{"id", "f2"}, {"label", "Rauchen Sie?"}, {"type", "yesno"}, {"group", "Alltag"}},
         Row{{"id", "f3"}, {"label", "Allergien"}, {"type", "textarea"}, {"group", "Gesundheit"}},
         Row{{"id", "f4"}, {"label", "Bitte bringen Sie Ihre Befunde mit."}, {"type", "info"}}});
    world.await(world.service->from(u"anamnesis_form"_s)
                    .insert(Row{{"office_id", officeId},
                                {"name", "Rückenbogen"},
                                {"fields", fields},
                                {"show_complaints", false},
                                {"default_for_type", "physiotherapie"}})
                    .single());
    const Row stored = world.await(world.service->from(u"patient"_s)
                                       .insert(Row{{"office_id", officeId}, {"first_name", "Erika"}, {"last_name", "Muster"}})
                                       .single());
    world.settle(20);
    const Patient patient = Patient::fromJson(stored);

    PatientAnamneseRouteArgs args;
    args.patientWithDetails = std::make_shared<const PatientWithDetails>(PatientWithDetails{patient, std::nullopt, std::nullopt});
    args.pageOffset = 2;
    args.pagesAfter = 0;
    // The task is kept and not awaited, since its result comes only when the page closes and the
    // test has to work on the open page first.
    QCoro::Task<std::optional<QVariant>> opened = world.router().push(PatientAnamneseRoute(args));
    world.settle(20);
    auto* page = world.top<PatientAnamneseScreen>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->form(), nullptr) << "the practice's form, not the fixed questions";
    // Visibility is asked relative to the page, so the answer concerns the complaints part itself
    // and not whether its ancestors are on screen.
    EXPECT_FALSE(page->complaints()->isVisibleTo(page)) << "this form asks no complaints";
    QStringList titles;
    for (Section* run : page->form()->findChildren<Section*>(u"anamnesisRun"_s))
        titles << run->options().title.value_or(QString());
    // Sections follow the order of the fields, one for each group; f4, which names no group, lands
    // under "Weitere Fragen".
    EXPECT_EQ(titles, (QStringList{u"Alltag"_s, u"Gesundheit"_s, u"Weitere Fragen"_s}));
    ASSERT_NE(page->progress(), nullptr);
    EXPECT_EQ(page->progress()->text(), u"0 / 3 beantwortet"_s);

    // The required choice is missing: marked, and the save refused.
    ASSERT_TRUE(clickLabel(world, page, u"Fertig"_s));
    world.settle(5);
    EXPECT_TRUE(invoice_test::toastShown(world, u"Bitte das markierte Pflichtfeld ausfüllen."_s));
    EXPECT_NE(page->form()->findChild<QWidget*>(u"missing_f1"_s), nullptr);
    // Text answers go through the field's controller, choices through updateCustomValue below. The
    // progress has to count both kinds: f3 and f1 make 2 of 3.
    page->viewModel().formControllers().at(u"f3"_s)->setText(u"Hausstaub"_s);
    world.settle(5);
    world.save(u"anamnesis_form.png"_s);

    page->viewModel().updateCustomValue(u"f1"_s, Row("4–8 Stunden"));
    world.settle(5);
    EXPECT_EQ(page->progress()->text(), u"2 / 3 beantwortet"_s);
    // f2 is still open, but it isn't required, so this second attempt must save and close the
    // page.
    ASSERT_TRUE(clickLabel(world, page, u"Fertig"_s));
    world.settle(20);
    EXPECT_EQ(world.top<PatientAnamneseScreen>(), nullptr) << "saved and closed";
    const std::vector<Row> rows = world.await(world.service->from(u"patient_signature"_s)
                                                  .select()
                                                  .eq(u"patient_id"_s, Row(*patient.id))
                                                  .list());
    // The query takes every signature row of the patient, so an additional complaint proposal
    // would show up as a second row.
    ASSERT_EQ(rows.size(), 1u) << "one anamnesis, no complaint proposal";
    const PatientSignature record = PatientSignature::fromJson(rows.front());
    EXPECT_EQ(record.documentType, u"anamnese"_s);
    EXPECT_EQ((*record.proposedData)["form_name"], "Rückenbogen");
    EXPECT_EQ((*record.proposedData)["custom_fields"][0]["value"], "4–8 Stunden");
    // f3 keeps index 2 although f2 before it has no answer; the record follows the form's field
    // positions and doesn't close the gap.
    EXPECT_EQ((*record.proposedData)["custom_fields"][2]["value"], "Hausstaub");
}

// The record page is opened first and the anamnesis is written afterwards, so the card has to pick
// up the new row while it is on screen, without being opened again.
TEST(AnamnesisProgram, ThePatientRecordShowsTheLatestAnamnesisAndEditsIt)
{
    DemoPracticeProgram world(QSize(1280, 900));
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    tapFirstRow(world, patients->table());
    auto* record = world.top<patient_detail::PatientDetailScreen>();
    ASSERT_NE(record, nullptr);
    // Copied out of the view model's state, because the state may be replaced once new data
    // arrives.
    const Patient patient = record->viewModel().state().patient->patient;
    const qint64 officeId = world.await(getIt().get<OfficeService>().getOfficeId());
    const Row answers{{"complaints", "Rückenschmerz | Dauer: 1–4 Wochen | Schmerz: 6/10 | stechend (mit Markierung)"},
                      {"conditions", {"Bluthochdruck", "Asthma"}},
                      {"medications", "Ramipril 5 mg"},
                      {"occupation", "Bürokauffrau"},
                      {"activity_level", "Überwiegend sitzend"},
                      {"sport", "Schwimmen"}};
    // Written through the entity service of the running program and not straight to the backend,
    // so the change takes the same way as one made in the app.
    world.await(getIt().get<UniversalEntityService>().addAll<PatientSignature>(
        {PatientSignature::anamneseRecord(officeId, *patient.id, answers, DateTime::now())}));
    world.settle(20);

    AnamneseSection* card = record->masterDataTab()->anamneseSection();
    ASSERT_NE(card, nullptr);
    const auto shown = card->shownAnswers();
    // Six keys go in and five entries come out, in the card's own order: the occupation is first
    // although it is fourth in the record. The two conditions are joined into one text at index 3.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].second, u"Bürokauffrau"_s);
    EXPECT_EQ(shown[3].second, u"Bluthochdruck, Asthma"_s);
    showInScroll(card);
    world.settle(5);
    world.save(u"anamnesis_card.png"_s);

    // Editing is started on the patient record as a whole; the anamnesis card has no switch of its
    // own here and must follow.
    record->viewModel().editPatient();
    world.settle(10);
    ASSERT_TRUE(card->isEditing());
    showInScroll(card);
    world.settle(5);
    world.save(u"anamnesis_card_edit.png"_s);
    // Opening the editor fills its fields from the record, and that alone must not count as a
    // change, or leaving without typing would look like lost input.
    EXPECT_FALSE(record->viewModel().hasUnsavedChanges());
}
