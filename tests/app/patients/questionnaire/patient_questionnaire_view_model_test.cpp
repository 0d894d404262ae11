// The personal-data page's view model against the embedded backend: the proposal row (none for an
// unchanged form), the referral, the insurer suggestions, the first-name rules, the one-locality fill and
// the guard against a second save.

#include <gtest/gtest.h>

#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "app/data/services/universal/universal_entity_service_impl.h"
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_view_model.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct QuestionnaireWorld {
    sync_test::SyncWorld sync;
    PatientSignatureDao& local = sync.locator.get<PatientSignatureDao>();
    // Plays the part of the locality search results. It starts with an empty list, and a test
    // delivers results by adding to it.
    BehaviorSubject<std::vector<Locality>> localities{std::vector<Locality>{}};
    // Keeps the texts the view model asks to look up. No lookup follows from them, so results
    // arrive only when the test adds some.
    std::vector<QString> postalQueries;
    PatientWithDetails patient;
    std::unique_ptr<PatientQuestionnaireViewModel> vm;

    // With nullopt the insurance_type key is left out of the seeded row altogether, which gives a
    // patient without an insurance type.
    explicit QuestionnaireWorld(std::optional<QString> insurance = u"law"_s)
    {
        Row row{{"office_id", sync.officeA}, {"first_name", "Erika"}, {"last_name", "Muster"}, {"email", "erika@example.org"},
                {"zip", "04109"}, {"city", "Leipzig"}, {"title", "frau"}, {"gender", "female"}};
        if (insurance)
            row["insurance_type"] = insurance->toStdString();
        patient.patient = Patient::fromJson(sync.seed(u"patient"_s, row).front());
        open(patient);
    }

    // Builds the view model with its write callbacks bound to this world. A further call would
    // replace the earlier view model.
    void open(const PatientWithDetails& details)
    {
        QuestionnaireAddressLookup address;
        address.localities = localities;
        address.queryPostalCode = [this](const QString& text) { postalQueries.push_back(text); };
        PatientQuestionnaireViewModel::Dependencies d{
            .toasts = std::make_shared<FakeToastService>(),
            .officeId = [office = sync.officeA]() -> QCoro::Task<qint64> { co_return office; },
            .writeProposal = [this](PatientSignature row) -> QCoro::Task<void> {
                // Read before the row is moved into the vector on the next line.
                const DateTime at = row.signedAt;
                std::vector<PatientSignature> rows{std::move(row)};
                QCoro::Task<std::vector<PatientSignature>> writing =
                    writePatientSignatures(sync.entities, local, std::move(rows), SignatureRowKind::proposal, at);
                co_await writing;
            },
            .addReferral = [this](PatientReferral row) -> QCoro::Task<void> {
                QCoro::Task<std::optional<PatientReferral>> adding = sync.entities.add<PatientReferral>(std::move(row));
                // An add that yields no row is turned into an exception, so it can't pass for a
                // stored referral.
                if (!co_await adding)
                    throw StateError(u"not stored"_s);
            },
            .address = address,
            .clock = &sync.clock,
            .scheduler = &sync.scheduler,
        };
        vm = std::make_unique<PatientQuestionnaireViewModel>(std::move(d), details);
    }

    // Reads the table from the backend itself, so the result doesn't depend on what was mirrored
    // locally.
    std::vector<Row> backendRows(const QString& table) { return sync.run(sync.service.from(table).select().list()); }
    // The result has three states: true for saved or nothing to save, false for a failed write,
    // and nullopt when another save was already running.
    std::optional<bool> save() { return sync.run(vm->saveProposal(*patient.patient.id)); }
};

