// The statutory co-payment on the prescription record against the embedded backend: the expected amount
// from the chosen treatments, tariffs and the patient's age, collecting with numbered receipts, the payment
// request, the documented attempts and the failed-collection form, and what the user is told when a
// document does not come out.
#include <gtest/gtest.h>

#include "app/data/database/daos/health_insurer_dao.h"
#include "app/data/entities/gkv_tariff.h"
#include "app/data/entities/health_insurer.h"
#include "tests/app/patients/detail/prescription_detail_world.h"
#include "tests/app/patients/detail/prescription_document_fakes.h"

using namespace Qt::StringLiterals;
using namespace prescription_test;

namespace {

// Selects plain table updates on the prescription row, so failNext can refuse that one write while
// other requests go through. prescriptionUpdates() tests the same three values by hand; change
// both together.
const RequestMatch kCoPaymentUpdates{.kind = RequestKind::Table, .target = u"prescription"_s, .operation = u"update"_s};

// Adds a recording document service to the detail world. Settings on the world, such as withPdfs
// or changes to the patient, have to be made before openRecord(), which builds the model from
// them.
struct CoPaymentWorld : DetailWorld {
    // Shared with the model, so a test can read the recorded calls and switch the answer between
    // two calls on an already open record.
    std::shared_ptr<FakeCoPaymentPdfs> pdfs = std::make_shared<FakeCoPaymentPdfs>();
    bool withPdfs = true;

    // Opens the record on a settled model whose co-payment status is "liable". A test that needs
    // another status has to set it afterwards, because this call would overwrite it.
    std::unique_ptr<PrescriptionDetailViewModel> openRecord(PrescriptionWithDetails prescription)
    {
        PrescriptionDetailViewModel::Dependencies deps = dependencies();
        // With withPdfs off, the dependency stays as dependencies() delivers it, which is how the
        // "no service" cases are made.
        if (withPdfs)
            deps.coPaymentPdfs = pdfs;
        auto model = std::make_unique<PrescriptionDetailViewModel>(std::move(deps), miaWithDetails(),
                                                                   std::move(prescription));
        model->setDialogParent(&screen);
        // Lets the work started by opening finish before the status is set, so each test starts
        // from a model at rest.
        settleAll();
        model->setGkvCoPaymentStatus(u"liable"_s);
        return model;
    }

    // Chooses one priced treatment for `count` units.
    static void choose(PrescriptionDetailViewModel& model, Treatment treatment, qint64 priceCents, qint64 count,
                       const QString& position = QString())
    {
        // The treatment came in by value, so the price and position number change on this copy and
        // the world's shared treatments keep theirs.
        treatment.priceCents = priceCents;
        // An empty position means the treatment keeps its own number; the tariff test passes one
        // to steer the price lookup.
        if (!position.isEmpty())
            treatment.positionNumber = position;
        // The treatment is chosen first and its count set second, since the count is addressed by
        // treatment id. The id must therefore be present, as it is on the world's stored
        // treatments.
        model.updateTreatments({treatment});
        model.updateTreatmentCount(*treatment.id, count);
    }

    Prescription storedRow(qint64 id)
    {
        for (const Prescription& row : storedPrescriptions()) {
            if (row.id == id)
                return row;
        }
        // Throwing keeps a missing row from looking like a row without a collection, which would
        // let the EXPECT_FALSE checks on empty fields pass for the wrong reason.
        throw StateError(u"no such row"_s);
    }

    // Counts what the request log holds since it was last cleared. Tests that expect zero clear
    // the log right before the action, otherwise updates from their own setup could be counted.
    int prescriptionUpdates() const
    {
        int count = 0;
        for (const LoggedRequest& request : controls.requests()) {
            if (request.kind == RequestKind::Table && request.target == u"prescription"_s
                && request.operation == u"update"_s)
                ++count;
        }
        return count;
    }
};

} // namespace

