// The questionnaire's anamnesis page against the embedded backend: which practice form applies, the
// "anamnese" and "complaint_proposal" payloads, the prescription mark, a retry after a partial failure
// that repeats only what failed, and the page's required-question check.

#include <gtest/gtest.h>

#include "app/data/entities/prescription.h"
#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "app/data/services/universal/universal_entity_service_impl.h"
#include "app/ui/office/screens/patients/questionnaire/patient_anamnese_screen.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

// The defaults give a live form that asks for complaints. Without `defaultFor` the form is no
// type's default and can only apply as the patient's own.
AnamnesisForm formOf(qint64 id, const QString& name, std::optional<QString> defaultFor, const QString& fields,
                     bool deleted = false, bool showComplaints = true)
{
    AnamnesisForm form;
    form.id = id;
    form.name = name;
    form.defaultForType = std::move(defaultFor);
    form.fields = fields;
    form.deleted = deleted;
    form.showComplaints = showComplaints;
    return form;
}

const QString kOneText = uR"([{"id":"a","label":"Allergien","type":"text"}])"_s;

// Runs the view model with the real row writer against the backend and the mirror, and steps in
// only to count proposals and fail them on request. Member order matters: `sync` comes first
// because `local` is resolved from its locator, and `vm` comes last so that the world lets go of
// it before the members its callbacks use.
struct AnamneseWorld {
    sync_test::SyncWorld sync;
    PatientSignatureDao& local = sync.locator.get<PatientSignatureDao>();
    BehaviorSubject<std::vector<AnamnesisForm>> forms{std::vector<AnamnesisForm>{}};
    PatientWithDetails patient;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // Every switch of the questionnaire mode in order, so a test sees repeated calls as well as
    // the final state.
    std::vector<bool> modes;
    // Counts the attempt that is made to fail as well, so one failure and one successful retry
    // give 2.
    int proposalAttempts = 0;
    // Works once: the next proposal clears it, and the retry after it goes through.
    bool failNextProposal = false;
    std::shared_ptr<PatientAnamneseViewModel> vm;

    explicit AnamneseWorld(std::optional<qint64> formId = std::nullopt, std::optional<QString> type = u"physiotherapie"_s,
                           std::optional<qint64> prescriptionId = std::nullopt, bool erroring = false)
    {
        Row row{{"office_id", sync.officeA}, {"first_name", "Erika"}, {"last_name", "Muster"}, {"gender", "female"}};
        if (formId)
            row["anamnesis_form_id"] = *formId;
        // Read back from the seeded row, so the patient carries the id the backend assigned;
        // save() and the prescription seed depend on it.
        patient.patient = Patient::fromJson(sync.seed(u"patient"_s, row).front());
        Stream<std::vector<AnamnesisForm>> stream = forms;
        if (erroring) {
            Subject<std::vector<AnamnesisForm>> failing;
            stream = failing;
            // Subscribing has to come before the error. A plain Subject does not replay, so an
            // error added earlier would reach nobody and the case would test nothing.
            open(stream, type, prescriptionId);
            failing.addError(std::make_exception_ptr(StateError(u"offline"_s)));
            lumrik::test::drainEvents();
            return;
        }
        open(stream, type, prescriptionId);
    }

