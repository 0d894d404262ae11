// The questionnaire's start page: which steps it lists and starts (the fee agreement decided from the same
// rows as the documents page), the PIN offer once per device, the salutation question, and what happens
// when the steps end.

#include <gtest/gtest.h>

#include "app/data/services/patients/salutation_service.h"
#include "app/ui/office/screens/patients/questionnaire/patient_form_overview_screen.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/reactive/subjects.h"
#include "tests/app/patients/questionnaire/questionnaire_lock.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Used for the prescription row and for the id passed to the page, so that the page finds the row.
constexpr qint64 kPrescriptionId = 7;

// Builds a signature row of patient 345, signed on the given day of March 2026. The day decides
// which of several rows of one type is the newest; created and signed time are equal, so sorting
// by either gives the same order. The underscore is needed because signed is a C++ keyword.
PatientSignature signed_(const QString& type, const QString& version, int day, bool deleted = false)
{
    PatientSignature row;
    row.officeId = 1;
    row.patientId = 345;
    row.documentType = type;
    row.documentVersion = version;
    row.signedAt = DateTime::utc(2026, 3, day, 10, 0);
    row.createdAt = row.signedAt;
    row.deleted = deleted;
    return row;
}

QString current(const QString& kind)
{
    // Computed with no practice texts and no office, just what OverviewWorld's subjects hold at
    // first. If a test gave the world a text of its own, rows built with this version would count
    // as outdated.
    return practiceDocumentVersionFor(kind, {}, std::nullopt);
}

PrescriptionWithDetails prescription(bool imported)
{
    PrescriptionWithDetails p;
    p.prescription.id = kPrescriptionId;
    // Private even when the patient is statutory. That way the statutory case with a prescription
    // shows that the patient's insurance decides on the fee agreement, not this field.
    p.prescription.insuredType = u"private"_s;
    p.prescription.imported = imported;
    // One treatment is enough to make a fee agreement necessary; the page test for documents shows
    // that without any there is none.
    Treatment treatment;
    treatment.id = 3;
    treatment.name = u"Krankengymnastik"_s;
    treatment.priceCents = 3500;
    p.treatments.push_back(treatment);
    return p;
}

// What the page asked of its navigation: the routes it pushed, how often it closed, and the route
// it gave along with the latest close.
struct Recorded {
    std::vector<PageRouteInfo> pushed;
    int closes = 0;
    std::optional<PageRouteInfo> next;
};

// The start page on subjects, with a recording navigation whose steps answer `stepResult`.
struct OverviewWorld {
    // A behaviour subject hands its current value to a new subscriber at once, so the page has
    // data from the beginning. Rows added before open() are therefore known when the tiles are
    // read.
    BehaviorSubject<std::vector<OfficeDocument>> documents{std::vector<OfficeDocument>{}};
    BehaviorSubject<std::vector<PatientSignature>> signatures{std::vector<PatientSignature>{}};
    BehaviorSubject<std::vector<Treatment>> treatments{std::vector<Treatment>{}};
    BehaviorSubject<std::optional<Office>> office{std::nullopt};
    BehaviorSubject<std::vector<PrescriptionWithDetails>> prescriptions{std::vector<PrescriptionWithDetails>{}};
    std::shared_ptr<QuestionnaireLock> lock = std::make_shared<QuestionnaireLock>();
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<QuestionnaireGate> gate;
    std::shared_ptr<SalutationService> salutation = std::make_shared<SalutationService>(nullptr);
    Recorded recorded;
    // The answer of every pushed step. True stands for a flow carried through to the end; false or
    // no value stands for one that was cancelled.
    std::optional<QVariant> stepResult = QVariant(true);
    int pinOffers = 0;
    // Taken at the moment of the offer, since reading the flag after the flow could not tell
    // whether it was stored before or after the dialog.
    bool flagStoredWhenOffered = false;
    bool acceptPinOffer = false;
    int salutationQuestions = 0;
    std::optional<Salutation> salutationChoice;
    std::vector<Row> patientWrites;
    // Declared after the subjects and the services, so it is destroyed before them.
    KitWindow window{1000, 800};
    // Plain pointer, null until open() has run. A test that deletes the page itself must not use
    // it afterwards.
    PatientFormOverviewScreen* screen = nullptr;

