/*
 * Checks what happens to changes a patient proposes through a questionnaire once the practice
 * accepts, rejects or closes them. Proposals are put into the backend first, then the record is
 * opened so that the view model loads them, and the outcome is read from the stored rows, the view
 * model's state and the request log. Accepting a master data field writes the patient but leaves
 * the proposal pending; closing it is a second call. Complaint proposals create complaints and
 * change their status in one call. A proposed availability is the exception, as opening the record
 * takes it over without review.
 */
#include <gtest/gtest.h>

#include "app/data/entities/complaint.h"
#include "tests/app/patients/record/proposal_rows.h"

using namespace patient_record_test;

namespace {

// The patient updates practice A's client sent, with their source marker ("-" for none).
QStringList patientUpdateSources(RecordWorld& world)
{
    QStringList sources;
    for (const LoggedRequest& request : world.controls.requests()) {
        if (request.target == u"patient"_s && request.operation == u"update"_s)
            sources << request.headers.value(u"x-actor-source"_s, u"-"_s);
    }
    return sources;
}

// Reads the backend's rows rather than the view model, so the tests see what was really saved.
// Sorting by id puts the complaints in the order of their creation, which is what the checks by
// index rely on; each row must therefore have an id.
std::vector<Complaint> storedComplaints(RecordWorld& world)
{
    std::vector<Complaint> complaints;
    for (const Row& row : world.rowsOf(u"pain_areas"_s))
        complaints.push_back(Complaint::fromJson(row));
    std::sort(complaints.begin(), complaints.end(), [](const Complaint& a, const Complaint& b) { return *a.id < *b.id; });
    return complaints;
}

// Creates complaints through the real service, except the n-th call, which answers none.
class ComplaintsFailingOnCall final : public ComplaintService {
public:
    // Wraps the service that would otherwise be used. Calls are counted from one, so a failingCall
    // of 2 spoils the second creation.
    ComplaintsFailingOnCall(std::shared_ptr<ComplaintService> inner, int failingCall) : inner_(std::move(inner)), failing_(failingCall) {}

    QCoro::Task<std::optional<Complaint>> create(qint64 officeId, qint64 patientId, QString description,
                                                 QString complaintDuration, qint64 painLevel, QStringList painCharacter,
                                                 Row drawing, bool operated) override
    {
        // The count rises on failing calls too and is not reset, so one call at most ever fails.
        // With 2, a first run creates one complaint and stops, and a repeat continues with call 3
        // and succeeds.
        if (++calls_ == failing_)
            return none();
        return inner_->create(officeId, patientId, std::move(description), std::move(complaintDuration), painLevel,
                              std::move(painCharacter), std::move(drawing), operated);
    }
    // Everything but creation goes straight to the real service, so complaints that were created
    // can be loaded as usual.
    QCoro::Task<std::vector<Complaint>> loadForPatient(qint64 patientId) override { return inner_->loadForPatient(patientId); }
    Stream<std::vector<Complaint>> observeForPatient(qint64 patientId) override { return inner_->observeForPatient(patientId); }
    QCoro::Task<bool> markCompleted(qint64 id, bool completed) override { return inner_->markCompleted(id, completed); }
    QCoro::Task<bool> softDelete(qint64 id) override { return inner_->softDelete(id); }

private:
    // create() is a plain function that passes on the inner service's task. It has no coroutine
    // body in which to answer "nothing", so this small coroutine supplies that task.
    static QCoro::Task<std::optional<Complaint>> none() { co_return std::nullopt; }

    std::shared_ptr<ComplaintService> inner_;
    int failing_;
    int calls_ = 0;
};

} // namespace