    // Builds a view model and replaces the current one. A test calls it again when an argument,
    // such as a prescription id, is known only after the world exists.
    void open(Stream<std::vector<AnamnesisForm>> stream, std::optional<QString> type, std::optional<qint64> prescriptionId)
    {
        PatientAnamneseViewModel::Dependencies d{
            .toasts = toasts,
            .officeId = [office = sync.officeA]() -> QCoro::Task<qint64> { co_return office; },
            .writeRow = [this](PatientSignature row) -> QCoro::Task<void> {
                // The anamnesis record goes through the same callback but is neither counted nor
                // failed.
                if (row.documentType == u"complaint_proposal"_s) {
                    ++proposalAttempts;
                    // The failure is armed here, right before the proposal is written. Record and
                    // proposal are inserts into the same table, so arming it before the save would
                    // hit the record, which is written first.
                    if (std::exchange(failNextProposal, false))
                        sync.controls.failNext(1, BackendError(u"offline"_s),
                                               RequestMatch{RequestKind::Table, u"patient_signature"_s, u"insert"_s});
                }
                // Copied out before the row is moved from in the next statement; reading it within
                // that call would depend on the order in which arguments are evaluated.
                const DateTime at = row.signedAt;
                QCoro::Task<std::vector<PatientSignature>> writing =
                    writePatientSignatures(sync.entities, local, {std::move(row)}, SignatureRowKind::proposal, at);
                co_await writing;
            },
            .updatePrescription = [this](qint64 id, Row fields) -> QCoro::Task<bool> {
                // The result tells whether a row was changed. For an unknown id it is false, and
                // the view model reports the save as failed.
                QCoro::Task<bool> updating = sync.entities.updateFields<Prescription>(id, std::move(fields));
                co_return co_await updating;
            },
            .forms = std::move(stream),
            .setQuestionnaireMode = [this](bool on) { modes.push_back(on); },
            .clock = &sync.clock,
        };
        vm = std::make_shared<PatientAnamneseViewModel>(std::move(d), patient, type, prescriptionId);
    }

    // Reads the backend, not the mirror, and filters by type here. The query asks for no order, so
    // tests should rely on the number of rows or on a single one.
    std::vector<PatientSignature> rows(const QString& type)
    {
        std::vector<PatientSignature> found;
        for (const Row& row : sync.run(sync.service.from(u"patient_signature"_s).select().list())) {
            PatientSignature signature = PatientSignature::fromJson(row);
            if (signature.documentType == type)
                found.push_back(std::move(signature));
        }
        return found;
    }
    void offerForms(std::vector<AnamnesisForm> list)
    {
        forms.add(std::move(list));
        lumrik::test::drainEvents();
    }
    // True means that nothing failed, which includes the case that there was nothing to write;
    // false means that at least one step failed.
    std::optional<bool> save() { return sync.run(vm->saveAnamnese(*patient.patient.id)); }
};

} // namespace

