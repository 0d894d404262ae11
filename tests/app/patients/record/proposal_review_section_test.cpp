/*
 * Tests how a patient's proposed changes are shown, decided one by one or all together, and
 * finally closed. Proposals are stored first, then the section is opened on the record. Decisions
 * are made by tapping its buttons, and the outcome is read back from the backend as well as from
 * the section. A proposal stays pending until its last field or complaint is decided, and most
 * checks rest on that rule. The final test steps through the fade and collapse in fake time.
 */
#include <gtest/gtest.h>

#include "app/data/entities/complaint.h"
#include "app/ui/office/screens/patients/detail/proposals/complaint_proposal_card.h"
#include "app/ui/office/screens/patients/detail/proposals/proposal_complaint_item.h"
#include "app/ui/office/screens/patients/detail/proposals/proposal_review_section.h"
#include "app/ui/office/screens/patients/detail/shared/proposal_change_item.h"
#include "app/ui/office/screens/patients/detail/shared/proposal_decision_buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/sections/section.h"
#include <QVBoxLayout>

#include "platform/async/detach.h"
#include "tests/app/patients/record/proposal_rows.h"

using namespace patient_record_test;

namespace {

// Turns each shown row into one line such as "Ort: – → Halle", where the dash stands for a missing
// old value. The order of the rows is part of the comparison.
QStringList changeRowsOf(const ProposalReviewSection& section)
{
    QStringList labels;
    for (ProposalChangeItem* item : section.changeItems())
        labels << item->values().label + u": "_s + item->values().oldValue + u" → "_s + item->values().newValue;
    return labels;
}

// Taps accept or reject on the shown row of that label.
bool decideRow(RecordWorld& world, ProposalReviewSection& section, const QString& label, bool accept)
{
    // The result only says whether a row with that label was found and tapped. It is true even if
    // saving then fails, so the outcome has to be checked separately.
    for (ProposalChangeItem* item : section.changeItems()) {
        if (item->values().label != label)
            continue;
        (accept ? item->buttons()->acceptButton() : item->buttons()->rejectButton())->tap();
        world.settleAll();
        // Returns at once after the first match, because settling can rebuild the list and the
        // remaining items of this loop might no longer exist.
        return true;
    }
    return false;
}

// Accepted complaints are stored in the pain_areas table, so that is where they are counted.
std::size_t storedComplaintCount(RecordWorld& world) { return world.rowsOf(u"pain_areas"_s).size(); }

// The section in a column of its own, as the master-data tab holds it, shown offscreen.
struct SectionWorld : RecordWorld {
    // The host owns the section through the Qt parent relation, so the plain pointer below is
    // valid only as long as the host exists.
    std::unique_ptr<QWidget> host;
    ProposalReviewSection* section = nullptr;

    // Proposals may be stored before or after this call. The default width of 600 lies above the
    // limit of 420, so the long button labels are used unless a test passes a smaller width.
    PatientDetailViewModel& open(int width = 600)
    {
        PatientDetailViewModel& model = openMia();
        host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(0, 0, 0, 0);
        section = new ProposalReviewSection(model, clock, scheduler);
        column->addWidget(section);
        // The stretch takes up the spare height, so the section is not pulled taller and its own
        // height can be observed.
        column->addStretch(1);
        host->resize(width, 900);
        host->show();
        settleAll();
        return model;
    }
    // Runs before the base destructor, so the widgets are gone before the model they refer to is
    // disposed of.
    ~SectionWorld() { host.reset(); }
};

} // namespace

