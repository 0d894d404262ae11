/*
 * Checks how statutory prescriptions become billable entries with positions, prices, issues, a
 * co-payment and finally lines of a semicolon-separated export. Most cases fill a fresh Practice,
 * change its public input rows and call computeBillable through billable() or only(), so nothing
 * carries over from one case to the next. Tariff prices, insurers, payment deadlines and the
 * prescription validator are also called directly, without going through the rows. The export
 * tests feed computed or hand-changed entries to buildExportCsv and compare the text with a stored
 * file, with split columns or with what the import reader gives back.
 */
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/data/billing/gkv/gkv_billing.h"
#include "app/data/billing/gkv/gkv_co_payment.h"
#include "app/data/billing/gkv/gkv_prescription_validator.h"
#include "app/data/services/patients/import/delimited_text_reader.h"
#include "tests/support/date_time_printer.h"
#include "tests/support/fixtures_dir.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// These ids are what the appointment links refer to. A test that replaces the catalogue has to
// keep the id it books, or the link finds no treatment and no position arises.
constexpr qint64 kKg = 1;  // "X0501", 2000 cents
constexpr qint64 kMt = 2;  // "X1201", 2500 cents
constexpr qint64 kWt = 3;  // "X0106", 900 cents

// A practice with one statutory patient and the catalogue above; prescriptions and appointments are added
// per case. Prescription 100 of patient 7 is complete: every required field, co-payment liable.
struct Practice {
    // Tests edit these rows directly, and nothing is computed until billable() or only() is
    // called, so rows may be changed in any order before that call.
    GkvBillingInputs inputs;
    // Counts up so that every appointment made through appointment() has its own id. The treatment
    // links are joined to appointments by this id, and a repeated one would mix up their
    // treatments.
    qint64 nextAppointmentId = 1000;

    Practice()
    {
        // A fixed clock keeps ages and payment deadlines independent of the day the tests run.
        // Cases about deadlines overwrite it.
        inputs.now = DateTime::local(2025, 6, 2, 12);
        Patient patient;
        patient.id = 7;
        patient.firstName = u"Anna"_s;
        patient.lastName = u"Berg"_s;
        patient.birthDate = DateTime::local(1980, 4, 2);
        // The patient has the insurer's name but no insurerId, so by default the insurer is found
        // by matching this text with the rows in inputs.insurers.
        patient.insuranceCompany = u"AOK Bayern"_s;
        patient.insuranceNumber = u"A123456789"_s;
        inputs.patients.push_back(patient);
        // The blanks around X1201 are deliberate test data: the positions test expects the number
        // back as "X1201", so trimming is covered without a case of its own.
        inputs.treatments = {treatment(kKg, u"Krankengymnastik"_s, u"X0501"_s, 2000),
                             treatment(kMt, u"Manuelle Therapie"_s, u" X1201 "_s, 2500),
                             treatment(kWt, u"Wärmetherapie"_s, u"X0106"_s, 900)};
        inputs.insurers = {insurer(1, u"AOK Bayern"_s, u"108310400"_s), insurer(2, u"TK"_s, u"101575519"_s)};
    }

    static Treatment treatment(qint64 id, const QString& name, const QString& positionNumber, qint64 priceCents)
    {
        Treatment t;
        t.id = id;
        t.name = name;
        t.positionNumber = positionNumber;
        t.priceCents = priceCents;
        return t;
    }

    static HealthInsurer insurer(qint64 id, const QString& name, const QString& ik)
    {
        HealthInsurer i;
        i.id = id;
        i.name = name;
        i.ik = ik;
        return i;
    }

    // Leaves insuranceCompany empty, so the patient's insurer applies unless a test sets one. The
    // default count of 2 matches the two appointments that complete() adds; with a higher count
    // the prescription would not be listed, unless it is marked manuallyBillable.
    static Prescription prescription(qint64 id = 100, qint64 count = 2)
    {
        Prescription p;
        p.id = id;
        p.patientId = 7;
        p.date = DateTime::local(2025, 3, 3);
        p.numberOfAppointments = count;
        p.insuredType = u"law"_s;
        p.doctorBsnr = u"123456700"_s;
        p.doctorLanr = u"987654321"_s;
        p.icd10Code = u"M54.5"_s;
        p.indicationKey = u"WS1a"_s;
        p.prescriptionCategory = u"initial"_s;
        p.coPaymentStatus = u"liable"_s;
        return p;
    }

    // A completed appointment of the prescription with the given treatments.
    Appointment& appointment(qint64 prescriptionId, const DateTime& start, const std::vector<qint64>& treatmentIds,
                             const QString& status = u"completed"_s)
    {
        Appointment a;
        a.id = nextAppointmentId++;
        a.patientId = 7;
        a.prescriptionId = prescriptionId;
        a.start = start;
        a.end = start.add(std::chrono::minutes(30));
        a.status = status;
        // Treatments are not stored in the appointment but as separate link rows, one per id
        // passed. Ids missing from the catalogue are accepted here, which lets a test check how
        // computeBillable treats them.
        for (const qint64 treatmentId : treatmentIds) {
            AppointmentTreatment link;
            link.appointmentId = *a.id;
            link.treatmentId = treatmentId;
            inputs.appointmentTreatments.push_back(link);
        }
        inputs.appointments.push_back(a);
        // The reference points into the vector, so it is valid only until another appointment is
        // added and the vector may move its elements.
        return inputs.appointments.back();
    }

    // Prescription 100 with two completed appointments of KG.
    Practice& complete()
    {
        // On a fresh Practice this makes prescription 100 the first row, which is why callers can
        // reach it with prescriptions.front() afterwards.
        inputs.prescriptions.push_back(prescription());
        appointment(100, DateTime::local(2025, 3, 10, 9), {kKg});
        appointment(100, DateTime::local(2025, 3, 17, 9), {kKg});
        return *this;
    }

    // Computes anew from the current rows on each call, so a result taken earlier does not follow
    // later changes to inputs.
    std::vector<GkvBillablePrescription> billable() const { return GkvBilling::computeBillable(inputs); }