TEST(PatientAnamneseViewModel, ChoosesThePatientsFormThenTheTypesThenPhysiotherapyOnceAndForAll)
{
    // The deleted form stands first and is a default for "sporttherapie", so a choice that
    // overlooked the deleted mark would pick it before form 3. Form 4 is no default, so it applies
    // only where the patient names it.
    const std::vector<AnamnesisForm> all = {
        formOf(1, u"Gelöscht"_s, u"sporttherapie"_s, kOneText, true),
        formOf(2, u"Physio"_s, u"physiotherapie"_s, kOneText),
        formOf(3, u"Sport"_s, u"sporttherapie"_s, kOneText),
        formOf(4, u"Eigener"_s, std::nullopt, kOneText),
    };
    struct Case {
        const char* name;
        std::optional<qint64> patientForm;
        std::optional<QString> type;
        std::vector<AnamnesisForm> forms;
        QString applied; // empty: the fixed questions
    };
    // The order of choice is the patient's own form, the default for the type, the default for
    // physiotherapy, then the fixed questions. Patient form 1 with type "sporttherapie" is found
    // but deleted, so the type decides and form 3 applies. "heilpraktiker" has no default in the
    // list, so form 2 applies. With only form 4 on offer and no patient form, no step matches and
    // the name stays empty.
    const std::vector<Case> cases = {
        {"the patient's own form", 4, u"sporttherapie"_s, all, u"Eigener"_s},
        {"a deleted own form falls to the type", 1, u"sporttherapie"_s, all, u"Sport"_s},
        {"no form for the type: physiotherapy", std::nullopt, u"heilpraktiker"_s, all, u"Physio"_s},
        {"only deleted forms", std::nullopt, u"physiotherapie"_s, {all[0]}, QString()},
        {"no default anywhere", std::nullopt, u"physiotherapie"_s, {all[3]}, QString()},
        {"no type: the therapist's, physiotherapy without one", std::nullopt, std::nullopt, all, u"Physio"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh world because a view model keeps the first form it applied.
        AnamneseWorld world(c.patientForm, c.type);
        world.offerForms(c.forms);
        EXPECT_EQ(world.vm->state().formName, c.applied);
        EXPECT_EQ(world.vm->state().customFields.isEmpty(), c.applied.isEmpty());
        EXPECT_EQ(world.vm->state().complaints.size(), 1u) << "one complaint to start with";
        // Switched on exactly once, and not yet off while the page is open.
        EXPECT_EQ(world.modes, std::vector<bool>{true});
    }

    // A later emission with another form changes nothing; the answers stay.
    AnamneseWorld world(std::nullopt, u"sporttherapie"_s);
    world.offerForms(all);
    world.vm->formControllers().at(u"a"_s)->setText(u"Pollen"_s);
    // Form 5 is a live default for the same type, so it would win if the choice were made again,
    // and field "a" would go with its text.
    world.offerForms({formOf(5, u"Neu"_s, u"sporttherapie"_s, uR"([{"id":"b","label":"B","type":"yesno"}])"_s)});
    EXPECT_EQ(world.vm->state().formName, u"Sport"_s);
    EXPECT_EQ(world.vm->formControllers().at(u"a"_s)->text(), u"Pollen"_s);
    world.vm->dispose();
    EXPECT_EQ(world.modes, (std::vector<bool>{true, false})) << "questionnaire mode ends with the page";

    // A failing form list leaves the fixed questions.
    AnamneseWorld failing(std::nullopt, u"physiotherapie"_s, std::nullopt, true);
    EXPECT_TRUE(failing.vm->state().customFields.isEmpty());
    // The error must not block the page: the fixed questions can still be saved.
    EXPECT_EQ(failing.save(), std::optional<bool>(true));
}

TEST(PatientAnamneseViewModel, PayloadsOfTheFixedQuestionsAndTheComplaints)
{
    // Nothing entered: one record with empty answers, no proposal.
    {
        AnamneseWorld world;
        EXPECT_EQ(world.save(), std::optional<bool>(true));
        const std::vector<PatientSignature> records = world.rows(u"anamnese"_s);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].reviewStatus, std::optional<QString>(u"new"_s));
        EXPECT_EQ(records[0].documentVersion, u"1.0"_s);
        EXPECT_EQ(records[0].signedAt, records[0].createdAt);
        EXPECT_EQ(records[0].patientId, *world.patient.patient.id);
        // The whole JSON text is compared, so the order of the keys and empty strings in place of
        // null are part of what is checked.
        EXPECT_EQ(records[0].proposedData->dump(),
                  R"({"complaints":"","conditions":[],"medications":"","occupation":"","activity_level":"","sport":""})");
        EXPECT_TRUE(world.rows(u"complaint_proposal"_s).empty());
    }

    // Described and drawn, drawn only, only the level changed.
    AnamneseWorld world;
    PatientAnamneseViewModel& vm = *world.vm;
    vm.descriptionControllers()[0]->setText(u"  Rücken "_s);
    vm.updateComplaintDuration(0, u"1–4 Wochen"_s);
    // Levels are rounded to whole numbers: 5.5 is stored as 6, which is what the text and the
    // payload below show.
    vm.updatePainLevel(0, 5.5);
    vm.togglePainCharacter(0, u"stechend"_s);
    vm.togglePainCharacter(0, u"dumpf"_s);
    vm.addBodyPoint(0, QPointF(0.1, 0.2));
    // A null point ends the stroke. Two ends in a row make a single break, so the points at 0.1
    // and 0.3 land in two strokes with no empty one between them.
    vm.addBodyPoint(0, std::nullopt);
    vm.addBodyPoint(0, std::nullopt);
    vm.addBodyPoint(0, QPointF(0.3, 0.4));
    vm.updateOperated(0, true);
    vm.addComplaint();
    // A drawing alone is enough for a complaint to count; its level stays at the starting value of
    // 5.
    vm.addBodyPoint(1, QPointF(0.5, 0.5));
    vm.addComplaint();
    // A changed level alone is not enough: this third complaint is missing from both the text and
    // the proposal.
    vm.updatePainLevel(2, 8);
    vm.toggleCondition(u"Rheuma"_s);
    vm.toggleCondition(u"Diabetes"_s);
    // Free text is trimmed and put after the ticked conditions, which keep the order in which they
    // were ticked.
    vm.otherConditions()->setText(u" Asthma "_s);
    vm.updateActivityLevel(u"Wechselnd"_s);
    vm.occupation()->setText(u" Lehrerin "_s);

    // The first complaint has every part filled. The second keeps its separators although
    // description, duration and characters are empty, and there is no third line.
    EXPECT_EQ(vm.complaintsText(), u"Rücken | Dauer: 1–4 Wochen | Schmerz: 6/10 | stechend, dumpf (mit Markierung)\n"
                                   u" | Dauer:  | Schmerz: 5/10 |  (mit Markierung)"_s);
    EXPECT_EQ(world.save(), std::optional<bool>(true));
    const std::vector<PatientSignature> records = world.rows(u"anamnese"_s);
    ASSERT_EQ(records.size(), 1u);
    const Row& data = *records[0].proposedData;
    EXPECT_EQ(data["conditions"], Row({"Rheuma", "Diabetes", "Asthma"}));
    EXPECT_EQ(data["occupation"], "Lehrerin");
    EXPECT_EQ(data["activity_level"], "Wechselnd");
    const std::vector<PatientSignature> proposals = world.rows(u"complaint_proposal"_s);
    // All complaints travel in one proposal row, as entries of its "complaints" array.
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0].reviewStatus, std::optional<QString>(u"pending"_s));
    EXPECT_EQ((*proposals[0].proposedData).dump(),
              R"({"complaints":[{"description":"Rücken","duration":"1–4 Wochen","pain_level":6,)"
              R"("pain_character":["stechend","dumpf"],"strokes":{"v":1,"strokeWidth":18,"strokes":)"
              R"([[{"x":0.1,"y":0.2}],[{"x":0.3,"y":0.4}]]},"operated":true},)"
              R"({"description":"","duration":"","pain_level":5,"pain_character":[],"strokes":)"
              R"({"v":1,"strokeWidth":18,"strokes":[[{"x":0.5,"y":0.5}]]},"operated":false}]})");
    EXPECT_EQ(world.sync.run(world.local.getAll()).size(), 2u) << "both mirrored locally";
}