TEST(ProposalReviewSection, FieldDecisionsCloseTheProposalsOnceAllAreDecided)
{
    struct Case {
        const char* name;
        bool acceptCity;
        QString status;
        std::optional<QString> city;
    };
    // The email is rejected in both cases and only the city varies. A single accepted field is
    // enough to close the whole proposal as accepted, and it counts as rejected only if nothing
    // was taken.
    const Case cases[] = {
        {"every field rejected", false, u"rejected"_s, std::nullopt},
        {"one accepted, the other rejected", true, u"accepted"_s, u"Halle"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionWorld world;
        const PatientSignature proposal = masterProposal(world, Row{{"city", "Halle"}, {"email", "mia@example.org"}});
        world.open();
        ProposalReviewSection& section = *world.section;
        EXPECT_EQ(changeRowsOf(section), (QStringList{u"Ort: – → Halle"_s, u"E-Mail: – → mia@example.org"_s}));
        EXPECT_EQ(section.openCount(), 2);
        // Asserted, not just expected, so the test stops here if the row lacks the form whose pill
        // is read next.
        ASSERT_TRUE(section.changeItems()[0]->showsNoOldValue());
        EXPECT_EQ(section.changeItems()[0]->newPill()->tooltip()->message(), u"Vom Patienten vorgeschlagener neuer Wert"_s);

        ASSERT_TRUE(decideRow(world, section, u"Ort"_s, c.acceptCity));
        EXPECT_EQ(changeRowsOf(section), QStringList{u"E-Mail: – → mia@example.org"_s}) << "a decided field leaves the list";
        EXPECT_EQ(section.openCount(), 2) << "counted until the proposal is closed";
        // One of two fields is decided, so the proposal must not be closed yet. The decision on
        // the email below is what settles its status.
        EXPECT_EQ(statusOf(world, proposal), u"pending"_s);
        ASSERT_TRUE(decideRow(world, section, u"E-Mail"_s, false));
        EXPECT_EQ(statusOf(world, proposal), c.status);
        const Patient stored = world.storedPatient(*world.mia.id);
        EXPECT_EQ(stored.city, c.city);
        EXPECT_FALSE(stored.email) << "a rejected field is never written";
    }
}

TEST(ProposalReviewSection, TwoProposalsOnOneFieldShowTheNewerAndCloseTheOlderAsRejected)
{
    SectionWorld world;
    // Both proposals concern the city and are one hour apart. The later value wins the row, and
    // the field counts once although two proposals are open.
    const PatientSignature older = masterProposal(world, Row{{"city", "Halle"}}, kSubmittedAt);
    const PatientSignature newer = masterProposal(world, Row{{"city", "Dessau"}}, kSubmittedAt.add(std::chrono::hours(1)));
    world.open();
    ProposalReviewSection& section = *world.section;
    EXPECT_EQ(changeRowsOf(section), QStringList{u"Ort: – → Dessau"_s});
    EXPECT_EQ(section.openCount(), 1);
    // One decision closes both: the newer takes the answer given, and the older is rejected
    // because its value was never taken.
    ASSERT_TRUE(decideRow(world, section, u"Ort"_s, true));
    EXPECT_EQ(statusOf(world, newer), u"accepted"_s);
    EXPECT_EQ(statusOf(world, older), u"rejected"_s);
    EXPECT_EQ(world.storedPatient(*world.mia.id).city, u"Dessau"_s);
}

TEST(ProposalReviewSection, AFailedAcceptKeepsTheRowAndClosesNothing)
{
    SectionWorld world;
    const PatientSignature proposal = masterProposal(world, Row{{"city", "Halle"}});
    world.open();
    ProposalReviewSection& section = *world.section;
    // Only the next update of the patient table is refused. The rest of the backend keeps working,
    // so the pending status shows that the proposal is not closed after a failed save.
    world.controls.failNext(1, BackendError(u"refused"_s), RequestMatch{RequestKind::Table, u"patient"_s, u"update"_s});
    ASSERT_TRUE(decideRow(world, section, u"Ort"_s, true));
    EXPECT_EQ(changeRowsOf(section), QStringList{u"Ort: – → Halle"_s});
    EXPECT_EQ(statusOf(world, proposal), u"pending"_s);
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Änderung konnte nicht gespeichert werden."_s});

    // "Alle übernehmen" stops at the first refusal in the same way.
    world.clearToasts();
    // The first refusal has been used up by the tap above, so a new one is needed for accepting
    // everything.
    world.controls.failNext(1, BackendError(u"refused"_s), RequestMatch{RequestKind::Table, u"patient"_s, u"update"_s});
    world.await(section.acceptAllRemaining());
    EXPECT_EQ(statusOf(world, proposal), u"pending"_s);
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Änderung konnte nicht gespeichert werden."_s});
}

TEST(ProposalReviewSection, HeaderTextsAndTheActionRowFollowTimeAndWidth)
{
    SectionWorld world;
    // The ages are 49 and 25 hours. The header follows the younger one, and 25 hours gives "vor 1
    // Tag", where the older one would be past two days.
    masterProposal(world, Row{{"phone_number", "0341 1"}}, world.now().add(-std::chrono::hours(49)));
    // The empty description leaves the item without a text of its own, so it is shown by its
    // number as "Beschwerde 1".
    submitted(world, u"complaint_proposal"_s, Row{{"complaints", Row::array({Row{{"description", ""}}})}},
              world.now().add(-std::chrono::hours(25)));
    // 419 is one pixel below the limit. The resize to 420 further down has to switch to the long
    // labels, which fixes the limit exactly.
    world.open(419);
    ProposalReviewSection& section = *world.section;
    EXPECT_EQ(section.openCount(), 2) << "one field and one complaint proposal";
    EXPECT_EQ(section.latestTimeText(), u"vor 1 Tag"_s) << "the latest submission";
    ASSERT_NE(section.card(), nullptr);
    EXPECT_EQ(section.card()->options().subtitle, u"Mia Zorn hat über den Fragebogen Daten vervollständigt."_s);
    EXPECT_EQ(section.card()->options().count, 2);
    EXPECT_EQ(section.actionLabels(), (QStringList{u"Ablehnen"_s, u"Übernehmen"_s}));
    world.host->resize(420, 900);
    EXPECT_EQ(section.actionLabels(), (QStringList{u"Alle ablehnen"_s, u"Alle übernehmen"_s}));

    ASSERT_EQ(section.complaintCards().size(), 1u);
    const std::vector<ProposalComplaintItem*> items = section.complaintCards()[0]->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->lines(), QStringList{u"Beschwerde 1"_s});
}