    // The only billable prescription.
    GkvBillablePrescription only() const
    {
        // A gtest ASSERT cannot be used in a function that returns a value, so a wrong count is
        // recorded with EXPECT and the test goes on. With no entry the caller gets a
        // default-constructed one instead of a read from an empty vector.
        const std::vector<GkvBillablePrescription> all = billable();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? GkvBillablePrescription{} : all.front();
    }
};

// Keeps the order and any duplicates of the issues, so comparing the result with a list also
// checks the order in which they were raised.
QStringList fieldsOf(const std::vector<GkvValidationIssue>& issues)
{
    QStringList fields;
    for (const GkvValidationIssue& issue : issues)
        fields << issue.field;
    return fields;
}

// Returns the first issue with that field, or nullptr when there is none. The pointer leads into
// billable.issues, so the entry must outlive it and its issues must not change meanwhile.
const GkvValidationIssue* issueOf(const GkvBillablePrescription& billable, const QString& field)
{
    const auto found = std::find_if(billable.issues.begin(), billable.issues.end(),
                                    [&](const GkvValidationIssue& issue) { return issue.field == field; });
    return found == billable.issues.end() ? nullptr : &*found;
}

QByteArray fixture(const QString& name)
{
    // The directory macro has to expand to a string literal, since it is joined with the path at
    // compile time.
    QFile file(QStringLiteral(LUMRIK_FIXTURES_DIR "/billing/") + name);
    // Opened without the Text flag, so line ends arrive unchanged and a comparison covers them
    // byte for byte. If opening fails, the failure is recorded and the caller gets an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

} // namespace