TEST(PatientAnamneseViewModel, PracticeFormsWriteTheirAnswersOrNothing)
{
    // One question of each type. Only "t" and "s" are required; "i" just shows text and takes no
    // answer.
    const QString fields =
        uR"([{"id":"t","label":"Allergien","type":"text","required":true},{"id":"i","label":"Hinweis","type":"info"},)"
        uR"({"id":"y","label":"Raucher","type":"yesno"},{"id":"m","label":"Wo","type":"multiselect","options":["A","B"]},)"
        uR"({"id":"s","label":"Seit","type":"select","options":["X"],"required":true}])"_s;

    // Required questions first; an answered "Nein" is an answer.
    AnamneseWorld world;
    world.offerForms({formOf(1, u"Bogen"_s, u"physiotherapie"_s, fields, false, false)});
    // Returns the ids of required questions without an answer, in form order, and leaves the same
    // list in the state for the page to mark.
    EXPECT_EQ(world.vm->validateCustomFields(), (QStringList{u"t"_s, u"s"_s}));
    EXPECT_EQ(world.vm->state().missingCustomFieldIds, (QStringList{u"t"_s, u"s"_s}));
    world.vm->formControllers().at(u"t"_s)->setText(u" Pollen "_s);
    world.vm->updateCustomValue(u"y"_s, Row(false));
    world.vm->updateCustomValue(u"s"_s, Row("X"));
    EXPECT_TRUE(world.vm->validateCustomFields().isEmpty());
    EXPECT_EQ(world.save(), std::optional<bool>(true));
    const std::vector<PatientSignature> records = world.rows(u"anamnese"_s);
    ASSERT_EQ(records.size(), 1u);
    // " Pollen " is stored trimmed and "Nein" is kept as false. The untouched multiselect is
    // written as an empty list, the info question is left out, and only questions with choices
    // carry "options".
    EXPECT_EQ(records[0].proposedData->dump(),
              R"({"form_name":"Bogen","complaints":"","custom_fields":[)"
              R"({"id":"t","label":"Allergien","type":"text","value":"Pollen"},)"
              R"({"id":"y","label":"Raucher","type":"yesno","value":false},)"
              R"({"id":"m","label":"Wo","type":"multiselect","value":[],"options":["A","B"]},)"
              R"({"id":"s","label":"Seit","type":"select","value":"X","options":["X"]}]})");
    EXPECT_TRUE(world.rows(u"complaint_proposal"_s).empty()) << "complaints are not asked";

    // Only info questions and no complaints: nothing to write, and done.
    AnamneseWorld info;
    info.offerForms({formOf(1, u"Info"_s, u"physiotherapie"_s, uR"([{"id":"i","label":"Hinweis","type":"info"}])"_s,
                           false, false)});
    // The controller exists although the form does not ask for complaints; what is typed into it
    // must reach neither the text nor a row.
    info.vm->descriptionControllers()[0]->setText(u"Knie"_s);
    EXPECT_EQ(info.vm->complaintsText(), QString()) << "complaints are not asked";
    EXPECT_EQ(info.save(), std::optional<bool>(true));
    EXPECT_TRUE(info.rows(u"anamnese"_s).empty());
    EXPECT_TRUE(info.rows(u"complaint_proposal"_s).empty());

    // Null, blank text and an empty list are no answers. False is one, and so is " x", because
    // text remains after trimming.
    const struct {
        Row value;
        bool counts;
    } values[] = {{Row(nullptr), false}, {Row("  "), false}, {Row::array(), false}, {Row(false), true},
                  {Row({"A"}), true},    {Row(" x"), true}};
    for (const auto& v : values) {
        // The complaints text is empty, so the single custom answer alone decides the result.
        const Row payload{{"complaints", ""}, {"custom_fields", {Row{{"id", "f"}, {"value", v.value}}}}};
        EXPECT_EQ(PatientAnamneseViewModel::hasAnythingToSave(payload, true), v.counts) << v.value.dump();
    }
}