    OverviewWorld()
    {
        lock->setSignedInUser(true);
        // With a PIN in place the page makes no offer, so tests about other things are not
        // disturbed by it. The PIN test overrides this.
        lock->setHasQuestionnairePin(true);
        gate = std::make_shared<QuestionnaireGate>(QuestionnaireGate::Dependencies{
            .appLock = lock,
            .preferences = prefs,
            .toasts = toasts,
            .promptNewPin = [](QWidget*, QString, QString, int) -> QCoro::Task<std::optional<QString>> {
                // Stands in for the dialog in which a new PIN is typed, so accepting the offer
                // leads to a stored PIN without any input.
                co_return u"2580"_s;
            }});
    }

    // The salutation is preset to informal, so the page has no reason to ask. Passing std::nullopt
    // makes a patient who has not chosen yet.
    static Patient patient(const QString& insurance, std::optional<QString> salutationChoice = u"informal"_s)
    {
        Patient p;
        p.id = 345;
        p.officeId = 1;
        p.firstName = u"Erika"_s;
        p.lastName = u"Muster"_s;
        p.insuranceType = insurance;
        p.salutation = salutationChoice;
        return p;
    }

    // Creates the page from the state the world has now; the gate and the prescription must be set
    // up before. The callbacks keep a pointer to this world, so it has to stay in place for as
    // long as the page lives.
    PatientFormOverviewScreen* open(const Patient& p, std::optional<qint64> prescriptionId = std::nullopt,
                                    bool needsAnamnese = true)
    {
        PatientFormOverviewScreen::Dependencies d{
            .gate = gate,
            .salutation = salutation,
            .officeDocuments = documents,
            .signatures = [this](qint64) { return Stream<std::vector<PatientSignature>>(signatures); },
            .treatments = treatments,
            .office = office,
            .prescriptions = prescriptions,
            .updatePatient = [this](qint64, Row fields) -> QCoro::Task<bool> {
                // Records the fields and reports success, so a test can check that just the
                // salutation is written.
                patientWrites.push_back(fields);
                co_return true;
            },
        };
        d.navigation.push = [this](QWidget*, PageRouteInfo route) -> QCoro::Task<std::optional<QVariant>> {
            // Notes the route and lets the step end at once with stepResult. One start() thus runs
            // the whole flow, including what follows after the steps.
            recorded.pushed.push_back(route);
            co_return stepResult;
        };
        d.navigation.close = [this](QWidget*, std::optional<QVariant>, std::optional<PageRouteInfo> next) {
            ++recorded.closes;
            recorded.next = next;
        };
        d.prompts.offerPin = [this](QWidget*) -> QCoro::Task<bool> {
            ++pinOffers;
            flagStoredWhenOffered = gate->questionnairePinAskedOnce();
            co_return acceptPinOffer;
        };
        d.prompts.askSalutation = [this](QWidget*) -> QCoro::Task<std::optional<Salutation>> {
            ++salutationQuestions;
            co_return salutationChoice;
        };
        // Agrees without a dialog, so showCancelDialog() goes straight on to cancelling.
        d.prompts.confirmCancel = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
        screen = window.add(new PatientFormOverviewScreen(
            std::move(d), {.patientWithDetails = std::make_shared<const PatientWithDetails>(PatientWithDetails{p}),
                           .prescriptionId = prescriptionId,
                           .needsAnamnese = needsAnamnese}));
        window.show();
        return screen;
    }

    void start()
    {
        // Waits until the page's coroutine has ended, then lets remaining events run, so the
        // checks after it see the final state. open() must have been called first.
        QCoro::waitFor(screen->start());
        KitWindow::settle();
    }
};