// Returns the keys in the order the row iterates them, so comparing the result checks the order as
// well as the set.
std::vector<std::string> keysOf(const Row& map)
{
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace

TEST(PatientQuestionnaireViewModel, AnUnchangedFormWritesNothingAChangedOneOneProposal)
{
    QuestionnaireWorld world;
    EXPECT_EQ(world.save(), std::optional<bool>(true));
    EXPECT_TRUE(world.backendRows(u"patient_signature"_s).empty()) << "nothing changed, nothing proposed";

    // The blanks around the address are deliberate: the proposal below must hold the trimmed text.
    world.vm->field(PatientField::email).setText(u"  erika.neu@example.org "_s);
    EXPECT_EQ(world.save(), std::optional<bool>(true));
    const std::vector<Row> rows = world.backendRows(u"patient_signature"_s);
    ASSERT_EQ(rows.size(), 1u);
    const PatientSignature proposal = PatientSignature::fromJson(rows.front());
    EXPECT_EQ(proposal.documentType, u"questionnaire"_s);
    EXPECT_EQ(proposal.documentVersion, u"1.0"_s);
    EXPECT_EQ(proposal.storagePath, QString());
    EXPECT_EQ(proposal.reviewStatus, std::optional<QString>(u"pending"_s));
    EXPECT_EQ(proposal.patientId, *world.patient.patient.id);
    EXPECT_EQ(proposal.signedAt, proposal.createdAt);
    ASSERT_TRUE(proposal.proposedData);
    // A proposal carries the full form, not just the changed email, and in exactly this order. A
    // field added to the proposal has to be added here at the same position.
    const std::vector<std::string> keys = {"title", "gender", "first_name", "last_name", "birth_date", "street",
                                           "house_number", "zip", "city", "phone_number", "email", "doctor",
                                           "availability", "insurance_type", "insurance_company", "insurance_number",
                                           "beihilfe", "insured_person"};
    EXPECT_EQ(keysOf(*proposal.proposedData), keys);
    const Row& data = *proposal.proposedData;
    EXPECT_EQ(data["email"], "erika.neu@example.org");
    EXPECT_EQ(data["first_name"], "Erika");
    EXPECT_EQ(data["city"], "Leipzig");
    EXPECT_EQ(data["title"], "frau");
    EXPECT_EQ(data["insurance_type"], "law");
    EXPECT_EQ(data["street"], "") << "empty inputs are sent as empty texts";
    // The birth date is the exception to the empty texts: without a value it is sent as null.
    EXPECT_TRUE(data["birth_date"].is_null());
    EXPECT_EQ(data["beihilfe"], false);
    EXPECT_EQ(world.sync.run(world.local.getAll()).size(), 1u) << "mirrored locally at once";
}

TEST(PatientQuestionnaireViewModel, ASecondSaveWhileOneRunsIsIgnoredAFailedOneReportsFalse)
{
    QuestionnaireWorld world;
    world.vm->field(PatientField::phone).setText(u"0341 123"_s);
    // The delay keeps the first save waiting for its answer, so that the second call really meets
    // a running one.
    world.sync.controls.setAnswerDelay(200ms);
    // Started but not yet awaited. The task runs up to its first suspension right away, which is
    // why isSaving() is already true on the next line.
    QCoro::Task<std::optional<bool>> first = world.vm->saveProposal(*world.patient.patient.id);
    EXPECT_TRUE(world.vm->isSaving());
    EXPECT_EQ(world.save(), std::nullopt) << "a second press while saving";
    EXPECT_EQ(world.sync.run(std::move(first)), std::optional<bool>(true));
    world.sync.controls.setAnswerDelay(0ms);
    // Two calls, one row: the ignored call wrote nothing, neither at once nor later.
    EXPECT_EQ(world.backendRows(u"patient_signature"_s).size(), 1u);

    world.vm->field(PatientField::phone).setText(u"0341 456"_s);
    // Emptied so that the log line looked for below can only come from the failing save.
    world.sync.log.clear();
    world.sync.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"patient_signature"_s});
    // The backend error doesn't escape saveProposal; it is logged and reported as false.
    EXPECT_EQ(world.save(), std::optional<bool>(false));
    // The flag has to be released on failure too, otherwise the retry below would be ignored and
    // return nullopt.
    EXPECT_FALSE(world.vm->isSaving());
    EXPECT_TRUE(world.sync.log.lines().join(u'\n').contains(u"❌ Failed to save questionnaire proposal: offline"_s));
    // The one row is the mirror of the first successful save; the failed one added none.
    EXPECT_EQ(world.sync.run(world.local.getAll()).size(), 1u) << "the local table is not touched";
    EXPECT_EQ(world.save(), std::optional<bool>(true)) << "a retry writes";
    // The first save and the retry make two rows, as each successful save inserts a new proposal
    // and doesn't replace the pending one.
    EXPECT_EQ(world.backendRows(u"patient_signature"_s).size(), 2u);
}