TEST(PatientAnamneseViewModel, MarksThePrescriptionAndARetryRepeatsOnlyWhatFailed)
{
    // Marked with the UTC time; a prescription that is not there fails the save.
    AnamneseWorld world;
    // Starts without a prescription, because the prescription row needs the patient's id, which
    // exists only once the world is built. The second open() then passes the id of the new row.
    AnamneseWorld marked;
    const qint64 own = marked.sync.seed(u"prescription"_s, Row{{"office_id", marked.sync.officeA},
                                                               {"patient_id", *marked.patient.patient.id}})
                           .front()["id"]
                           .get<qint64>();
    marked.open(marked.forms, u"physiotherapie"_s, own);
    EXPECT_EQ(marked.save(), std::optional<bool>(true));
    const std::vector<Row> prescriptions = marked.sync.run(
        marked.sync.service.from(u"prescription"_s).select().eq(u"id"_s, Row(own)).list());
    ASSERT_EQ(prescriptions.size(), 1u);
    const QString at = QString::fromStdString(prescriptions[0]["anamnesis_completed_at"].get<std::string>());
    // Compares the moment, which a time with any offset could match; the next check makes sure
    // that the text itself is in UTC.
    EXPECT_TRUE(DateTime::parse(at).isAtSameMomentAs(DateTime::now(marked.sync.clock))) << at.toStdString();
    EXPECT_TRUE(at.endsWith(u'Z') || at.endsWith(u"+00:00"_s)) << at.toStdString();

    // No prescription has this id, so the update changes no row. The record is there all the same,
    // since a failed mark does not take it back.
    AnamneseWorld missing(std::nullopt, u"physiotherapie"_s, qint64(987654));
    EXPECT_EQ(missing.save(), std::optional<bool>(false)) << "no row changed";
    EXPECT_EQ(missing.rows(u"anamnese"_s).size(), 1u) << "the record itself is written";

    // The proposal insert fails once: the retry writes only the proposal.
    world.vm->descriptionControllers()[0]->setText(u"Schulter"_s);
    world.failNextProposal = true;
    EXPECT_EQ(world.save(), std::optional<bool>(false));
    EXPECT_TRUE(world.sync.log.contains(u"❌ Failed to save complaint proposal: "_s)) << world.sync.log.lines().join(u'\n').toStdString();
    // The answers are unchanged since the failed save, so the record already written still stands
    // and only the proposal is sent: one record, one proposal, two attempts.
    EXPECT_EQ(world.save(), std::optional<bool>(true));
    EXPECT_EQ(world.rows(u"anamnese"_s).size(), 1u);
    EXPECT_EQ(world.rows(u"complaint_proposal"_s).size(), 1u);
    EXPECT_EQ(world.proposalAttempts, 2);

    // A changed answer after a partial failure is a newer record.
    world.failNextProposal = true;
    world.vm->descriptionControllers()[0]->setText(u"Knie"_s);
    EXPECT_EQ(world.save(), std::optional<bool>(false));
    // Changing an answer between the failed save and the retry makes the record from the failed
    // save outdated, so the retry has to write a new one as well.
    world.vm->updatePainLevel(0, 7);
    EXPECT_EQ(world.save(), std::optional<bool>(true));
    // One record and one proposal stood before. The failed save added record 2 but no proposal;
    // the retry with level 7 added record 3 and proposal 2.
    EXPECT_EQ(world.rows(u"anamnese"_s).size(), 3u);
    EXPECT_EQ(world.rows(u"complaint_proposal"_s).size(), 2u);
}