QStringList tileTitles(const PatientFormOverviewScreen* screen)
{
    QStringList titles;
    for (const StepTile* tile : screen->tiles())
        titles << tile->title();
    return titles;
}

} // namespace

// Each case sets up signatures and a prescription, then checks the tiles, the count in the title,
// and the route of the first step with its page counters.
TEST(PatientFormOverview, ListsTheNeededStepsAndStartsTheFirst)
{
    struct Case {
        const char* name;
        QString insurance;
        std::vector<PatientSignature> rows;
        std::optional<PrescriptionWithDetails> prescription;
        QStringList tiles;
        QString firstStep;
        // The steps that follow the first one: three tiles give 2, two tiles give 1.
        int pagesAfter;
    };
    // Both are signed on day 2, the same day the cases below use for their current rows, so the
    // outdated row of day 5 is clearly the newest. The newest row counts there, even though an
    // older one has the right version.
    const std::vector<PatientSignature> bothCurrent = {signed_(u"datenschutz"_s, current(u"datenschutz"_s), 2),
                                                       signed_(u"einwilligung"_s, current(u"einwilligung"_s), 2)};
    const QStringList withDocuments = {u"Dokumente unterschreiben"_s, u"Persönliche Daten"_s, u"Anamnese"_s};
    const QStringList withoutDocuments = {u"Persönliche Daten"_s, u"Anamnese"_s};
    const QString documents = PatientDocumentsRoute::kName;
    const QString masterData = PatientQuestionnaireRoute::kName;
    const Case cases[] = {
        {"statutory, both documents current", u"law"_s, bothCurrent, std::nullopt, withoutDocuments, masterData, 1},
        {"no rows yet", u"law"_s, {}, std::nullopt, withDocuments, documents, 2},
        {"only the current row is deleted",
         u"law"_s,
         {signed_(u"datenschutz"_s, current(u"datenschutz"_s), 2, true),
          signed_(u"einwilligung"_s, current(u"einwilligung"_s), 2)},
         std::nullopt,
         withDocuments,
         documents,
         2},
        {"newest row of an older version",
         u"law"_s,
         {signed_(u"datenschutz"_s, current(u"datenschutz"_s), 2), signed_(u"datenschutz"_s, u"ds-00000000"_s, 5),
          signed_(u"einwilligung"_s, current(u"einwilligung"_s), 2)},
         std::nullopt,
         withDocuments,
         documents,
         2},
        {"private, prescription with treatments, no fee agreement", u"private"_s, bothCurrent, prescription(false),
         withDocuments, documents, 2},
        {"statutory never signs the fee agreement", u"law"_s, bothCurrent, prescription(false), withoutDocuments,
         masterData, 1},
        {"private, imported prescription: nothing to sign", u"private"_s, bothCurrent, prescription(true),
         withoutDocuments, masterData, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewWorld world;
        world.signatures.add(c.rows);
        if (c.prescription)
            world.prescriptions.add({*c.prescription});
        // The id is passed just when the case has a prescription; otherwise the page is opened as
        // for a patient without one.
        PatientFormOverviewScreen* screen =
            world.open(OverviewWorld::patient(c.insurance), c.prescription ? std::optional<qint64>(kPrescriptionId) : std::nullopt);
        EXPECT_EQ(tileTitles(screen), c.tiles);
        // The start page itself is number 1 and is added to the tiles, so three tiles give 1/4 and
        // two give 1/3.
        EXPECT_EQ(screen->title(), u"1/"_s + QString::number(c.tiles.size() + 1) + u"  Erika Muster"_s)
            << "this page and each step count once";
        EXPECT_TRUE(world.lock->state().questionnaireActive) << "the page holds questionnaire mode";

        world.start();
        // The start page pushes the first step and no other. The steps behind it are started by
        // the step before them, which is why the counters travel with the route.
        ASSERT_EQ(world.recorded.pushed.size(), 1u);
        const PageRouteInfo& step = world.recorded.pushed.front();
        EXPECT_EQ(step.name, c.firstStep);
        if (c.firstStep == masterData) {
            const auto* args = step.argsAs<PatientQuestionnaireRouteArgs>();
            ASSERT_NE(args, nullptr);
            // One page, the start page, lies before the first step.
            EXPECT_EQ(args->pageOffset, 1);
            EXPECT_EQ(args->pagesAfter, c.pagesAfter);
            // Worked out from the arguments: 1 + 1 gives page 2, and one page after it gives 3 in
            // all. The numbering so continues the 1/3 of the start page.
            EXPECT_EQ(questionnaireTitle(args->pageOffset + 1, args->pageOffset + 1 + args->pagesAfter,
                                         args->patientWithDetails->patient),
                      u"2/3  Erika Muster"_s);
        } else {
            const auto* args = step.argsAs<PatientDocumentsRouteArgs>();
            ASSERT_NE(args, nullptr);
            EXPECT_EQ(args->patientId, std::optional<qint64>(345));
            EXPECT_EQ(args->pageOffset, 1);
            EXPECT_EQ(args->pagesAfter, c.pagesAfter);
        }
        // Deleted by hand while the world is still alive, because the end of questionnaire mode
        // could not be observed after both were gone.
        delete screen;
        EXPECT_FALSE(world.lock->state().questionnaireActive) << "the mode ends with the page";
    }
}

TEST(PatientFormOverview, WithoutAnamnesisTheDocumentsPageIsFollowedOnlyByTheMasterData)
{
    OverviewWorld world;
    // The last argument leaves out the anamnesis; everything else is as for a statutory patient
    // without signatures.
    world.open(OverviewWorld::patient(u"law"_s), std::nullopt, false);
    EXPECT_EQ(tileTitles(world.screen), (QStringList{u"Dokumente unterschreiben"_s, u"Persönliche Daten"_s}));
    world.start();
    ASSERT_EQ(world.recorded.pushed.size(), 1u);
    const auto* args = world.recorded.pushed.front().argsAs<PatientDocumentsRouteArgs>();
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->pagesAfter, 1) << "the master data page follows and shows \"Fertig\"";
}

