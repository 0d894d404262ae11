// A patient's questionnaire proposals in the running program: the patients tab marks the patient, the
// record has already taken the proposed availability over and shows the review card; the user takes the
// new phone number, keeps the old city and takes the new complaint, and the card and the mark go away.
// The card before deciding is saved as a picture (tests/screenshots/ of the build).

#include "app/data/entities/complaint.h"
#include "app/data/entities/patient_signature.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/proposals/complaint_proposal_card.h"
#include "app/ui/office/screens/patients/detail/proposals/proposal_complaint_item.h"
#include "app/ui/office/screens/patients/detail/proposals/proposal_review_section.h"
#include "app/ui/office/screens/patients/detail/shared/proposal_change_item.h"
#include "app/ui/office/screens/patients/detail/shared/proposal_decision_buttons.h"
#include "app/ui/office/screens/patients/detail/tabs/master_data_tab.h"
#include "app/ui/office/screens/patients/patient_table.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using lumrik::test::DemoPracticeProgram;
using patient_detail::PatientDetailScreen;

namespace {

// Finds the patient's current row by id, because a row number is only good until the table's rows
// change. Gives -1 when no row shows that patient, so callers that need the row check for it
// first.
int rowOf(PatientsScreen* patients, qint64 patientId)
{
    PatientsTableModel* rows = patients->model()->rowModel();
    for (int row = 0; row < rows->rowCount(); ++row) {
        // A row can be without a patient, so the pointer is tested before it is dereferenced.
        if (rows->patientAt(row) && rows->patientAt(row)->patient.id == patientId)
            return row;
    }
    return -1;
}

// The insert is written as a plain row instead of through PatientSignature, with the review status
// set to "pending" by hand. The patient must be a stored one, as its id is dereferenced.
Row submission(const Patient& patient, const char* type, Row data, const DateTime& signedAt)
{
    return Row{{"office_id", patient.officeId},
               {"patient_id", *patient.id},
               {"document_type", type},
               {"document_version", "1.0"},
               {"storage_path", ""},
               {"proposed_data", std::move(data)},
               {"review_status", "pending"},
               {"signed_at", signedAt.toIso8601String().toStdString()}};
}

// Clicks the middle of the widget as a user would and lets the program react before returning, so
// a caller can check the outcome right away.
void click(DemoPracticeProgram& world, QWidget* target)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    world.settle(5);
}

// Matches on the label shown to the user, such as "Telefon", not on a column name such as
// phone_number. Null means the section offers no change with that label.
ProposalChangeItem* rowLabelled(ProposalReviewSection* section, const QString& label)
{
    for (ProposalChangeItem* item : section->changeItems()) {
        if (item->values().label == label)
            return item;
    }
    return nullptr;
}

} // namespace