// The unchanged base case is listed, and the other cases start from it and alter one condition, so
// a wrong result points to the rule named in the case. A prescription is listed once its countable
// appointments reach its number of appointments, or when it is marked by hand.
TEST(GkvBillingSelection, ListsOnlyStatutoryPrescriptionsWithTheirCompletedAppointments)
{
    struct Case {
        const char* name;
        std::function<void(Practice&)> change; // on prescription 100 of count 10 with 10 completed appointments
        bool listed;
    };
    // Turns a change to a prescription into a change to a Practice. The inner function is captured
    // by value because the returned lambda outlives the parameter.
    const auto onPrescription = [](std::function<void(Prescription&)> change) {
        return [change](Practice& practice) { change(practice.inputs.prescriptions.front()); };
    };
    // Alters only the first of the ten appointments. That leaves nine that count, one too few for
    // a count of 10, so the prescription must drop out.
    const auto onAppointment = [](std::function<void(Appointment&)> change) {
        return [change](Practice& practice) { change(practice.inputs.appointments.front()); };
    };
    const Case cases[] = {
        {"ten of ten completed", [](Practice&) {}, true},
        {"insured type in another case", onPrescription([](Prescription& p) { p.insuredType = u"Law"_s; }), false},
        {"privately insured", onPrescription([](Prescription& p) { p.insuredType = u"private"_s; }), false},
        {"no insured type", onPrescription([](Prescription& p) { p.insuredType.reset(); }), false},
        {"placeholder with blanks and capital", onPrescription([](Prescription& p) { p.type = u" Orphan "_s; }), false},
        {"deleted", onPrescription([](Prescription& p) { p.deleted = true; }), false},
        {"no id", onPrescription([](Prescription& p) { p.id.reset(); }), false},
        {"already billed", [](Practice& practice) { practice.inputs.alreadyBilledPrescriptionIds = {100}; }, false},
        {"another prescription billed", [](Practice& practice) { practice.inputs.alreadyBilledPrescriptionIds = {101}; }, true},
        {"eight of ten completed",
         [](Practice& practice) { practice.inputs.appointments.resize(8); }, false},
        {"one of ten not billable", onAppointment([](Appointment& a) { a.nonBillable = true; }), false},
        {"one of ten deleted", onAppointment([](Appointment& a) { a.deleted = true; }), false},
        {"one of ten only planned", onAppointment([](Appointment& a) { a.status = u"planned"_s; }), false},
        {"one of ten of another prescription", onAppointment([](Appointment& a) { a.prescriptionId = 5; }), false},
        {"no number of appointments", onPrescription([](Prescription& p) { p.numberOfAppointments.reset(); }), false},
        {"eight of ten, billable by hand",
         [](Practice& practice) {
             // Drops the last two appointments while their treatment links stay behind without an
             // appointment. Eight of ten would not be enough, as the case without the mark shows,
             // so only manuallyBillable can get it listed.
             practice.inputs.appointments.resize(8);
             practice.inputs.prescriptions.front().manuallyBillable = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Practice practice;
        practice.inputs.prescriptions.push_back(Practice::prescription(100, 10));
        // The counter is added to the day, so the appointments fall on 10 to 19 March, all after
        // the prescription date and before the fixed clock.
        for (int week = 0; week < 10; ++week)
            practice.appointment(100, DateTime::local(2025, 3, 10 + week, 9), {kKg});
        // Runs after the rows exist because the changes use front() and resize() on them.
        c.change(practice);
        EXPECT_EQ(practice.billable().size(), c.listed ? 1u : 0u);
    }
}

// The mark by hand overrides the count of completed appointments but does not turn a canceled one
// into a service. The prescription is therefore listed with nothing to charge, and an issue tells
// why it cannot be billed yet.
TEST(GkvBillingSelection, BillableByHandWithoutCompletedAppointmentsHasNoPositions)
{
    Practice practice;
    Prescription prescription = Practice::prescription(100, 10);
    prescription.manuallyBillable = true;
    practice.inputs.prescriptions.push_back(prescription);
    practice.appointment(100, DateTime::local(2025, 3, 10, 9), {kKg}, u"canceledByPatient"_s);

    const GkvBillablePrescription billable = practice.only();
    EXPECT_TRUE(billable.positions.empty());
    // The other required fields are filled by prescription(), so "positions" has to be the only
    // issue. In particular, there is no treatment_start warning when no treatment took place.
    EXPECT_EQ(fieldsOf(billable.issues), QStringList{u"positions"_s});
    EXPECT_EQ(billable.coPaymentMark, 0) << "nothing to pay";
    EXPECT_FALSE(billable.isReady());
    EXPECT_EQ(billable.totalCents(), 0);
}

// The ids ascend while the names descend, so neither the order of entry nor an order by id would
// give the expected list.
TEST(GkvBillingSelection, SortedByInsurerName)
{
    Practice practice;
    const std::vector<std::pair<qint64, QString>> prescriptions{{101, u"TK"_s}, {102, u"Barmer"_s}, {103, u"AOK Bayern"_s}};
    for (const auto& [id, insurer] : prescriptions) {
        Prescription p = Practice::prescription(id, 1);
        // The name on the prescription goes before the patient's. Without it, all three would
        // resolve to the patient's AOK Bayern and there would be nothing to sort. Barmer has no
        // insurer row, so its name is taken as written.
        p.insuranceCompany = insurer;
        practice.inputs.prescriptions.push_back(p);
        practice.appointment(id, DateTime::local(2025, 3, 10, 9), {kKg});
    }
    QStringList names;
    for (const GkvBillablePrescription& billable : practice.billable())
        names << billable.insurerName;
    EXPECT_EQ(names, (QStringList{u"AOK Bayern"_s, u"Barmer"_s, u"TK"_s}));
}

TEST(GkvBillingPositions, OnePositionPerTreatmentWithItsDatesAscending)
{
    Practice practice;
    practice.inputs.prescriptions.push_back(Practice::prescription(100, 3));
    // Shares position number X0501 with the first treatment but has another price, so grouping by
    // number instead of by treatment would merge two services and lose one of the prices.
    practice.inputs.treatments.push_back(Practice::treatment(4, u"KG am Gerät"_s, u"X0501"_s, 3000));
    // A deleted treatment that is still linked to the appointment of 10 March. Like the unknown id
    // 99, it must give no position and must not disturb the others in that appointment.
    Treatment deleted = Practice::treatment(5, u"Alt"_s, u"X0001"_s, 100);
    deleted.deleted = true;
    practice.inputs.treatments.push_back(deleted);
    // Out of order on purpose; 99 is no treatment of the catalogue.
    practice.appointment(100, DateTime::local(2025, 3, 24, 9), {kWt, kKg, 4});
    practice.appointment(100, DateTime::local(2025, 3, 10, 9), {kKg, 99, 5, kMt});
    practice.appointment(100, DateTime::local(2025, 3, 17, 9), {kKg, 4});

    const GkvBillablePrescription billable = practice.only();
    // Holds only the compared parts of a position. Count and total are derived from dates and unit
    // price and are checked separately below.
    struct Want {
        QString positionNumber;
        QString description;
        std::vector<DateTime> dates;
        qint64 unitPriceCents;
    };
    // By position number; the two X0501 treatments in first-seen order.
    const std::vector<Want> want = {
        {u"X0106"_s, u"Wärmetherapie"_s, {DateTime::local(2025, 3, 24, 9)}, 900},
        {u"X0501"_s, u"Krankengymnastik"_s,
         {DateTime::local(2025, 3, 10, 9), DateTime::local(2025, 3, 17, 9), DateTime::local(2025, 3, 24, 9)}, 2000},
        {u"X0501"_s, u"KG am Gerät"_s, {DateTime::local(2025, 3, 17, 9), DateTime::local(2025, 3, 24, 9)}, 3000},
        {u"X1201"_s, u"Manuelle Therapie"_s, {DateTime::local(2025, 3, 10, 9)}, 2500},
    };
    // Has to stop the test on a mismatch, because the loop indexes both vectors up to want.size().
    ASSERT_EQ(billable.positions.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(billable.positions[i].positionNumber, want[i].positionNumber);
        EXPECT_EQ(billable.positions[i].description, want[i].description);
        EXPECT_EQ(billable.positions[i].dates, want[i].dates);
        EXPECT_EQ(billable.positions[i].unitPriceCents, want[i].unitPriceCents);
    }
    // Three dates at 2000 cents give 6000 for this position. The whole prescription adds 900 for
    // one heat treatment, 6000 for two at 3000 and 2500 for one manual therapy, 15400 in all.
    EXPECT_EQ(billable.positions[1].count(), 3);
    EXPECT_EQ(billable.positions[1].totalCents(), 6000);
    EXPECT_EQ(billable.totalCents(), 900 + 6000 + 6000 + 2500);
}

// A tariff must match the position number. The insurer's own tariff goes before a general one, the
// later entry wins among equals, and the treatment's own price of 2000 remains when nothing
// matches.
TEST(GkvBillingPositions, TariffPriceResolution)
{
    const auto tariff = [](const QString& position, std::optional<QString> ik, qint64 price, bool deleted = false) {
        GkvTariff t;
        t.positionNumber = position;
        t.insurerIk = std::move(ik);
        t.priceCents = price;
        t.deleted = deleted;
        return t;
    };
    const QString aok = u"108310400"_s;
    struct Case {
        const char* name;
        std::vector<GkvTariff> tariffs;
        std::optional<QString> insurerIk;
        QString positionNumber;
        qint64 want;
    };
    // The prices differ within each case, so the result shows which row was chosen. With 2300 for
    // the insurer, 2100 general and 2350 for the insurer again, 2350 must win: the general row in
    // between does not reset the choice, and the first insurer row does not stick.
    const Case cases[] = {
        {"the insurer's tariff beats the general one",
         {tariff(u"X0501"_s, aok, 2300), tariff(u"X0501"_s, std::nullopt, 2100)}, aok, u"X0501"_s, 2300},
        {"only the general tariff", {tariff(u"X0501"_s, std::nullopt, 2100)}, aok, u"X0501"_s, 2100},
        {"an empty IK is general", {tariff(u"X0501"_s, u""_s, 2150)}, aok, u"X0501"_s, 2150},
        {"another insurer's tariff", {tariff(u"X0501"_s, u"101575519"_s, 2400)}, aok, u"X0501"_s, 2000},
        {"without IK only the general one",
         {tariff(u"X0501"_s, aok, 2300), tariff(u"X0501"_s, std::nullopt, 2100)}, std::nullopt, u"X0501"_s, 2100},
        {"a deleted tariff is ignored",
         {tariff(u"X0501"_s, std::nullopt, 2100), tariff(u"X0501"_s, aok, 2300, true)}, aok, u"X0501"_s, 2100},
        {"another position", {tariff(u"X1201"_s, std::nullopt, 2600)}, aok, u"X0501"_s, 2000},
        {"an empty position number uses the fallback", {tariff(u""_s, std::nullopt, 100)}, aok, u""_s, 2000},
        {"of two general tariffs the later",
         {tariff(u"X0501"_s, std::nullopt, 2100), tariff(u"X0501"_s, std::nullopt, 2200)}, aok, u"X0501"_s, 2200},
        {"of two of the insurer the later",
         {tariff(u"X0501"_s, aok, 2300), tariff(u"X0501"_s, std::nullopt, 2100), tariff(u"X0501"_s, aok, 2350)}, aok,
         u"X0501"_s, 2350},
        {"no tariffs", {}, aok, u"X0501"_s, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GkvBilling::resolveTariffPriceCents(2000, c.insurerIk, c.positionNumber, c.tariffs), c.want);
        // The positions of computeBillable take the same price.
        Practice practice;
        practice.inputs.tariffs = c.tariffs;
        // Replaces the whole catalogue but keeps the id kKg, so the links made by complete() lead
        // to this one treatment and its fallback price of 2000.
        practice.inputs.treatments = {Practice::treatment(kKg, u"KG"_s, c.positionNumber, 2000)};
        // The IK cannot be passed to computeBillable directly; it comes from the insurer row that
        // matches the patient's company name. A case without IK therefore leaves the insurer list
        // empty.
        practice.inputs.insurers = c.insurerIk ? std::vector{Practice::insurer(1, u"AOK Bayern"_s, *c.insurerIk)}
                                               : std::vector<HealthInsurer>{};
        practice.complete();
        // The case with an empty position number must still produce a position here, priced with
        // the fallback. at() throws if there is none.
        EXPECT_EQ(practice.only().positions.at(0).unitPriceCents, c.want);
    }
}

// The order is the patient's linked id, then the name on the prescription, then the patient's
// name. A name that matches no row is kept without IK, and with no name at all a fixed placeholder
// is used.
TEST(GkvBillingInsurer, LinkedThenNamedThenUnknown)
{
    // The third row has the first one's name in lower case but another IK. The expected 108310400
    // shows that names are compared without regard to case and that the first matching row wins.
    const std::vector<HealthInsurer> insurers{Practice::insurer(1, u"AOK Bayern"_s, u"108310400"_s),
                                              Practice::insurer(2, u"TK"_s, u"101575519"_s),
                                              Practice::insurer(3, u"aok bayern"_s, u"999999999"_s)};
    struct Case {
        const char* name;
        std::optional<qint64> linkedId;
        std::optional<QString> patientCompany;
        std::optional<QString> prescriptionCompany;
        bool withPatient;
        GkvResolvedInsurer want;
        QStringList insurerIssues; // of "insurer" and "insurer_ik"
    };
    const Case cases[] = {
        {"linked insurer", 2, u"AOK Bayern"_s, u"AOK Bayern"_s, true, {u"TK"_s, u"101575519"_s}, {}},
        {"linked to an unknown id: by name", 42, std::nullopt, u"TK"_s, true, {u"TK"_s, u"101575519"_s}, {}},
        {"the prescription's name in any case, first match", std::nullopt, u"TK"_s, u" aok Bayern "_s, true,
         {u"AOK Bayern"_s, u"108310400"_s}, {}},
        {"the patient's name when the prescription has none", std::nullopt, u"TK"_s, u"  "_s, true,
         {u"TK"_s, u"101575519"_s}, {}},
        {"a name without match", std::nullopt, std::nullopt, u"Barmer"_s, true, {u"Barmer"_s, std::nullopt},
         {u"insurer_ik"_s}},
        {"no name anywhere", std::nullopt, std::nullopt, std::nullopt, true, {u"Ohne Kostenträger"_s, std::nullopt},
         {u"insurer_ik"_s}},
        {"no patient", 2, u"TK"_s, std::nullopt, false, {u"Ohne Kostenträger"_s, std::nullopt}, {u"insurer_ik"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Practice practice;
        Patient& patient = practice.inputs.patients.front();
        patient.insurerId = c.linkedId;
        patient.insuranceCompany = c.patientCompany;
        // Clearing destroys the element the patient reference points to, so its fields are set
        // before this and the reference is not used afterwards.
        if (!c.withPatient)
            practice.inputs.patients.clear();
        practice.inputs.insurers = insurers;
        practice.complete();
        Prescription& prescription = practice.inputs.prescriptions.front();
        prescription.insuranceCompany = c.prescriptionCompany;

        // The resolver is given the same patient, or none, that computeBillable finds in the rows,
        // so both calls can be held to one expected result.
        const std::optional<Patient> resolvedPatient
            = c.withPatient ? std::optional(practice.inputs.patients.front()) : std::nullopt;
        EXPECT_EQ(GkvBilling::resolveInsurer(insurers, resolvedPatient, prescription), c.want);
        const GkvBillablePrescription billable = practice.only();
        EXPECT_EQ(billable.insurerName, c.want.name);
        EXPECT_EQ(billable.insurerIk, c.want.ik);
        // The filter keeps fields that contain "insurer", so it catches both "insurer" and
        // "insurer_ik". Even where no insurer is found, the expected list has only insurer_ik: the
        // missing IK is reported once, not under both fields.
        QStringList insurerIssues = fieldsOf(billable.issues).filter(u"insurer"_s);
        EXPECT_EQ(insurerIssues, c.insurerIssues);
    }
}

// Calls the validator without any rows, so its checks, texts and their order are pinned apart from
// how computeBillable fills the data.
TEST(GkvPrescriptionValidator, EveryCheckWithItsFieldAndMessage)
{
    GkvPrescriptionCheckData complete;
    complete.hasInsurer = true;
    complete.doctorBsnr = u"123456700"_s;
    complete.doctorLanr = u"987654321"_s;
    complete.icd10Code = u"M54.5"_s;
    // The hours are chosen so that counting calendar days and counting elapsed time disagree. From
    // 3 March 15:00 to 1 April 07:00 less than 29 full days pass, yet the dates are 29 days apart
    // and the warning is expected; 31 March, at 28 days, gives none.
    complete.prescriptionDate = DateTime::local(2025, 3, 3, 15);
    complete.numberOfAppointments = 6;
    complete.firstTreatmentDate = DateTime::local(2025, 3, 31, 8); // 28 days later
    // Changes a copy, so a case differs from the complete data only in what its lambda sets, and
    // no case affects a later one.
    const auto with = [&](const std::function<void(GkvPrescriptionCheckData&)>& change) {
        GkvPrescriptionCheckData data = complete;
        change(data);
        return data;
    };
    using S = GkvIssueSeverity;
    struct Case {
        const char* name;
        GkvPrescriptionCheckData data;
        std::vector<GkvValidationIssue> want;
    };
    // Blank text counts as missing just like an absent value, and zero treatments like no number.
    // In the last case the start warning is absent because there are no two dates to compare.
    const Case cases[] = {
        {"complete, first treatment 28 days later", complete, {}},
        {"no insurer", with([](auto& d) { d.hasInsurer = false; }),
         {{S::error, u"insurer"_s, u"Kein Kostenträger (Krankenkasse mit IK) verknüpft."_s}}},
        {"BSNR blank", with([](auto& d) { d.doctorBsnr = u"  "_s; }),
         {{S::error, u"doctor_bsnr"_s, u"Betriebsstättennummer (BSNR) des Arztes fehlt."_s}}},
        {"LANR absent", with([](auto& d) { d.doctorLanr.reset(); }),
         {{S::error, u"doctor_lanr"_s, u"Arztnummer (LANR) fehlt."_s}}},
        {"indication key stands in for the ICD-10 code",
         with([](auto& d) { d.icd10Code = u""_s; d.indicationKey = u"WS1a"_s; }), {}},
        {"neither ICD-10 code nor indication key", with([](auto& d) { d.icd10Code = u" "_s; }),
         {{S::error, u"diagnosis"_s, u"ICD-10-Code oder Indikationsschlüssel (Diagnosegruppe) fehlt."_s}}},
        {"no date", with([](auto& d) { d.prescriptionDate.reset(); }),
         {{S::error, u"date"_s, u"Verordnungsdatum fehlt."_s}}},
        {"zero treatments", with([](auto& d) { d.numberOfAppointments = 0; }),
         {{S::error, u"number_of_appointments"_s, u"Anzahl der Behandlungen fehlt."_s}}},
        {"no number of treatments", with([](auto& d) { d.numberOfAppointments.reset(); }),
         {{S::error, u"number_of_appointments"_s, u"Anzahl der Behandlungen fehlt."_s}}},
        {"a position without number", with([](auto& d) { d.allPositionsHaveNumber = false; }),
         {{S::error, u"position_number"_s, u"Mindestens einer Heilmittelposition fehlt die Positionsnummer."_s}}},
        {"first treatment 29 days later", with([](auto& d) { d.firstTreatmentDate = DateTime::local(2025, 4, 1, 7); }),
         {{S::warning, u"treatment_start"_s, u"Behandlungsbeginn liegt mehr als 28 Tage nach dem Verordnungsdatum."_s}}},
        {"everything missing, in order",
         with([](auto& d) { d = GkvPrescriptionCheckData{.allPositionsHaveNumber = false}; }),
         {{S::error, u"insurer"_s, u"Kein Kostenträger (Krankenkasse mit IK) verknüpft."_s},
          {S::error, u"doctor_bsnr"_s, u"Betriebsstättennummer (BSNR) des Arztes fehlt."_s},
          {S::error, u"doctor_lanr"_s, u"Arztnummer (LANR) fehlt."_s},
          {S::error, u"diagnosis"_s, u"ICD-10-Code oder Indikationsschlüssel (Diagnosegruppe) fehlt."_s},
          {S::error, u"date"_s, u"Verordnungsdatum fehlt."_s},
          {S::error, u"number_of_appointments"_s, u"Anzahl der Behandlungen fehlt."_s},
          {S::error, u"position_number"_s, u"Mindestens einer Heilmittelposition fehlt die Positionsnummer."_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares whole vectors, so severity, field, German text and order must all agree, and an
        // extra issue fails too.
        EXPECT_EQ(GkvPrescriptionValidator::validate(c.data), c.want);
    }
}

// Breaks several rows at once to see how the validator's issues and those added by computeBillable
// combine. A new check inserted between them shifts this list.
TEST(GkvBillingChecks, IssuesInOrderFromTheRows)
{
    Practice practice;
    // The patient still names AOK Bayern, so the insurer keeps a name but loses its IK, which
    // leads to insurer_ik.
    practice.inputs.insurers.clear();
    Prescription prescription = Practice::prescription(100, 1);
    prescription.doctorLanr.reset();
    prescription.coPaymentStatus.reset();
    practice.inputs.prescriptions.push_back(prescription);
    practice.inputs.treatments.front().positionNumber.reset();
    practice.appointment(100, DateTime::local(2025, 4, 1, 9), {kKg}); // 29 days after 3 March

    const GkvBillablePrescription billable = practice.only();
    // The validator's three issues come first in its own order, then the insurer's IK, then the
    // co-payment status. They are not sorted by severity: the treatment_start warning stands
    // before two errors.
    EXPECT_EQ(fieldsOf(billable.issues), (QStringList{u"doctor_lanr"_s, u"position_number"_s, u"treatment_start"_s,
                                                      u"insurer_ik"_s, u"co_payment"_s}));
    EXPECT_EQ(issueOf(billable, u"insurer_ik"_s)->message,
              u"Kostenträger-IK unbekannt — Versicherung stimmt mit keinem importierten Kostenträger überein."_s);
    EXPECT_EQ(issueOf(billable, u"co_payment"_s)->message, u"Zuzahlungsstatus (pflichtig/befreit) fehlt."_s);
    EXPECT_EQ(issueOf(billable, u"co_payment"_s)->severity, GkvIssueSeverity::error);
    EXPECT_EQ(issueOf(billable, u"treatment_start"_s)->severity, GkvIssueSeverity::warning);
    EXPECT_FALSE(billable.isReady());
}

// The amount is a tenth of the total plus ten euros, at most the total itself. The expected marks
// are 1 for exempt, 0 for nothing to pay, 3 once something was collected and 2 after a written
// request has run out; otherwise no mark is set and, if the status is known, a warning explains
// what is open.
TEST(GkvBillingCoPayment, AmountMarkAndOpenWarning)
{
    const DateTime now = DateTime::local(2025, 6, 2, 12);
    struct Case {
        const char* name;
        std::function<void(Practice&)> change; // on prescription 100: two KG appointments of 1500 cents each
        qint64 coPayment;
        std::optional<int> mark;
        qint64 collected;
        std::optional<QString> warning; // the message of "co_payment_open"
        bool ready = true;                // warnings never block
    };
    const auto onPrescription = [](std::function<void(Prescription&)> change) {
        return [change](Practice& practice) { change(practice.inputs.prescriptions.front()); };
    };
    const QString open = u"Zuzahlung offen — erst kassieren oder die schriftliche Zahlungsaufforderung erstellen "
                         u"(Rezept-Detail, Section \"Zuzahlung\")."_s;
    // A total of 3000 gives 300 + 1000 = 1300, while 800 would give 80 + 1000 = 1080 and is capped
    // at 800. Age is taken on the prescription date, 3 March 2025: born on 4 March 2007 the
    // patient is still 17 and exempt, born a day earlier he is 18 and pays. An exempt patient owes
    // 0 as well but gets mark 1, so exemption is decided before the zero amount.
    const Case cases[] = {
        {"total 3000: a tenth plus ten euros, open", [](Practice&) {}, 1300, std::nullopt, 0, open},
        {"total 800: capped",
         [](Practice& practice) { practice.inputs.treatments.front().priceCents = 400; }, 800, std::nullopt, 0, open},
        {"exempt prescription", onPrescription([](Prescription& p) { p.coPaymentStatus = u"exempt"_s; }), 0, 1, 0,
         std::nullopt},
        {"exempt patient", [](Practice& practice) { practice.inputs.patients.front().coPaymentExempt = true; }, 0, 1, 0,
         std::nullopt},
        {"17 on the prescription date",
         [](Practice& practice) { practice.inputs.patients.front().birthDate = DateTime::local(2007, 3, 4); }, 0, 1, 0,
         std::nullopt},
        {"18 on the prescription date",
         [](Practice& practice) { practice.inputs.patients.front().birthDate = DateTime::local(2007, 3, 3); }, 1300,
         std::nullopt, 0, open},
        {"the prescription's birth date without patient",
         [](Practice& practice) {
             practice.inputs.patients.clear();
             practice.inputs.prescriptions.front().birthDate = DateTime::local(2010, 1, 1);
             // The insurer's name normally comes from the patient row just removed. Setting it
             // here keeps the IK resolvable, so no insurer_ik issue interferes with the expected
             // readiness.
             practice.inputs.prescriptions.front().insuranceCompany = u"AOK Bayern"_s;
         },
         0, 1, 0, std::nullopt},
        {"no date: minor today",
         [](Practice& practice) {
             // Without a prescription date the age is taken at the fixed clock, 2 June 2025. The
             // eighteenth birthday is the day after, so the patient is still a minor. The missing
             // date is itself an error, hence not ready.
             practice.inputs.prescriptions.front().date.reset();
             practice.inputs.patients.front().birthDate = DateTime::local(2007, 6, 3);
         },
         0, 1, 0, std::nullopt, false},
        {"nothing to pay", [](Practice& practice) { practice.inputs.treatments.front().priceCents = 0; }, 0, 0, 0,
         std::nullopt},
        {"status absent: no mark and no warning", onPrescription([](Prescription& p) { p.coPaymentStatus.reset(); }),
         1300, std::nullopt, 0, std::nullopt, false},
        {"collected", onPrescription([](Prescription& p) { p.coPaymentCollectedCents = 1000; }), 1300, 3, 1000,
         std::nullopt},
        {"request 14 days and a minute ago",
         onPrescription([&](Prescription& p) {
             // The period is 14 calendar days and must be over, not just reached. A minute more
             // puts the deadline before now and gives mark 2; at exactly 14 days the deadline
             // equals now, and the warning still names that same day, 02.06.2025.
             p.coPaymentReminderSentAt = now.addCalendarDays(-14).subtract(std::chrono::minutes(1));
         }),
         1300, 2, 0, std::nullopt},
        {"request 13 days ago",
         onPrescription([&](Prescription& p) { p.coPaymentReminderSentAt = now.addCalendarDays(-13); }), 1300,
         std::nullopt, 0,
         u"Zahlungsfrist der Aufforderung läuft noch bis 03.06.2025 — danach ist die Abrechnung mit Kennzeichen 2 möglich."_s},
        {"request exactly 14 days ago", onPrescription([&](Prescription& p) { p.coPaymentReminderSentAt = now.addCalendarDays(-14); }),
         1300, std::nullopt, 0,
         u"Zahlungsfrist der Aufforderung läuft noch bis 02.06.2025 — danach ist die Abrechnung mit Kennzeichen 2 möglich."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Practice practice;
        practice.inputs.now = now;
        // Set before the case's change runs, so that a case can replace the price with 400 or 0.
        // Two appointments at 1500 make the usual total of 3000.
        practice.inputs.treatments.front().priceCents = 1500;
        practice.complete();
        c.change(practice);
        const GkvBillablePrescription billable = practice.only();
        EXPECT_EQ(billable.coPaymentCents, c.coPayment);
        EXPECT_EQ(billable.coPaymentMark, c.mark);
        EXPECT_EQ(billable.coPaymentCollectedCents, c.collected);
        const GkvValidationIssue* warning = issueOf(billable, u"co_payment_open"_s);
        // Turning the pointer into an optional lets one comparison cover both an unexpected and a
        // missing warning without following a null pointer.
        EXPECT_EQ(warning ? std::optional(warning->message) : std::nullopt, c.warning);
        if (warning) {
            EXPECT_EQ(warning->severity, GkvIssueSeverity::warning);
        }
        EXPECT_EQ(billable.isReady(), c.ready);
    }
}

// The payment period of a written request counts calendar days, so the autumn clock change (26 October in
// Europe, 2 November in America) does not end it on the day before.
TEST(GkvBillingCoPaymentTz, PaymentDeadlineCountsCalendarDays)
{
    // Fourteen times 24 hours from here would end at 23:30 on 1 November in Europe, because 26
    // October has 25 hours there. Starting half an hour after midnight makes that lost hour show
    // up as a wrong date.
    const DateTime sent = DateTime::local(2025, 10, 19, 0, 30);
    EXPECT_EQ(GkvCoPayment::paymentDeadline(sent), DateTime::local(2025, 11, 2, 0, 30));
    // The same instant given in UTC must lead to the same local deadline. In Central Europe it
    // falls on 18 October in UTC, so days counted there would miss the clock change and end an
    // hour early.
    EXPECT_EQ(GkvCoPayment::paymentDeadline(sent.toUtc()), DateTime::local(2025, 11, 2, 0, 30));

    struct Case {
        DateTime now;
        std::optional<int> mark;
    };
    // The last two times lie a minute before and a minute after the deadline of 00:30, so an error
    // of an hour in either direction changes one of the marks.
    const Case cases[] = {{DateTime::local(2025, 11, 1, 12), std::nullopt},
                          {DateTime::local(2025, 11, 2, 0, 29), std::nullopt},
                          {DateTime::local(2025, 11, 2, 0, 31), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        Practice practice;
        practice.complete();
        practice.inputs.now = c.now;
        practice.inputs.prescriptions.front().coPaymentReminderSentAt = sent;
        const GkvBillablePrescription billable = practice.only();
        EXPECT_EQ(billable.coPaymentMark, c.mark);
        const GkvValidationIssue* warning = issueOf(billable, u"co_payment_open"_s);
        EXPECT_EQ(warning ? std::optional(warning->message) : std::nullopt,
                  c.mark ? std::nullopt
                         : std::optional(u"Zahlungsfrist der Aufforderung läuft noch bis 02.11.2025 — danach ist die "
                                         u"Abrechnung mit Kennzeichen 2 möglich."_s));
    }
}

// A lone first name gets no joining blank, and the blank after "Meier " is trimmed. Once a patient
// is present, the prescription's names are dropped altogether: with only a last name there, the
// result is "Berg" and not "Otto Berg".
TEST(GkvBillingPrescription, PatientNameFromThePatientElseThePrescription)
{
    GkvBillablePrescription billable;
    billable.prescription.firstName = u"Otto"_s;
    EXPECT_EQ(billable.patientName(), u"Otto"_s);
    billable.prescription.lastName = u"Meier "_s;
    EXPECT_EQ(billable.patientName(), u"Otto Meier"_s);
    billable.patient = Patient{};
    billable.patient->lastName = u"Berg"_s;
    EXPECT_EQ(billable.patientName(), u"Berg"_s);
}

// Two prescriptions of two insurers, the first with three positions, a name that would break a line and a
// collected co-payment; the second without patient row, IK or practice data beyond the required fields.
TEST(GkvBillingExport, GoldenFile)
{
    Practice practice;
    Prescription first = Practice::prescription(100, 3);
    // Holds the separator and a line break in one value. Unless both are replaced, the line would
    // have extra columns or break in two.
    first.approvalMark = u"G;1\r\n2"_s;
    first.coPaymentCollectedCents = 1200;
    practice.inputs.prescriptions.push_back(first);
    practice.inputs.patients.front().lastName = u"Berg;\nvon Au"_s;
    // Entered before the earlier appointment of 10 March, so the stored file also depends on the
    // dates being sorted.
    practice.appointment(100, DateTime::local(2025, 3, 17, 9), {kKg, kMt});
    practice.appointment(100, DateTime::local(2025, 3, 10, 9), {kKg});
    practice.appointment(100, DateTime::local(2025, 3, 24, 9), {kWt});

    Prescription second = Practice::prescription(200, 1);
    // No patient row has id 8, so name, birth date and insurer have to come from the prescription,
    // which is why they are filled in below.
    second.patientId = 8;
    second.firstName = u"Otto"_s;
    second.lastName = u"Meier"_s;
    second.birthDate = DateTime::local(1950, 12, 31);
    second.insuranceCompany = u"Barmer"_s;
    second.prescriptionCategory.reset();
    second.indicationKey.reset();
    second.coPaymentStatus = u"exempt"_s;
    practice.inputs.prescriptions.push_back(second);
    practice.appointment(200, DateTime::local(2025, 4, 1, 9), {kKg});

    const std::vector<GkvBillablePrescription> billable = practice.billable();
    ASSERT_EQ(billable.size(), 2u);
    const QByteArray csv = GkvBilling::buildExportCsv(billable, u"123456789"_s).toUtf8();
    // Compares bytes, so encoding, line ends, column order and the order of prescriptions are all
    // fixed by the stored file. An intended change of the format needs that file updated too.
    EXPECT_EQ(csv, fixture(u"gkv_abrechnung.csv"_s));
}

TEST(GkvBillingExport, LinesFieldsAndCleaning)
{
    Practice practice;
    practice.complete();
    practice.inputs.prescriptions.front().coPaymentCollectedCents = 500;
    practice.inputs.patients.front().firstName = u"An;na\r\n\n"_s;
    practice.inputs.patients.front().lastName = u"Berg"_s;
    // A third completed appointment for a count of 2: more than required still counts as complete.
    // It adds a second position and brings the total to 2 × 2000 + 2500 = 6500, so the co-payment
    // is 650 + 1000 = 1650.
    practice.appointment(100, DateTime::local(2025, 3, 12, 9), {kMt});
    GkvBillablePrescription billable = practice.only();
    // Both conditions stop the test because the column checks below rely on two lines and on mark
    // 3, which the collected 500 cents bring about.
    ASSERT_EQ(billable.positions.size(), 2u);
    ASSERT_EQ(billable.coPaymentMark, 3);

    const QString header = QString::fromUtf8(GkvBilling::kExportHeader);
    EXPECT_EQ(header.split(u';').size(), 23);
    const auto linesOf = [](const QString& csv) { return csv.split(u"\r\n"_s); };

    // Two positions: two lines; the co-payment and the collected amount on the first, the mark on both.
    QStringList lines = linesOf(GkvBilling::buildExportCsv({billable}, u"123456789"_s));
    // The header and two positions make three parts. A line break after the last line would add an
    // empty fourth one.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], header);
    const QStringList first = lines[1].split(u';');
    const QStringList second = lines[2].split(u';');
    ASSERT_EQ(first.size(), 23);
    ASSERT_EQ(second.size(), 23);
    EXPECT_EQ(first[4], u"An,na  Berg"_s) << "one blank per run of line breaks, then the joining blank";
    // These are the last three columns: co-payment, mark and collected amount. The amounts appear
    // on one line only, so adding up the columns over a prescription gives 1650 and 500 instead of
    // double.
    EXPECT_EQ(first.mid(20), (QStringList{u"1650"_s, u"3"_s, u"500"_s}));
    EXPECT_EQ(second.mid(20), (QStringList{u"0"_s, u"3"_s, u"0"_s}));
    EXPECT_EQ(first.mid(14, 6), (QStringList{u"X0501"_s, u"Krankengymnastik"_s, u"10.03.2025,17.03.2025"_s, u"2"_s,
                                            u"2000"_s, u"4000"_s}));

    // No practice IK: column 1 empty on every line; no insurer IK: column 2 empty.
    billable.insurerIk.reset();
    // The entry is a plain value, so it can be changed and written again without computing it
    // anew. Both missing IKs must leave empty columns, since omitting them would shift the name
    // and the prescription id that follow.
    lines = linesOf(GkvBilling::buildExportCsv({billable}, QString()));
    for (int i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(u";;AOK Bayern;100;"_s)) << lines[i].toStdString();
    }

    // A negative integer keeps its sign; an absent mark is empty.
    billable.coPaymentMark.reset();
    // Amounts that computeBillable is not expected to give here are set by hand to check how
    // numbers are written. With two dates at -250 the line total is worked out as -500 at export
    // time.
    billable.coPaymentCents = -5;
    billable.positions.resize(1);
    billable.positions[0].unitPriceCents = -250;
    lines = linesOf(GkvBilling::buildExportCsv({billable}, u"1"_s));
    EXPECT_EQ(lines[1].split(u';').mid(17), (QStringList{u"2"_s, u"-250"_s, u"-500"_s, u"-5"_s, u""_s, u"500"_s}));

    // No positions: no line; nothing after the last line.
    billable.positions.clear();
    // The line break stands before each position line rather than after it, so without positions
    // the result is exactly the header, the same as for an empty list.
    EXPECT_EQ(GkvBilling::buildExportCsv({billable}, u"1"_s), header);
    EXPECT_EQ(GkvBilling::buildExportCsv({}, u"1"_s), header);
}

// Checks the written text and the way back through the import reader, so quoting that looks right
// but cannot be read would fail as well.
TEST(GkvBillingExport, FieldsWithQuotesReadBackWhole)
{
    Practice practice;
    practice.complete();
    GkvBillablePrescription billable = practice.only();
    ASSERT_FALSE(billable.positions.empty());
    billable.positions.resize(1);
    // A description is quoted only when it contains a quotation mark, and the marks inside are
    // doubled. Semicolons become commas even inside quotes, so the last case does not come back as
    // it was entered but with a comma.
    const struct {
        QString description;
        QString written; // field 16 as it stands in the file
        QString read;    // as a standard reader gives it back
    } cases[] = {
        {u"Krankengymnastik"_s, u"Krankengymnastik"_s, u"Krankengymnastik"_s},
        {u"\"Spezial\" Massage"_s, u"\"\"\"Spezial\"\" Massage\""_s, u"\"Spezial\" Massage"_s},
        {u"KG \"am Gerät\"; Zusatz"_s, u"\"KG \"\"am Gerät\"\", Zusatz\""_s, u"KG \"am Gerät\", Zusatz"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        billable.positions[0].description = c.description;
        const QString csv = GkvBilling::buildExportCsv({billable}, u"123456789"_s);
        // The position number and the separators on both sides are part of the searched text, so a
        // missing or surplus quotation mark at either end is noticed.
        EXPECT_TRUE(csv.contains(u";X0501;"_s + c.written + u";"_s)) << csv.toStdString();
        const QList<QStringList> rows = patient_import::readDelimitedRows(csv.toUtf8());
        ASSERT_EQ(rows.size(), 2);
        ASSERT_EQ(rows[1].size(), 23);
        EXPECT_EQ(rows[1][15], c.read);
        // The columns next to the description are checked as well, because a misread quotation
        // mark would shift them or swallow them into the description.
        EXPECT_EQ(rows[1][14], u"X0501"_s);
        EXPECT_EQ(rows[1][16], u"10.03.2025,17.03.2025"_s) << "the dates keep their commas, unquoted";
    }
}

// The comparison is exact: "Paid" with a capital is not recognised. Unknown and empty values get
// the label of "created", so a misspelt status shows up as a new run and not as an error.
TEST(GkvBillingRuns, StatusLabels)
{
    const std::pair<const char*, const char*> cases[] = {{"created", "Erstellt"},   {"submitted", "Eingereicht"},
                                                         {"paid", "Bezahlt"},       {"rejected", "Abgesetzt"},
                                                         {"Paid", "Erstellt"},      {"", "Erstellt"}};
    for (const auto& [status, label] : cases)
        EXPECT_EQ(gkvBillingRunStatusLabel(QString::fromUtf8(status)), QString::fromUtf8(label)) << status;
}