TEST(PatientRecordProposals, AcceptingAFieldWritesItByItsKindUnderTheQuestionnaireSource)
{
    // The updates list holds the source marker of each patient update the acceptance should send.
    // An empty list therefore means that no request may go out.
    struct Case {
        const char* name;
        Row data;
        QString key;
        QStringList updates;
        std::function<void(const Patient&)> check;
    };
    // A value is read by the kind of its field: "ja" becomes true, "Gesetzlich" becomes "law", and
    // a date-time is cut to its day. What cannot be read, such as "vielleicht" or an empty city,
    // sends nothing. The zip and last name rows also change a second value, and their single
    // marker shows that both went out in one update.
    const Case cases[] = {
        {"beihilfe as a text no yes/no reading knows writes nothing", Row{{"beihilfe", "vielleicht"}}, u"beihilfe"_s, {},
         [](const Patient& p) { EXPECT_FALSE(p.beihilfe); }},
        {"beihilfe as the text \"ja\", read as the review row shows it", Row{{"beihilfe", "ja"}}, u"beihilfe"_s,
         {u"questionnaire"_s}, [](const Patient& p) { EXPECT_TRUE(p.beihilfe); }},
        {"an insurance kind as its German label is stored as its value", Row{{"insurance_type", "Gesetzlich"}},
         u"insurance_type"_s, {u"questionnaire"_s}, [](const Patient& p) { EXPECT_EQ(p.insuranceType, u"law"_s); }},
        {"beihilfe as a flag", Row{{"beihilfe", true}}, u"beihilfe"_s, {u"questionnaire"_s},
         [](const Patient& p) { EXPECT_TRUE(p.beihilfe); }},
        {"an empty text writes nothing", Row{{"city", ""}}, u"city"_s, {},
         [](const Patient& p) { EXPECT_FALSE(p.city); }},
        {"a zip brings its location in the same request", Row{{"zip", "10115"}}, u"zip"_s, {u"questionnaire"_s},
         [](const Patient& p) {
             EXPECT_EQ(p.zip, u"10115"_s);
             EXPECT_EQ(p.location, u"52.53,13.38"_s);
         }},
        {"a new last name keeps the old one", Row{{"last_name", "Berg"}}, u"last_name"_s, {u"questionnaire"_s},
         [](const Patient& p) {
             EXPECT_EQ(p.lastName, u"Berg"_s);
             ASSERT_EQ(p.previousNamesList().size(), 1);
             EXPECT_EQ(p.previousNamesList()[0].lastName, u"Zorn"_s);
         }},
        {"a birth date-time", Row{{"birth_date", "1990-07-04T10:00:00"}}, u"birth_date"_s, {u"questionnaire"_s},
         [](const Patient& p) { EXPECT_EQ(p.birthDate->toLocal().toQDate(), QDate(1990, 7, 4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWorld world;
        // Registered for every row, though only the zip needs it. The fixed answer is what the zip
        // row expects as the location.
        world.backend.registerDatabaseFunction(u"geocode_zip"_s, [](FunctionContext&, const Row&) { return Row("52.53,13.38"); });
        // The proposal has to exist before the record is opened, and the log is cleared only after
        // that, so just the requests of the acceptance are counted.
        const PatientSignature proposal = masterProposal(world, c.data);
        PatientDetailViewModel& model = world.openMia();
        world.controls.clearRequests();
        // True is also the answer for the rows that write nothing: a value that cannot be used is
        // not a failure.
        EXPECT_TRUE(world.await(model.applyProposalField(proposal, c.key)));
        EXPECT_EQ(patientUpdateSources(world), c.updates);
        const Patient stored = world.storedPatient(*world.mia.id);
        // The same check runs on the stored row and on the view model's copy, because a write that
        // reached only one of them would leave the screen and the backend apart.
        c.check(stored);
        c.check(model.state().patient->patient);
        EXPECT_TRUE(world.shownToasts().isEmpty());
        EXPECT_EQ(statusOf(world, proposal), u"pending"_s) << "accepting a field does not close the proposal";
    }
}

TEST(PatientRecordProposals, ARefusedFieldWriteToastsAndChangesNothing)
{
    RecordWorld world;
    const PatientSignature proposal = masterProposal(world, Row{{"city", "Halle"}});
    PatientDetailViewModel& model = world.openMia();
    // The match limits the failure to the next update of the patient table, so any other request
    // on the way still gets its normal answer.
    world.controls.failNext(1, BackendError(u"refused"_s), RequestMatch{RequestKind::Table, u"patient"_s, u"update"_s});
    EXPECT_FALSE(world.await(model.applyProposalField(proposal, u"city"_s)));
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Änderung konnte nicht gespeichert werden."_s});
    // The log line names the key of the field but the check does not ask for the proposed value.
    EXPECT_TRUE(world.log.contains(u"❌ Failed to apply proposal field city: "_s));
    // The value must be absent in all three places: the view model's patient, the stored row and
    // the editor's field.
    EXPECT_FALSE(model.state().patient->patient.city);
    EXPECT_FALSE(world.storedPatient(*world.mia.id).city);
    EXPECT_EQ(model.field(F::city).text(), QString());
}

TEST(PatientRecordProposals, AnOpenEditorKeepsWhatWasTypedAndTakesOnlyTheAcceptedField)
{
    RecordWorld world;
    const PatientSignature proposal = masterProposal(world, Row{{"city", "Halle"}, {"gender", "male"}});
    PatientDetailViewModel& model = world.openMia();
    model.editPatient();
    // Neither the phone number nor the beihilfe flag is saved. They stand for work in progress
    // that a reload of the whole patient would wipe out.
    model.field(F::phone).setText(u"0170 999"_s);
    model.updateBeihilfe(true);
    EXPECT_TRUE(world.await(model.applyProposalField(proposal, u"city"_s)));
    EXPECT_TRUE(world.await(model.applyProposalField(proposal, u"gender"_s)));
    // Both accepted values appear in the open editor, one in a text field and one in the state,
    // while the editor stays in edit mode.
    EXPECT_EQ(model.field(F::city).text(), u"Halle"_s);
    EXPECT_EQ(model.state().gender, GenderType::male);
    EXPECT_EQ(model.field(F::phone).text(), u"0170 999"_s) << "typed, not saved, still there";
    EXPECT_TRUE(model.state().beihilfe);
    EXPECT_TRUE(model.state().patientEditMode);

    // A closed editor shows the saved row as a whole.
    model.confirmDiscardUnsavedChanges();
    world.settleAll();
    // This proposal is made after the record was opened. The acceptance works from the proposal it
    // is given, so the record need not be opened again.
    const PatientSignature later = masterProposal(world, Row{{"street", "Ring"}});
    EXPECT_TRUE(world.await(model.applyProposalField(later, u"street"_s)));
    EXPECT_EQ(model.field(F::street).text(), u"Ring"_s);
    // With the editor closed, the acceptance reloads all fields, so the phone shows the saved
    // number and no longer the typed "0170 999".
    EXPECT_EQ(model.field(F::phone).text(), world.mia.phoneNumber.value_or(QString()));
}

TEST(PatientRecordProposals, ClosingMarksAcceptedOrRejectedAndDropsThePendingRow)
{
    RecordWorld world;
    // The three proposals each meet another end: closed with an accepted field, closed with none,
    // and a closing that the backend refuses.
    const PatientSignature taken = masterProposal(world, Row{{"city", "Halle"}});
    const PatientSignature refused = masterProposal(world, Row{{"email", "neu@example.org"}});
    const PatientSignature failing = masterProposal(world, Row{{"street", "Ring"}});
    PatientDetailViewModel& model = world.openMia();
    ASSERT_EQ(model.state().pendingProposals.size(), 3u);

    // The second argument lists the accepted keys. One or more closes the proposal as accepted, an
    // empty list as rejected.
    world.await(model.resolveProposal(taken, {u"city"_s}));
    world.await(model.resolveProposal(refused, {}));
    EXPECT_EQ(statusOf(world, taken), u"accepted"_s);
    EXPECT_EQ(statusOf(world, refused), u"rejected"_s);
    ASSERT_EQ(model.state().pendingProposals.size(), 1u);
    EXPECT_EQ(model.state().pendingProposals.front().id, failing.id);
    EXPECT_TRUE(world.shownToasts().isEmpty());

    // This time the status update of the proposal fails, not a write to the patient.
    world.controls.failNext(1, BackendError(u"refused"_s), RequestMatch{RequestKind::Table, u"patient_signature"_s, u"update"_s});
    world.await(model.resolveProposal(failing, {u"street"_s}));
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Änderung konnte nicht gespeichert werden."_s});
    EXPECT_EQ(statusOf(world, failing), u"pending"_s);
    // The proposal stays in the list when its closing failed. Dropping it would hide a row that is
    // still pending in the backend.
    EXPECT_EQ(model.state().pendingProposals.size(), 1u);
}

TEST(PatientRecordProposals, RejectingAllClosesTheActionableRowsOnly)
{
    RecordWorld world;
    const PatientSignature master = masterProposal(world, Row{{"city", "Halle"}});
    // The name differs from the record only by its blanks, so there is nothing to decide and the
    // proposal does not count as actionable. That makes the count two out of three.
    const PatientSignature unchanged = masterProposal(world, Row{{"first_name", " Mia "}});
    const PatientSignature complaints = complaintProposal(world, Row::array({Row{{"description", "Knie"}}}));
    PatientDetailViewModel& model = world.openMia();
    EXPECT_EQ(model.actionableProposalCount(), 2);
    world.await(model.rejectAllProposals());
    EXPECT_EQ(statusOf(world, master), u"rejected"_s);
    EXPECT_EQ(statusOf(world, complaints), u"rejected"_s);
    // Left as it was, since rejecting goes through the actionable rows. The count below is zero
    // all the same, although this one is still pending.
    EXPECT_EQ(statusOf(world, unchanged), u"pending"_s);
    EXPECT_TRUE(storedComplaints(world).empty());
    EXPECT_FALSE(world.storedPatient(*world.mia.id).city) << "rejecting writes nothing to the patient";
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Alle Änderungswünsche abgelehnt."_s});
    EXPECT_EQ(model.actionableProposalCount(), 0);
}

TEST(PatientRecordProposals, ComplaintItemsBecomeComplaintsWithTheirDefaults)
{
    RecordWorld world;
    const Row strokes{{"front", Row::array({Row{{"x", 0.25}, {"y", 0.5}}})}};
    // The list holds a complete entry, one that is no map, and one with values of the wrong type.
    // The last shows the defaults: no duration gives an empty text, the text "8" is no integer and
    // gives level 5, and the text "ja" does not count as operated, unlike the beihilfe field,
    // which accepts it.
    const PatientSignature proposal = complaintProposal(
        world, Row::array({Row{{"description", "Knie"}, {"duration", "2 Wochen"}, {"pain_level", 7},
                               {"pain_character", Row::array({"stechend", "dumpf"})}, {"operated", true}, {"strokes", strokes}},
                           "kein Eintrag",
                           Row{{"description", "Rücken"}, {"operated", "ja"}, {"pain_level", "8"}}}));
    const PatientSignature refused = complaintProposal(world, Row::array({Row{{"description", "Schulter"}}}));
    PatientDetailViewModel& model = world.openMia();

    // An empty choice rejects the whole proposal, following the same rule as for master data.
    world.await(model.resolveComplaintProposal(refused, {}));
    EXPECT_EQ(statusOf(world, refused), u"rejected"_s);
    EXPECT_TRUE(storedComplaints(world).empty()) << "nothing accepted, nothing created";

    world.await(model.acceptComplaintProposal(proposal));
    EXPECT_EQ(statusOf(world, proposal), u"accepted"_s);
    const std::vector<Complaint> created = storedComplaints(world);
    // Stops the test before the entries are read by index. Two complaints come from three entries,
    // so the second one here is the third in the proposal.
    ASSERT_EQ(created.size(), 2u) << "the entry that is no map is skipped";
    EXPECT_EQ(created[0].description, u"Knie"_s);
    EXPECT_EQ(created[0].complaintDuration, u"2 Wochen"_s);
    EXPECT_EQ(created[0].painLevel, 7);
    EXPECT_EQ(created[0].painCharacter, (QStringList{u"stechend"_s, u"dumpf"_s}));
    EXPECT_TRUE(created[0].operated);
    EXPECT_EQ(created[0].data, strokes) << "the strokes as drawn";
    EXPECT_EQ(created[1].description, u"Rücken"_s);
    EXPECT_EQ(created[1].complaintDuration, QString());
    EXPECT_EQ(created[1].painLevel, 5) << "no integer level";
    EXPECT_FALSE(created[1].operated) << "only true operates";
    EXPECT_EQ(created[1].data, Row::object());
    for (const Complaint& complaint : created) {
        EXPECT_EQ(complaint.patientId, *world.mia.id);
        EXPECT_EQ(complaint.officeId, world.officeA);
    }

    // A second accept of the closed proposal (the widget still holding it) creates nothing more.
    world.await(model.acceptComplaintProposal(proposal));
    // Closing by chosen items is tried as well, with 0 as the position of the first entry. Both
    // ways must notice that the proposal is already closed.
    world.await(model.resolveComplaintProposal(proposal, {0}));
    EXPECT_EQ(storedComplaints(world).size(), 2u);
    EXPECT_TRUE(world.shownToasts().isEmpty());
}

TEST(PatientRecordProposals, AFailedCreationIsResumedWithoutDoubles)
{
    // Both ways of accepting take all three entries, so the same outcome is expected from each.
    struct Case {
        const char* name;
        bool chosenItems;
    };
    for (const Case& c : {Case{"accept all", false}, Case{"accept chosen items", true}}) {
        SCOPED_TRACE(c.name);
        RecordWorld world;
        // The failing service must be in place before the record is opened, so that the view model
        // works with it.
        world.complaintService = std::make_shared<ComplaintsFailingOnCall>(world.complaintService, 2);
        const PatientSignature proposal = complaintProposal(
            world, Row::array({Row{{"description", "Knie"}}, Row{{"description", "Hüfte"}}, Row{{"description", "Fuß"}}}));
        PatientDetailViewModel& model = world.openMia();
        const auto accept = [&] {
            world.await(c.chosenItems ? model.resolveComplaintProposal(proposal, {0, 1, 2}) : model.acceptComplaintProposal(proposal));
        };
        // The first run creates "Knie", gets nothing for "Hüfte" and stops there, without trying
        // "Fuß". The proposal stays pending so that it can be accepted again.
        accept();
        EXPECT_EQ(world.shownToasts(), QStringList{u"error: Beschwerden konnten nicht übernommen werden."_s});
        EXPECT_EQ(storedComplaints(world).size(), 1u) << "the first stays";
        EXPECT_EQ(statusOf(world, proposal), u"pending"_s);
        // The repeat passes the same proposal and must carry on with "Hüfte". Starting over would
        // store "Knie" twice and give four complaints instead of three.
        accept();
        const std::vector<Complaint> created = storedComplaints(world);
        ASSERT_EQ(created.size(), 3u);
        EXPECT_EQ(created[0].description, u"Knie"_s);
        EXPECT_EQ(created[1].description, u"Hüfte"_s);
        EXPECT_EQ(created[2].description, u"Fuß"_s);
        EXPECT_EQ(statusOf(world, proposal), u"accepted"_s);
    }
}

TEST(PatientRecordProposals, TheLastProposedAvailabilityIsTakenOverWithoutSource)
{
    {
        SCOPED_TRACE("A, then B");
        RecordWorld world;
        // Three proposals name an availability: "A", then "B", then only blanks. The blanks do not
        // count, so "B" is the last real value and wins.
        const PatientSignature first = masterProposal(world, Row{{"availability", "A"}});
        masterProposal(world, Row{{"availability", "B"}, {"city", "Halle"}});
        masterProposal(world, Row{{"availability", "  "}});
        // Cleared before the record is opened and not after, because it is the opening that sends
        // the update.
        world.controls.clearRequests();
        PatientDetailViewModel& model = world.openMia();
        EXPECT_EQ(world.storedPatient(*world.mia.id).availability, u"B"_s);
        // One update for all three proposals, and without a source marker, while accepted fields
        // carry "questionnaire".
        EXPECT_EQ(patientUpdateSources(world), QStringList{u"-"_s});
        EXPECT_EQ(model.state().patient->patient.availability, u"B"_s);
        EXPECT_EQ(model.field(F::availability).text(), u"B"_s);
        EXPECT_EQ(statusOf(world, first), u"pending"_s) << "the proposals stay open";
        // The second proposal is the one left to review, and only because it also names a city.
        EXPECT_EQ(model.actionableMasterDataProposals().size(), 1u) << "availability alone is nothing to review";
    }
    {
        SCOPED_TRACE("the record holds B already");
        RecordWorld world;
        Patient mia = world.mia;
        // The blanks around the value make sure that the comparison ignores them: " B " on record
        // already equals the proposed "B", so no update is due.
        mia.availability = u" B "_s;
        world.await(world.entities.update<Patient>(mia));
        world.mia = mia;
        masterProposal(world, Row{{"availability", "B"}});
        // Drops the update that prepared the patient a few lines above, which would otherwise be
        // taken for one sent by the opening.
        world.controls.clearRequests();
        world.openMia();
        EXPECT_TRUE(patientUpdateSources(world).isEmpty());
    }
}