TEST(ProposalReviewSection, ComplaintItemsAreDecidedOneByOne)
{
    SectionWorld world;
    // The broken entry sits between the two valid ones on purpose: "Rücken" is at position 2 of
    // the stored list but is the second item shown. Accepting it has to use the stored position,
    // otherwise the wrong entry or none would be created.
    const PatientSignature proposal = submitted(
        world, u"complaint_proposal"_s,
        Row{{"complaints", Row::array({Row{{"description", "Knie"}, {"duration", "3 Tage"}, {"pain_level", 6},
                                           {"pain_character", Row::array({"stechend", "ziehend"})}},
                                       "kaputt", Row{{"description", "Rücken"}}})}});
    world.open();
    ProposalReviewSection& section = *world.section;
    ASSERT_EQ(section.complaintCards().size(), 1u);
    ComplaintProposalCard* card = section.complaintCards()[0];
    std::vector<ProposalComplaintItem*> items = card->items();
    ASSERT_EQ(items.size(), 2u) << "the entry that is no map is left out";
    EXPECT_EQ(items[0]->lines(),
              (QStringList{u"Knie"_s, u"Dauer: 3 Tage"_s, u"Schmerzstärke: 6/10"_s, u"stechend, ziehend"_s}));
    items[0]->buttons()->rejectButton()->tap();
    world.settleAll();
    // The items are fetched again because the card's list has changed with the decision, and the
    // earlier pointers may no longer be valid.
    items = card->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->lines(), QStringList{u"Rücken"_s});
    EXPECT_EQ(statusOf(world, proposal), u"pending"_s);
    items[0]->buttons()->acceptButton()->tap();
    world.settleAll();
    // One item was rejected and one accepted, which closes the proposal as accepted, the same rule
    // as for fields. Only the accepted item may have become a row.
    EXPECT_EQ(statusOf(world, proposal), u"accepted"_s);
    const std::vector<Row> rows = world.rowsOf(u"pain_areas"_s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Complaint::fromJson(rows[0]).description, u"Rücken"_s) << "the item at its place in the list";
}