TEST(PatientAnamneseViewModel, EntriesAreEditedByIndexAndTheLastOneStays)
{
    AnamneseWorld world;
    PatientAnamneseViewModel& vm = *world.vm;
    vm.deleteComplaint(0);
    EXPECT_EQ(vm.state().complaints.size(), 1u) << "the only entry stays";
    vm.addComplaint();
    vm.descriptionControllers()[1]->setText(u"Zweite"_s);
    vm.updatePainLevel(0, 2.5);
    // 9.49 rounds down to 9, while 2.5 above goes up to 3.
    vm.updatePainLevel(1, 9.49);
    EXPECT_EQ(vm.state().complaints[0].painLevel, 3) << "halves away from zero";
    EXPECT_EQ(vm.state().complaints[1].painLevel, 9);
    vm.togglePainCharacter(1, u"ziehend"_s);
    // The second toggle takes the entry out again instead of adding it twice.
    vm.togglePainCharacter(1, u"ziehend"_s);
    EXPECT_TRUE(vm.state().complaints[1].painCharacter.isEmpty());
    // Clearing the duration leaves an empty string, the same value as in an untouched entry.
    vm.updateComplaintDuration(1, std::nullopt);
    EXPECT_EQ(vm.state().complaints[1].complaintDuration, QString());
    vm.addBodyPoint(1, QPointF(0.2, 0.2));
    vm.clearBodyPoints(1);
    EXPECT_TRUE(vm.state().complaints[1].bodyPoints.isEmpty());
    // Entry 1 moves to index 0. Its text controller and its level have to move together, or the
    // text would show up beside another complaint's data.
    vm.deleteComplaint(0);
    ASSERT_EQ(vm.state().complaints.size(), 1u);
    EXPECT_EQ(vm.descriptionControllers()[0]->text(), u"Zweite"_s) << "the controller goes with its entry";
    EXPECT_EQ(vm.state().complaints[0].painLevel, 9);
}