// Works through the formula and its cap. Two units at 1000 cents cost 2000, so 200 plus 1000 gives
// 1200. One unit at 500 would give 50 plus 1000, which is more than the costs, so 500 remains; 5
// cents is capped in the same way.
TEST(PrescriptionCoPayment, ExpectedIsATenthPlusTenEurosNeverMoreThanTheCosts)
{
    struct Case {
        const char* name;
        qint64 price;
        qint64 count;
        // Empty means that no amount can be stated because there are no costs. That differs from
        // 0, which the exemption test expects for a patient who owes nothing.
        std::optional<qint64> expected;
    };
    const std::vector<Case> cases{
        {"20 euros", 1000, 2, 1200},
        {"5 euros", 500, 1, 500},
        {"5 cents", 5, 1, 5},
        {"no costs", 0, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoPaymentWorld world;
        auto model = world.openRecord(world.savedPrescription());
        CoPaymentWorld::choose(*model, world.fango, c.price, c.count);
        EXPECT_EQ(model->expectedCoPaymentCents(), c.expected);
        // The collection stays on offer in the "no costs" case too, where the expected amount is
        // empty rather than 0.
        EXPECT_TRUE(model->showCoPaymentCollection());
    }
}

// Gives the three price sources different values, so the resulting co-payment shows which one was
// used. For the insurer's tariff, 3000 cents lead to 300 plus 1000, which is 1300.
TEST(PrescriptionCoPayment, TheInsurersTariffComesBeforeTheGeneralOneAndTheTreatmentsPrice)
{
    struct Case {
        const char* name;
        bool insurerTariff;
        // A tariff marked as deleted is still stored, so the lookup has to skip it and fall back
        // to the general one.
        bool insurerTariffDeleted;
        bool generalTariff;
        qint64 expected;
    };
    // Insurer 3000 → 1300, general 2500 → 1250, the treatment's own 2000 → 1200.
    const std::vector<Case> cases{
        {"insurer and general", true, false, true, 1300},
        {"general only", false, false, true, 1250},
        {"deleted insurer tariff", true, true, true, 1250},
        {"no tariff", false, false, false, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoPaymentWorld world;
        HealthInsurer insurer;
        insurer.name = u"AOK Nordost"_s;
        insurer.officeId = world.officeA;
        insurer.ik = u"109519005"_s;
        // Imported master data, mirrored locally as the sync leaves it.
        Row insurerRow = insurer.toJson();
        // The row goes in without an id, and the row the backend returns is the one mirrored, so
        // the local copy matches what the backend stored.
        insurerRow.erase("id");
        const Row storedInsurer = world.run(world.service.from(u"health_insurer"_s).insert(insurerRow).single());
        world.run(world.locator.get<HealthInsurerDao>().insertOrUpdate(HealthInsurer::fromJson(storedInsurer)));
        const auto tariff = [&](std::optional<QString> ik, qint64 cents, bool deleted) {
            GkvTariff row;
            row.officeId = world.officeA;
            row.positionNumber = u"X0501"_s;
            // An empty insurer number makes this the general tariff; a filled one ties the price
            // to that insurer.
            row.insurerIk = std::move(ik);
            row.priceCents = cents;
            row.deleted = deleted;
            world.added(row);
        };
        if (c.insurerTariff)
            tariff(insurer.ik, 3000, c.insurerTariffDeleted);
        if (c.generalTariff)
            tariff(std::nullopt, 2500, false);
        PrescriptionWithDetails details = world.savedPrescription();
        // Written in lower case on purpose: the insurer stored as "AOK Nordost" must still be
        // found by name, because its number leads to the insurer's own tariff.
        details.prescription.insuranceCompany = u"aok nordost"_s;
        world.run(world.entities.update<Prescription>(details.prescription));
        auto model = world.openRecord(details);
        // The blanks around the position number must not prevent the match with the tariff's
        // X0501. The price of 2000 is the fallback when no tariff applies.
        CoPaymentWorld::choose(*model, world.fango, 2000, 1, u" X0501 "_s);
        EXPECT_EQ(model->expectedCoPaymentCents(), c.expected);
    }
}

// Age is judged on the issue date, 2 March 2026. A patient born on 3 March 2008 is still 17 that
// day and owes 0, while one born on 2 March 2008 is 18 and owes 1200. Without a birth date the
// patient is charged like an adult.
TEST(PrescriptionCoPayment, MinorsAndExemptPatientsPayNothing)
{
    struct Case {
        const char* name;
        std::optional<DateTime> birthDate;
        QString status;
        // The exemption can sit on the patient or on the prescription's status. The last two cases
        // set one at a time, so each has to be enough by itself.
        bool patientExempt;
        qint64 expected;
    };
    const DateTime issued = DateTime::local(2026, 3, 2);
    const std::vector<Case> cases{
        {"turns 18 the day after", DateTime::local(2008, 3, 3), u"liable"_s, false, 0},
        {"turns 18 on the issue date", DateTime::local(2008, 3, 2), u"liable"_s, false, 1200},
        {"no birth date", std::nullopt, u"liable"_s, false, 1200},
        {"status exempt", DateTime::local(1980, 1, 1), u"exempt"_s, false, 0},
        {"patient exempt", DateTime::local(1980, 1, 1), u"liable"_s, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoPaymentWorld world;
        // The patient is changed and stored before the record is opened, since openRecord() hands
        // the patient's details to the model when it is built.
        world.mia.birthDate = c.birthDate;
        world.mia.coPaymentExempt = c.patientExempt;
        world.run(world.entities.update<Patient>(world.mia));
        PrescriptionWithDetails details = world.savedPrescription();
        details.prescription.issueDate = issued;
        world.run(world.entities.update<Prescription>(details.prescription));
        auto model = world.openRecord(details);
        // Replaces the "liable" that openRecord() has just set.
        model->setGkvCoPaymentStatus(c.status);
        CoPaymentWorld::choose(*model, world.fango, 2000, 1);
        EXPECT_EQ(model->expectedCoPaymentCents(), c.expected);
        // An expected amount of 0 hides the collection, unlike the empty amount in the case
        // without costs.
        EXPECT_EQ(model->showCoPaymentCollection(), c.expected > 0);
    }
}

// Collects twice on one prescription. The receipt number is Z, the prescription id, a hyphen and a
// running number, and the second collection replaces the stored amount, so 1000 is expected and
// not 1200 plus 1000.
TEST(PrescriptionCoPayment, CollectingStoresTheAmountAndNumbersTheReceipts)
{
    CoPaymentWorld world;
    PrescriptionWithDetails details = world.savedPrescription();
    const qint64 id = *details.prescription.id;
    // An existing number without the running part must not be counted as a step in the series: the
    // next receipt still ends in -1.
    details.prescription.coPaymentReceiptNumber = u"Z57"_s;
    world.run(world.entities.update<Prescription>(details.prescription));
    auto model = world.openRecord(details);
    const QString first = u"Z"_s + QString::number(id) + u"-1"_s;
    const QString second = u"Z"_s + QString::number(id) + u"-2"_s;

    // Taken before the call and compared exactly afterwards, which works because the test moves
    // the world's clock itself.
    const DateTime firstAt = world.now();
    world.run(model->collectCoPayment(1200));
    world.settleAll();
    Prescription row = world.storedRow(id);
    EXPECT_EQ(row.coPaymentCollectedCents, 1200);
    EXPECT_EQ(row.coPaymentReceiptNumber, first);
    EXPECT_EQ(row.coPaymentCollectedAt->millisecondsSinceEpoch(), firstAt.millisecondsSinceEpoch());
    // The open record has to show the new number as well, without being loaded again.
    EXPECT_EQ(model->state().prescription->prescription.coPaymentReceiptNumber, first);
    ASSERT_EQ(world.pdfs->calls.size(), 1u);
    EXPECT_EQ(world.pdfs->calls[0].kind, u"receipt"_s);
    EXPECT_EQ(world.pdfs->calls[0].receiptNumber, first);
    EXPECT_EQ(world.pdfs->calls[0].amountCents, 1200);
    // The receipt is handed the prescription as it was before the collection.
    EXPECT_EQ(world.pdfs->calls[0].prescription.coPaymentReceiptNumber, u"Z57"_s);
    EXPECT_EQ(world.toastsShown().back(),
              u"info: Zuzahlung kassiert — Quittung "_s + first + u" liegt bei den Dokumenten des Patienten."_s);

    // Moves the clock by one minute, so a collection time left over from the first receipt would
    // fail the comparison below.
    world.clock.advanceMicros(60'000'000);
    const DateTime secondAt = world.now();
    world.run(model->collectCoPayment(1000));
    world.settleAll();
    row = world.storedRow(id);
    EXPECT_EQ(row.coPaymentCollectedCents, 1000);
    EXPECT_EQ(row.coPaymentReceiptNumber, second);
    EXPECT_EQ(row.coPaymentCollectedAt->millisecondsSinceEpoch(), secondAt.millisecondsSinceEpoch());
}

// The amount is stored independently of the receipt's success: a service that says no, one that
// throws and one that is absent all end with the same stored row and the same toast.
TEST(PrescriptionCoPayment, AReceiptThatDidNotComeOutKeepsTheCollectionAndSaysSo)
{
    struct Case {
        const char* name;
        bool registered;
        // Without a registered service the answer is not used, so its value in the last case has
        // no effect.
        PrintAnswer answer;
    };
    const std::vector<Case> cases{
        {"answered false", true, PrintAnswer::no},
        {"threw", true, PrintAnswer::fails},
        {"no service", false, PrintAnswer::yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoPaymentWorld world;
        world.withPdfs = c.registered;
        world.pdfs->answer = c.answer;
        const PrescriptionWithDetails details = world.savedPrescription();
        auto model = world.openRecord(details);
        world.run(model->collectCoPayment(1200));
        world.settleAll();
        const Prescription row = world.storedRow(*details.prescription.id);
        EXPECT_EQ(row.coPaymentCollectedCents, 1200);
        // The number is taken even though no receipt came out; it is stored together with the
        // amount.
        EXPECT_EQ(row.coPaymentReceiptNumber, u"Z"_s + QString::number(*details.prescription.id) + u"-1"_s);
        EXPECT_EQ(world.toastsShown().back(), u"error: Zuzahlung gespeichert — die Quittung konnte nicht erstellt werden."_s);
    }
}

// Covers two kinds of refusal. Unusable text is stopped before anything is sent, and a write the
// backend rejects leaves both the stored row and the open record without a collected amount.
TEST(PrescriptionCoPayment, RefusedWritesAndBadAmountsLeaveEverythingAsItWas)
{
    CoPaymentWorld world;
    const PrescriptionWithDetails details = world.savedPrescription();
    auto model = world.openRecord(details);
    // Setting up and opening the record may have sent updates, so the log is emptied before zero
    // is expected.
    world.controls.clearRequests();
    for (const QString& text : {u"0,00"_s, u"abc"_s, u""_s, u"-5"_s}) {
        SCOPED_TRACE(text.toStdString());
        world.run(model->collectCoPaymentFromInput(text));
        EXPECT_EQ(world.toastsShown().back(), u"blocked: Ungültiger Betrag — Zuzahlung wurde nicht kassiert."_s);
    }
    EXPECT_EQ(world.prescriptionUpdates(), 0);
    EXPECT_TRUE(world.pdfs->calls.empty());

    // Refuses a single prescription update. The text that follows is a valid amount with a decimal
    // comma, so this time the write is really attempted.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), kCoPaymentUpdates);
    world.run(model->collectCoPaymentFromInput(u"12,00"_s));
    world.settleAll();
    EXPECT_EQ(world.toastsShown().back(), u"error: Zuzahlung konnte nicht gespeichert werden."_s);
    EXPECT_FALSE(world.storedRow(*details.prescription.id).coPaymentCollectedCents);
    EXPECT_FALSE(model->state().prescription->prescription.coPaymentCollectedCents);
    // No receipt is requested after a refused write, so the order must stay: store first, then
    // print.
    EXPECT_TRUE(world.pdfs->calls.empty());
}

// Prints three times: once without success, once with, and once again days later. The stored date
// is that of the first document that really came out.
TEST(PrescriptionCoPayment, ThePaymentRequestIsDatedOnlyOnceItCameOut)
{
    CoPaymentWorld world;
    const PrescriptionWithDetails details = world.savedPrescription();
    const qint64 id = *details.prescription.id;
    auto model = world.openRecord(details);

    // The model holds this same object, so the answer can change without opening the record again.
    world.pdfs->answer = PrintAnswer::no;
    world.run(model->printCoPaymentReminder(1200));
    world.settleAll();
    EXPECT_EQ(world.toastsShown().back(), u"error: Dokument konnte nicht erstellt werden."_s);
    EXPECT_FALSE(world.storedRow(id).coPaymentReminderSentAt);
    EXPECT_FALSE(model->state().prescription->prescription.coPaymentReminderSentAt);

    world.pdfs->answer = PrintAnswer::yes;
    const DateTime firstPrint = world.now();
    world.run(model->printCoPaymentReminder(1200));
    world.settleAll();
    ASSERT_TRUE(world.storedRow(id).coPaymentReminderSentAt);
    EXPECT_EQ(world.storedRow(id).coPaymentReminderSentAt->millisecondsSinceEpoch(), firstPrint.millisecondsSinceEpoch());
    // The document bears the same moment as the stored row, so the printed date and the record
    // agree.
    EXPECT_EQ(world.pdfs->calls.back().date->millisecondsSinceEpoch(), firstPrint.millisecondsSinceEpoch());

    // A reprint days later keeps the first date and writes nothing.
    world.clock.advanceMicros(qint64(3) * 24 * 3'600'000'000);
    // Cleared here so that the zero below speaks for the reprint alone and not for the first
    // print, which did write the date.
    world.controls.clearRequests();
    world.run(model->printCoPaymentReminder(1200));
    world.settleAll();
    EXPECT_EQ(world.prescriptionUpdates(), 0);
    // The reprint is given the stored date and not the current one, although the clock is now
    // three days ahead.
    EXPECT_EQ(world.pdfs->calls.back().date->millisecondsSinceEpoch(), firstPrint.millisecondsSinceEpoch());
    EXPECT_EQ(world.storedRow(id).coPaymentReminderSentAt->millisecondsSinceEpoch(), firstPrint.millisecondsSinceEpoch());
}

// Here the document comes out and the write after it fails. The open record must not show a date
// that the database does not hold, and the toast names the failed saving instead of the failed
// document.
TEST(PrescriptionCoPayment, ARefusedDateWriteAfterPrintingIsReported)
{
    CoPaymentWorld world;
    const PrescriptionWithDetails details = world.savedPrescription();
    auto model = world.openRecord(details);
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), kCoPaymentUpdates);
    world.run(model->printCoPaymentReminder(1200));
    world.settleAll();
    EXPECT_EQ(world.toastsShown().back(), u"error: Zahlungsaufforderung konnte nicht gespeichert werden."_s);
    EXPECT_FALSE(model->state().prescription->prescription.coPaymentReminderSentAt);
}

// Fills the list up to its limit of three and then tries a fourth, which is blocked without a
// write.
TEST(PrescriptionCoPayment, AtMostThreeAttemptsAreStoredAsAListOfLocalDays)
{
    CoPaymentWorld world;
    const PrescriptionWithDetails details = world.savedPrescription();
    const qint64 id = *details.prescription.id;
    auto model = world.openRecord(details);
    for (int i = 1; i <= 3; ++i) {
        // The first note carries blanks that must be trimmed; the other attempts have no note and
        // are accepted all the same.
        world.run(model->addCoPaymentAttempt(i == 1 ? u"  nicht angetroffen "_s : QString()));
        world.settleAll();
        EXPECT_EQ(world.toastsShown().back(), u"info: Einzugsversuch dokumentiert ("_s + QString::number(i) + u" von 3)."_s);
    }
    // The column holds text, so it is parsed back into attempts before the comparison.
    const std::vector<GkvCoPaymentAttempt> stored = parseCoPaymentAttempts(world.storedRow(id).coPaymentAttempts);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].note, u"nicht angetroffen"_s);
    // An attempt records the local calendar day and no time, hence the conversion to local time
    // before the time is cut off.
    EXPECT_EQ(stored[0].date, world.now().toLocal().dateOnly());
    // Pins the stored text itself: a JSON list whose entries begin with the date. Parsing alone
    // would not notice a changed key order.
    EXPECT_TRUE(world.storedRow(id).coPaymentAttempts->startsWith(u"[{\"date\":\""_s));
    EXPECT_EQ(model->coPaymentAttempts(), stored);

    world.controls.clearRequests();
    world.run(model->addCoPaymentAttempt(u"vierter"_s));
    EXPECT_EQ(world.toastsShown().back(),
              u"blocked: Es sind bereits 3 Einzugsversuche dokumentiert — mehr sieht der Vordruck nicht vor."_s);
    EXPECT_EQ(world.prescriptionUpdates(), 0);
}

// Printing this form stores nothing on the prescription, whatever the outcome. Success stays
// without the error toast, and the three kinds of failure share one message.
TEST(PrescriptionCoPayment, TheFailedCollectionFormReportsADocumentThatDidNotComeOut)
{
    struct Case {
        const char* name;
        bool registered;
        PrintAnswer answer;
        bool toast;
    };
    const std::vector<Case> cases{
        {"printed", true, PrintAnswer::yes, false},
        {"answered false", true, PrintAnswer::no, true},
        {"threw", true, PrintAnswer::fails, true},
        {"no service", false, PrintAnswer::yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoPaymentWorld world;
        world.withPdfs = c.registered;
        world.pdfs->answer = c.answer;
        auto model = world.openRecord(world.savedPrescription());
        world.controls.clearRequests();
        world.run(model->printCoPaymentFailedForm(1200));
        EXPECT_EQ(world.prescriptionUpdates(), 0);
        // Without a service there is no recorded call to look at, and reading calls[0] would go
        // past the end.
        if (c.registered) {
            ASSERT_EQ(world.pdfs->calls.size(), 1u);
            EXPECT_EQ(world.pdfs->calls[0].kind, u"failed"_s);
            EXPECT_EQ(world.pdfs->calls[0].amountCents, 1200);
        }
        // A successful print may leave no toast at all, so the list is checked for being empty
        // before back() is read.
        const bool toasted = !world.toastsShown().empty()
                             && world.toastsShown().back() == u"error: Dokument konnte nicht erstellt werden."_s;
        EXPECT_EQ(toasted, c.toast);
    }
}