TEST(PatientFormOverview, OffersTheQuestionnairePinOncePerDevice)
{
    struct Case {
        const char* name;
        bool hasPin;
        bool accept;
        int offers;
        bool pinStored;
    };
    const Case cases[] = {
        {"later", false, false, 1, false},
        {"set up", false, true, 1, true},
        {"a PIN exists", true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewWorld world;
        // Replaces the PIN state set by the constructor and must come before open().
        world.lock->setHasQuestionnairePin(c.hasPin);
        world.acceptPinOffer = c.accept;
        world.stepResult = QVariant(true);
        world.open(OverviewWorld::patient(u"law"_s));
        world.start();
        EXPECT_EQ(world.pinOffers, c.offers);
        if (c.offers) {
            EXPECT_TRUE(world.flagStoredWhenOffered) << "stored before the dialog opens";
        }
        // Declining leaves the device without a PIN, accepting stores one through the gate's
        // prompt, and an existing one stays.
        EXPECT_EQ(world.lock->state().hasQuestionnairePin(), c.pinStored);
        EXPECT_EQ(world.recorded.pushed.size(), 1u) << "the flow goes on whatever the answer";
        // Without an offer nothing was asked, so there is no second visit to check.
        if (!c.offers)
            continue;

        // A later visit on the same device: a new world that shares nothing with the first but the
        // preferences, where the answer is remembered.
        OverviewWorld again;
        again.prefs = world.prefs;
        // The constructor's gate still holds the preferences it was built with, so exchanging
        // prefs alone would have no effect. The new gate has to be in place before open() passes
        // it on.
        again.gate = std::make_shared<QuestionnaireGate>(QuestionnaireGate::Dependencies{.preferences = world.prefs});
        again.open(OverviewWorld::patient(u"law"_s));
        again.start();
        EXPECT_EQ(again.pinOffers, 0) << "never again on this device";
    }
}

TEST(PatientFormOverview, AsksTheSalutationWhenThePracticeLeavesItToThePatient)
{
    struct Case {
        const char* name;
        std::optional<Salutation> choice;
        std::vector<Row> writes;
        // Serves for the pushed steps and for the closes: a flow that runs pushes one step and
        // closes once, a cancelled question does neither.
        std::size_t steps;
    };
    const Case cases[] = {
        {"Abbrechen", std::nullopt, {}, 0},
        {"Sie", Salutation::formal, {Row{{"salutation", "formal"}}}, 1},
        {"du", Salutation::informal, {Row{{"salutation", "informal"}}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewWorld world;
        // The practice leaves the choice to the patient, and the patient below has none stored.
        // Both are needed for the question to appear.
        world.salutation->setFromString(u"ask"_s);
        world.salutationChoice = c.choice;
        world.open(OverviewWorld::patient(u"law"_s, std::nullopt));
        world.start();
        EXPECT_EQ(world.salutationQuestions, 1);
        // A choice leads to a single write that contains no field but the salutation; cancelling
        // writes nothing.
        EXPECT_EQ(world.patientWrites, c.writes);
        EXPECT_EQ(world.recorded.pushed.size(), c.steps);
        EXPECT_EQ(world.recorded.closes, int(c.steps)) << "nothing started keeps the page open";
    }

    // The counterpart: the practice still asks, but this patient has already chosen, so the flow
    // starts without the question and without a write.
    OverviewWorld chosen;
    chosen.salutation->setFromString(u"ask"_s);
    chosen.open(OverviewWorld::patient(u"law"_s, u"formal"_s));
    chosen.start();
    EXPECT_EQ(chosen.salutationQuestions, 0) << "a patient who chose is not asked";
    EXPECT_TRUE(chosen.patientWrites.empty());
}

TEST(PatientFormOverview, ACancelledFlowLocksAtOnceAFinishedOneShowsTheEndPage)
{
    struct Case {
        const char* name;
        std::optional<QVariant> result;
        // A cancelled flow locks the device right away. A finished one does not lock here, but
        // passes the end page along when it closes.
        int locks;
        bool endPage;
    };
    // Leaving a step without a result and answering false are both treated as cancelling; true
    // alone leads to the end page.
    const Case cases[] = {
        {"no result", std::nullopt, 1, false},
        {"false", QVariant(false), 1, false},
        {"true", QVariant(true), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewWorld world;
        // The practice says formal and the patient informal. They must differ, or the check at the
        // end could not show that the practice's form came back after the patient's.
        world.salutation->setFromString(u"formal"_s);
        world.stepResult = c.result;
        world.open(OverviewWorld::patient(u"law"_s, u"informal"_s));
        world.start();
        EXPECT_EQ(world.lock->lockCalls, c.locks);
        EXPECT_EQ(world.recorded.closes, 1) << "the start page closes in every case";
        EXPECT_EQ(world.recorded.next.has_value(), c.endPage);
        if (c.endPage) {
            EXPECT_EQ(world.recorded.next->name, QString(PatientQuestionnaireCompleteRoute::kName));
        }
        EXPECT_EQ(world.salutation->current(), Salutation::formal) << "back to the practice's form";
    }
}

TEST(PatientFormOverview, CancelLocksAndCloses)
{
    OverviewWorld world;
    world.open(OverviewWorld::patient(u"law"_s));
    // Called without start(), so this is a cancel on the start page itself, before any step was
    // opened. The confirmation is answered with yes by the prompt set in open().
    QCoro::waitFor(world.screen->showCancelDialog());
    EXPECT_EQ(world.lock->lockCalls, 1);
    EXPECT_EQ(world.recorded.closes, 1);
    // Cancelling must lead out of the questionnaire and not into one of its steps.
    EXPECT_TRUE(world.recorded.pushed.empty());
}