// The name decides whether a referral is stored at all, and only a stored one is checked for its
// contents and for the cleared input.
TEST(PatientQuestionnaireViewModel, AReferralNeedsAName)
{
    struct Case {
        const char* name;
        QString referralName;
        QString phone;
        std::size_t rows;
    };
    // The name in the first case is two blanks, which must count as no name, so the phone number
    // alone stores nothing.
    const Case cases[] = {
        {"only a phone number", u"  "_s, u"0341 99"_s, 0},
        {"name and phone", u"Muster, Max"_s, u"0341 99"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuestionnaireWorld world;
        using F = PatientQuestionnaireViewModel::ReferralField;
        world.vm->referralController(F::name)->setText(c.referralName);
        world.vm->referralController(F::phone)->setText(c.phone);
        world.sync.run(world.vm->saveReferral(*world.patient.patient.id));
        const std::vector<Row> rows = world.backendRows(u"patient_referral"_s);
        // Has to stop the test on a mismatch, since front() below needs a row.
        ASSERT_EQ(rows.size(), c.rows);
        if (c.rows) {
            const PatientReferral referral = PatientReferral::fromJson(rows.front());
            EXPECT_EQ(referral.name, u"Muster, Max"_s);
            EXPECT_EQ(referral.phone, std::optional<QString>(u"0341 99"_s));
            // An email left empty is stored as absent, unlike the proposal, where empty inputs go
            // out as empty texts.
            EXPECT_EQ(referral.email, std::nullopt);
            EXPECT_EQ(world.vm->referralController(F::name)->text(), QString()) << "the fields are cleared";
        }
    }
}

// The expected counts and names come from the insurer lists the view model searches, so a change
// to those lists means adjusting this table.
TEST(PatientQuestionnaireViewModel, InsurerSuggestionsFollowTheTypeAndTheQuery)
{
    struct Case {
        const char* name;
        std::optional<InsuranceType> type;
        QString query;
        qsizetype count;
        QString first;
    };
    // Without a type both lists are searched, and an empty query matches all 96 entries. The match
    // ignores case and may lie inside the name: "bkk" finds the private insurer through "(BBKK)".
    const Case cases[] = {
        {"statutory, aok", InsuranceType::law, u"aok"_s, 11, u"AOK Baden-Württemberg"_s},
        {"no type, empty", std::nullopt, u""_s, 96, u"AOK Baden-Württemberg"_s},
        {"private, bkk", InsuranceType::private_, u"bkk"_s, 1, u"Bayerische Beamtenkrankenkasse (BBKK)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The patient is seeded without an insurance type, so the type in force is the one the
        // case sets.
        QuestionnaireWorld world(std::nullopt);
        world.vm->updateInsuranceType(c.type);
        // A detour over another text, so that the empty query is a real change too; the insurer
        // field is empty to begin with.
        world.vm->field(PatientField::insuranceCompany).setText(u"x"_s);
        world.vm->field(PatientField::insuranceCompany).setText(c.query);
        const QStringList suggestions = world.vm->state().insuranceSuggestions;
        // Stops before first() would be called on an empty list.
        ASSERT_EQ(suggestions.size(), c.count);
        EXPECT_EQ(suggestions.first(), c.first);
        // Only the case without a type expects 96, so the count picks out the one list that spans
        // both kinds.
        if (c.count == 96) {
            EXPECT_EQ(suggestions.last(), u"WÜRZBURGER Versicherungs-AG"_s) << "statutory first, then private";
        }
    }
}

TEST(PatientQuestionnaireViewModel, AKnownFirstNameSetsTitleAndGenderWhenFocusLeaves)
{
    struct Case {
        const char* name;
        std::optional<TitleType> title;
        std::optional<GenderType> gender;
        std::optional<TitleType> wantTitle;
        std::optional<GenderType> wantGender;
    };
    // Anna suggests frau and female. With diverse already chosen only the title is filled in,
    // while a chosen title stops both, so the gender stays empty in the last case.
    const Case cases[] = {
        {"nothing chosen", std::nullopt, std::nullopt, TitleType::frau, GenderType::female},
        {"gender chosen", std::nullopt, GenderType::diverse, TitleType::frau, GenderType::diverse},
        {"title chosen", TitleType::dr, std::nullopt, TitleType::dr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuestionnaireWorld world;
        // The seeded patient already has frau and female, so both are overwritten with the case's
        // values, nullopt included.
        world.vm->updateTitle(c.title);
        world.vm->updateGender(c.gender);
        world.vm->field(PatientField::firstName).setText(u"Anna"_s);
        // Neither typing the name nor gaining the focus may set anything; the lookup waits for the
        // focus to leave.
        world.vm->onFirstNameFocusChanged(true);
        EXPECT_EQ(world.vm->state().title, c.title) << "nothing while the field has the focus";
        world.vm->onFirstNameFocusChanged(false);
        EXPECT_EQ(world.vm->state().title, c.wantTitle);
        EXPECT_EQ(world.vm->state().gender, c.wantGender);
    }
}

TEST(PatientQuestionnaireViewModel, OneLocalityForAnEmptyCityFillsTheAddressAndMovesOnToTheStreet)
{
    QuestionnaireWorld world;
    std::vector<PatientField> focus;
    QObject::connect(world.vm.get(), &PatientQuestionnaireViewModel::focusRequested,
                     [&](PatientField field) { focus.push_back(field); });
    // The seeded city is Leipzig and has to go before the zip is typed, because the automatic fill
    // applies only to an empty city.
    world.vm->field(PatientField::city).setText(QString());
    world.vm->field(PatientField::zip).setText(u"01067"_s);
    // Looks at the latest query only, as earlier edits may have asked for something too.
    EXPECT_EQ(world.postalQueries.back(), u"01067"_s);
    world.localities.add({Locality{.postalCode = u"01067"_s, .name = u"Dresden"_s}});
    // Pending events are drained first and the work on the test scheduler is flushed after that,
    // so the fields are read once everything has settled.
    lumrik::test::drainEvents();
    world.sync.scheduler.flush();
    EXPECT_EQ(world.vm->field(PatientField::zip).text(), u"01067"_s);
    EXPECT_EQ(world.vm->field(PatientField::city).text(), u"Dresden"_s);
    EXPECT_TRUE(world.vm->state().isLocalitySelected);
    // Compares the whole list: exactly one request, and it goes to the street, the next input left
    // to fill after zip and city.
    EXPECT_EQ(focus, std::vector<PatientField>{PatientField::street});

    // With a city already typed, the results are only offered.
    world.localities.add({Locality{.postalCode = u"01069"_s, .name = u"Dresden-Süd"_s}});
    lumrik::test::drainEvents();
    // Again a single result, Dresden-Süd, but the city is no longer empty and must not be
    // overwritten.
    EXPECT_EQ(world.vm->field(PatientField::city).text(), u"Dresden"_s);
    EXPECT_EQ(world.vm->state().localitySuggestions.size(), 1u);
}