// Decisions are made by clicking the buttons, and their results are checked twice: in the stored
// rows and in what the screens show.
TEST(PatientProposalsProgram, ReviewingTheQuestionnaireProposalsOnTheRecord)
{
    DemoPracticeProgram world(QSize(1400, 900));
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    const PatientsTableModel* rows = patients->model()->rowModel();
    ASSERT_GT(rows->rowCount(), 0);
    // A patient without open proposals of the demo data.
    std::optional<Patient> chosen;
    // Stops at the first match. A patient with proposals already open would blur the count of open
    // items and the check that the mark goes away at the end.
    for (int row = 0; row < rows->rowCount() && !chosen; ++row) {
        if (!rows->hasPendingProposal(row) && rows->patientAt(row))
            chosen = rows->patientAt(row)->patient;
    }
    ASSERT_TRUE(chosen && chosen->id);
    // A copy, so the values from before the proposals stay available for comparison after the
    // record has changed.
    const Patient patient = *chosen;
    // The proposed city has to differ from the stored one; if both were "Halle (Saale)", keeping
    // the old value and taking the new one would give the same result.
    ASSERT_NE(patient.city, std::optional<QString>(u"Halle (Saale)"_s));

    // The patient filled in the questionnaire two hours ago.
    const DateTime signedAt = DateTime::now(world.clock).add(-std::chrono::hours(2));
    // The time is taken from the world's clock, which is what makes the relative text "vor 2
    // Stunden" predictable later. The inserted row is kept because its id is needed to read the
    // review status at the end.
    const Row master = world.await(world.service->from(u"patient_signature"_s)
                                       .insert(submission(patient, "questionnaire",
                                                          Row{{"phone_number", "0341 555777"},
                                                              {"city", "Halle (Saale)"},
                                                              {"availability", "Nur vormittags"}},
                                                          signedAt))
                                       .single());
    // Complaints arrive as a second submission with its own document type and review status, so
    // the two are decided and checked separately.
    const Row complaints = world.await(
        world.service->from(u"patient_signature"_s)
            .insert(submission(patient, "complaint_proposal",
                               Row{{"complaints", Row::array({Row{{"description", "Schulterschmerzen rechts"},
                                                                  {"duration", "3 Wochen"},
                                                                  {"pain_level", 6},
                                                                  {"pain_character", Row::array({"stechend", "ziehend"})}}})}},
                               signedAt))
            .single());
    world.settle();
    // Looked up only now, after the inserts have been taken in, so the number fits the table as it
    // currently stands.
    const int row = rowOf(patients, *patient.id);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(patients->model()->rowModel()->hasPendingProposal(row)) << "the warning badge";

    // The click goes to the viewport because visualRect gives viewport coordinates.
    const QRect rect = patients->table()->visualRect(patients->table()->model()->index(row, 0));
    QTest::mouseClick(patients->table()->viewport(), Qt::LeftButton, {}, rect.center());
    world.settle();
    auto* page = world.top<PatientDetailScreen>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->viewModel().state().patient->patient.id, patient.id);
    // Queries anew on each call, so the same lambda shows the stored patient both after opening
    // the record and after the decisions.
    const auto backendPatient = [&] {
        return Patient::fromJson(world.await(world.service->from(u"patient"_s).select().eq(u"id"_s, Row(*patient.id)).single()));
    };
    EXPECT_EQ(backendPatient().availability, u"Nur vormittags"_s) << "taken over on opening";

    ASSERT_NE(page->masterDataTab(), nullptr);
    ProposalReviewSection* section = page->masterDataTab()->proposalSection();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(section->showsContent());
    // Three fields were proposed, but availability was already taken over on opening. That leaves
    // phone and city, plus one complaint proposal: 2 + 1 = 3.
    EXPECT_EQ(section->openCount(), 3) << "two fields and one complaint proposal";
    EXPECT_EQ(section->latestTimeText(), u"vor 2 Stunden"_s);
    EXPECT_EQ(section->actionLabels(), (QStringList{u"Alle ablehnen"_s, u"Alle übernehmen"_s}));
    world.save(u"patient_record_proposals.png"_s);

    ProposalChangeItem* phone = rowLabelled(section, u"Telefon"_s);
    ASSERT_NE(phone, nullptr);
    click(world, phone->buttons()->acceptButton());
    // Fetched after the phone decision rather than together with the phone row, so the lookup sees
    // the section as that click left it.
    ProposalChangeItem* city = rowLabelled(section, u"Ort"_s);
    ASSERT_NE(city, nullptr);
    click(world, city->buttons()->rejectButton());
    ASSERT_EQ(section->complaintCards().size(), 1u);
    // A card stands for one submission and holds an item for each complaint in it; here both
    // counts are one.
    const std::vector<ProposalComplaintItem*> items = section->complaintCards()[0]->items();
    ASSERT_EQ(items.size(), 1u);
    click(world, items[0]->buttons()->acceptButton());
    world.settle();

    const Patient stored = backendPatient();
    EXPECT_EQ(stored.phoneNumber, u"0341 555777"_s);
    // Compared with the copy made at the start, whatever city the demo data gave this patient.
    EXPECT_EQ(stored.city, patient.city) << "the city was kept";
    // Takes the inserted row instead of an entity, because the id is all it needs.
    const auto statusOf = [&](const Row& proposal) {
        return PatientSignature::fromJson(world.await(
                                              world.service->from(u"patient_signature"_s).select().eq(u"id"_s, proposal["id"]).single()))
            .reviewStatus;
    };
    // The questionnaire counts as accepted although its city was rejected: one phone number taken
    // and one city refused still end in "accepted".
    EXPECT_EQ(statusOf(master), u"accepted"_s);
    EXPECT_EQ(statusOf(complaints), u"accepted"_s);
    // An accepted complaint becomes a row in pain_areas. The patient may have other rows there, so
    // the result is narrowed by description before counting.
    const std::vector<Row> created = world.await(
        world.service->from(u"pain_areas"_s).select().eq(u"patient_id"_s, Row(*patient.id)).list());
    std::vector<Complaint> fromProposal;
    for (const Row& complaintRow : created) {
        const Complaint complaint = Complaint::fromJson(complaintRow);
        if (complaint.description == u"Schulterschmerzen rechts"_s)
            fromProposal.push_back(complaint);
    }
    // Exactly one match also rules out that accepting stored the complaint twice.
    ASSERT_EQ(fromProposal.size(), 1u);
    EXPECT_EQ(fromProposal[0].painLevel, 6);
    EXPECT_TRUE(section->isCollapsed()) << "the card faded out";
    EXPECT_FALSE(section->showsContent());

    world.router().pop();
    world.settle();
    ASSERT_NE(world.shown<PatientsScreen>(), nullptr);
    // The row is searched again, since the list may have been reloaded or reordered while the
    // record was open.
    EXPECT_FALSE(patients->model()->rowModel()->hasPendingProposal(rowOf(patients, *patient.id)));
}