TEST(PatientAnamneseScreen, NumbersThePageBlocksMissingAnswersAndStaysAfterAFailedSave)
{
    const QString fields = uR"([{"id":"a","label":"Allergien","type":"text","required":true},)"
                           uR"({"id":"b","label":"Raucher","type":"yesno","required":true}])"_s;
    struct Case {
        int offset, after;
        QString title, primary;
    };
    // The number is the offset plus one, and the total adds the pages after it: offset 1 with one
    // page after gives 2 of 1 + 1 + 1 = 3. With no page after, the button says "Fertig".
    for (const Case& c : {Case{1, 1, u"2/3  Anamnese"_s, u"Weiter"_s}, Case{2, 0, u"3/3  Anamnese"_s, u"Fertig"_s}}) {
        AnamneseWorld world;
        std::vector<std::optional<QVariant>> closed;
        PatientAnamneseScreen::Dependencies d;
        d.toasts = world.toasts;
        d.scheduler = &world.sync.scheduler;
        // Stands in for the navigation and keeps the results, so an empty list means that the page
        // is still open.
        d.navigation.close = [&](QWidget*, std::optional<QVariant> result, std::optional<PageRouteInfo>) {
            closed.push_back(std::move(result));
        };
        PatientAnamneseRouteArgs args;
        args.pageOffset = c.offset;
        args.pagesAfter = c.after;
        args.patientWithDetails = std::make_shared<const PatientWithDetails>(world.patient);
        PatientAnamneseScreen screen(world.vm, d, args);
        EXPECT_EQ(screen.title(), c.title);
        EXPECT_EQ(screen.primaryLabel(), c.primary);
        // The fixed questions, "Schwangerschaft" for a woman only.
        ASSERT_NE(screen.conditions(), nullptr);
        EXPECT_TRUE(screen.conditions()->offered().contains(PatientAnamneseViewModel::kPregnancy));
        // The last page is checked for its title, button and fixed questions only; the blocking
        // and saving below run once.
        if (c.after == 0)
            continue;

        // The form arrives while the screen is already built, so the screen has to swap the fixed
        // sections for the form's fields.
        world.offerForms({formOf(1, u"Bogen"_s, u"physiotherapie"_s, fields)});
        lumrik::test::drainEvents();
        ASSERT_NE(screen.form(), nullptr);
        EXPECT_EQ(screen.conditions(), nullptr);
        // Started without waiting, because the press scrolls to the missing answers on the test
        // scheduler. Waiting for it before time is advanced would never end.
        QCoro::Task<void> pressing = screen.onPrimary();
        world.sync.scheduler.advance(PatientAnamneseScreen::kScrollDuration);
        world.sync.run(std::move(pressing));
        // Both questions are required and still empty, which gives the 2 in the message.
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"blocked: Bitte die 2 markierten Pflichtfelder ausfüllen."_s});
        EXPECT_TRUE(closed.empty());

        world.vm->formControllers().at(u"a"_s)->setText(u"Pollen"_s);
        world.vm->updateCustomValue(u"b"_s, Row(false));
        world.failNextProposal = true;
        // Without a described complaint no proposal would be written, and the failure armed above
        // would never happen.
        world.vm->descriptionControllers()[0]->setText(u"Knie"_s);
        world.toasts->shown.clear();
        world.sync.run(screen.onPrimary());
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Speichern fehlgeschlagen. Bitte erneut versuchen."_s});
        EXPECT_TRUE(closed.empty()) << "the page stays with every entry";
        // Pressing the same button again is the retry. The failure was used up by the first
        // attempt, so this one saves and closes the page with true.
        world.sync.run(screen.onPrimary());
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0], std::optional<QVariant>(QVariant(true)));
    }
    // The section is built directly, without a world, because the seeded patient is female. Its
    // last argument decides whether pregnancy is offered.
    PatientWithDetails man;
    man.patient.gender = u"male"_s;
    EXPECT_FALSE(PreviousConditionsSection({}, {}, {}, {}, man.patient.gender == u"female"_s)
                     .offered()
                     .contains(PatientAnamneseViewModel::kPregnancy));
}