TEST(ProposalReviewSection, AcceptAllAfterACardClosedCreatesNoComplaintTwice)
{
    SectionWorld world;
    const PatientSignature master = masterProposal(world, Row{{"city", "Halle"}});
    const PatientSignature closedByCard =
        submitted(world, u"complaint_proposal"_s, Row{{"complaints", Row::array({Row{{"description", "Knie"}}})}});
    const PatientSignature open =
        submitted(world, u"complaint_proposal"_s, Row{{"complaints", Row::array({Row{{"description", "Hüfte"}}})}});
    world.open();
    ProposalReviewSection& section = *world.section;
    ASSERT_EQ(section.complaintCards().size(), 2u);
    // The card closes its proposal; "Alle übernehmen" starts before the pending list has dropped it.
    section.complaintCards()[0]->items()[0]->buttons()->acceptButton()->tap();
    world.await(section.acceptAllRemaining());
    EXPECT_EQ(storedComplaintCount(world), 2u) << "Knie once, Hüfte once";
    EXPECT_EQ(statusOf(world, closedByCard), u"accepted"_s);
    EXPECT_EQ(statusOf(world, open), u"accepted"_s);
    EXPECT_EQ(statusOf(world, master), u"accepted"_s);
    EXPECT_EQ(world.storedPatient(*world.mia.id).city, u"Halle"_s);
    // A single toast covers the whole run, with none for the individual proposals.
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Alle Änderungswünsche übernommen."_s});
}

TEST(ProposalReviewSection, FadesAndCollapsesAfterTheLastCloseAndReturnsForANewProposal)
{
    SectionWorld world;
    PatientDetailViewModel& model = world.open();
    EXPECT_FALSE(world.section->showsContent()) << "never shown without proposals";
    EXPECT_EQ(world.section->maximumHeight(), 0);

    const PatientSignature first = masterProposal(world, Row{{"city", "Halle"}});
    world.settleAll();
    ProposalReviewSection& section = *world.section;
    ASSERT_TRUE(section.showsContent());
    // Started without waiting, so the loop below moves the time and can stop at the beginning of
    // the fade. Settling here could run past it.
    detach(model.rejectAllProposals());
    // Step through fake time until the closed proposal has left the list and the fade has begun.
    for (int step = 0; step < 2000 && !section.isFadingOut(); ++step) {
        lumrik::test::drainEvents();
        world.scheduler.advance(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(section.isFadingOut());
    EXPECT_TRUE(section.showsContent()) << "the last proposals stay while fading";
    EXPECT_EQ(changeRowsOf(section), QStringList{u"Ort: – → Halle"_s});
    // Counted from the moment the loop stopped: still visible after 470 ms, fully transparent
    // after 520 ms. Steps of 1 ms keep the start precise enough for such a narrow range.
    world.scheduler.advance(std::chrono::milliseconds(470));
    EXPECT_GT(section.opacity(), 0.0);
    EXPECT_FALSE(section.isCollapsed());
    world.scheduler.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(section.opacity(), 0.0);
    EXPECT_TRUE(section.isCollapsed());
    // The height closes only after the fade. Some of it is left 340 ms later, and after 400 ms it
    // has reached zero and the content is gone.
    world.scheduler.advance(std::chrono::milliseconds(340));
    EXPECT_GT(section.maximumHeight(), 0) << "closing its space";
    world.scheduler.advance(std::chrono::milliseconds(60));
    EXPECT_EQ(section.maximumHeight(), 0);
    EXPECT_FALSE(section.showsContent());
    EXPECT_EQ(statusOf(world, first), u"rejected"_s);

    // A new proposal has to undo the whole way out: the content returns, the opacity is back at
    // full, and only the new field is listed because the first proposal is closed.
    masterProposal(world, Row{{"email", "mia@example.org"}});
    world.settleAll();
    EXPECT_TRUE(section.showsContent());
    EXPECT_FALSE(section.isFadingOut());
    EXPECT_EQ(section.opacity(), 1.0);
    EXPECT_EQ(changeRowsOf(section), QStringList{u"E-Mail: – → mia@example.org"_s});
}
