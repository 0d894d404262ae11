/*
 * Runs the demo seeder against a simulated backend with a local database and checks the practice
 * it leaves behind. The world builds the services, loads the practice and creates a new seeder for
 * every run, so a second run on the same world stands for a later program start. Results are read
 * in two ways: by counting backend rows and by loading entities sorted by id. The tests cover a
 * fresh practice, one with patients of its own, a failing write, difficult calendar dates and runs
 * cut off midway. The seeder's number and date helpers are checked directly.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/entities/appointment.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/entities/therapist.h"
#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/data/services/complaints/complaint_service_impl.h"
#include "app/data/services/office/office_service_impl.h"
#include "app/data/services/onboarding/demo_data_seeder.h"
#include "app/data/services/onboarding/demo_seeding_marker.h"
#include "app/utils/date_time_formatting.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// Holds the services a seeder needs for as long as the world lives, while the seeder itself lasts
// for one run. The order of the members matters: each DAO is declared before the service whose
// initialiser uses it.
struct SeederWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeDao> officeDao = sync_test::daoOf(database.db, &AppDatabase::officeDao);
    std::shared_ptr<OfficeServiceImpl> office = std::make_shared<OfficeServiceImpl>(
        OfficeServiceImpl::Dependencies{.client = client,
                                        .officeDao = officeDao,
                                        .userProfileDao = sync_test::daoOf(database.db, &AppDatabase::userProfileDao),
                                        .entities = sync_test::unowned(entities),
                                        .imagePicker = std::make_shared<media_test::FakeImagePicker>()},
        clock, scheduler);
    // Shared with the seeder, which sets it to true at the end of a run; the tests read it and set
    // it back.
    std::shared_ptr<ValueNotifier<bool>> calendarJump = std::make_shared<ValueNotifier<bool>>(false);
    std::shared_ptr<ComplaintDao> complaintDao = sync_test::daoOf(database.db, &AppDatabase::complaintDao);
    std::shared_ptr<ComplaintServiceImpl> complaints = std::make_shared<ComplaintServiceImpl>(client, complaintDao, clock);
    std::shared_ptr<HolidayServiceImpl> holidays = std::make_shared<HolidayServiceImpl>();

    // Prepares the practice before any seeding. The insurance scope has to be written to the
    // backend before the first load, otherwise the office service would start with the old value.
    // The log is emptied last, so that later checks see the seeder's messages and not those of the
    // set-up.
    explicit SeederWorld(std::optional<QString> insuranceScope = std::nullopt)
    {
        if (insuranceScope)
            run(service.from(u"office"_s).update(Row{{"insurance_scope", insuranceScope->toStdString()}}).eq(u"id"_s, officeA).execute());
        run(office->initialLoadFromRemote());
        // The lambda holds its own pointer to the office service and asks for the id when it is
        // needed, not now.
        links.setOfficeIdSource([office = office] { return office->getOfficeId(); });
        log.clear();
    }

    // Creates a new seeder each time, so nothing it remembers can pass from one run to the next.
    // Without a marker, a repeated run has just the stored data to tell it what is already there.
    void seed(std::shared_ptr<DemoSeedingMarker> marker = nullptr)
    {
        DemoDataSeeder seeder({.office = office,
                               .entities = sync_test::unowned(entities),
                               .children = sync_test::unowned(children),
                               .links = sync_test::unowned(links),
                               .therapistTreatments = sync_test::daoOf(database.db, &AppDatabase::therapistTreatmentDao),
                               .prescriptionTreatments = sync_test::daoOf(database.db, &AppDatabase::prescriptionTreatmentDao),
                               .client = client,
                               .documentVersion = [](const QString& type, const QList<OfficeDocument>&,
                                                     const std::optional<Office>& practice) {
                                   // Puts the practice's name into the version, so a consent with
                                   // "datenschutz-Praxis A" proves that the seeder passed the
                                   // loaded practice. Without a practice `value()` throws.
                                   return type + u"-"_s + practice.value().name.value_or(QString());
                               },
                               .complaints = complaints,
                               .pendingDemoCalendarJump = calendarJump,
                               .marker = std::move(marker),
                               .holidays = holidays},
                              clock);
        run(seeder.seed());
    }

    // Counts the practice's rows on the backend, for tables with or without an entity class.
    std::size_t count(const QString& table)
    {
        return run(service.from(table).select(u"id"_s).eq(u"office_id"_s, officeA).list()).size();
    }
    // Loads the entities through the entity service. Sorting by id makes the index the order of
    // creation, on which checks such as "patient i has therapist i % 2" depend.
    template<class T>
    std::vector<T> local()
    {
        std::vector<T> rows = run(entities.getAll<T>());
        std::sort(rows.begin(), rows.end(), [](const T& a, const T& b) { return a.id < b.id; });
        return rows;
    }
};

} // namespace

TEST(DemoDataSeeder, FillsAFreshPracticeAndAddsNothingTheSecondTime)
{
    SeederWorld w;
    w.seed();

    EXPECT_TRUE(w.calendarJump->value());
    const std::optional<Office> practice = w.run(w.office->getOffice());
    ASSERT_TRUE(practice);
    EXPECT_EQ(practice->name, u"Praxis A"_s); // a stored name stays
    EXPECT_EQ(practice->street, u"Musterstraße"_s);
    EXPECT_EQ(practice->city, u"Stuttgart"_s);
    EXPECT_EQ(practice->insuranceScope, u"both"_s);
    EXPECT_EQ(practice->appointmentDurationPreset, u"always_hour"_s);

    const std::vector<Therapist> therapists = w.local<Therapist>();
    ASSERT_EQ(therapists.size(), 2u);
    EXPECT_EQ(therapists[0].gender, u"female"_s);
    EXPECT_EQ(therapists[1].color, 1);
    // Eight of the 18 working periods belong to the second therapist, as checked below, which
    // leaves ten for the first.
    EXPECT_EQ(w.count(u"therapist_working_hours"_s), 18u);
    EXPECT_EQ(w.count(u"treatment"_s), w.rowsOf(u"default_treatment"_s).size());
    // Each of the two therapists is linked to every treatment.
    EXPECT_EQ(w.count(u"therapist_treatment"_s), 2 * w.count(u"treatment"_s));

    // The second therapist works Monday to Thursday only.
    const std::vector<Row> secondHours = w.run(
        w.service.from(u"therapist_working_hours"_s).select().eq(u"therapist_id"_s, *therapists[1].id).list());
    ASSERT_EQ(secondHours.size(), 8u);
    // The stored weekday counts from 0 for Monday, so values below 4 are Monday to Thursday.
    // `DateTime::weekday()` counts from 1.
    for (const Row& row : secondHours)
        EXPECT_LT(row["weekday"].get<int>(), 4);

    const std::vector<Patient> patients = w.local<Patient>();
    ASSERT_EQ(patients.size(), 50u);
    std::set<QString> emails;
    for (std::size_t i = 0; i < patients.size(); ++i) {
        SCOPED_TRACE(i);
        // Gender and therapist alternate, while each third patient from the first has statutory
        // insurance. Patient 4, for example, is female, privately insured and with the first
        // therapist.
        EXPECT_EQ(patients[i].gender, i % 2 == 0 ? u"female"_s : u"male"_s);
        EXPECT_EQ(patients[i].insuranceType, i % 3 == 0 ? u"law"_s : u"private"_s);
        EXPECT_EQ(patients[i].therapistId, therapists[i % 2].id);
        EXPECT_EQ(patients[i].phoneNumber, u"0170 "_s + QString::number(1000000 + int(i)));
        emails.insert(patients[i].email.value_or(QString()));
        // Demo patients carry the placeholder domain: no mail to them ever leaves the practice.
        EXPECT_TRUE(patients[i].email.value_or(QString()).endsWith(u"@demo.lumrik.invalid"_s));
    }
    // A set drops repeats, so 50 entries mean 50 different addresses.
    EXPECT_EQ(emails.size(), 50u);

    // A complaint with a short stroke on the body map for every second patient, the eight kinds in turn.
    const std::vector<Complaint> complaints = w.local<Complaint>();
    ASSERT_EQ(complaints.size(), 25u);
    EXPECT_EQ(w.count(u"pain_areas"_s), 25u);
    for (std::size_t n = 0; n < complaints.size(); ++n) {
        SCOPED_TRACE(n);
        // Complaint n belongs to patient 2n: complaint 5, say, to patient 10.
        EXPECT_EQ(complaints[n].patientId, *patients[2 * n].id);
        EXPECT_EQ(complaints[n].complaintDuration, u"seit einigen Wochen"_s);
        EXPECT_EQ(complaints[n].painCharacter, QStringList{u"ziehend"_s});
        EXPECT_FALSE(complaints[n].isCompleted);
    }
    EXPECT_EQ(complaints[0].description, u"Nackenverspannung"_s);
    EXPECT_EQ(complaints[0].painLevel, 4);
    // With eight kinds in turn, complaint 8 starts over with the kind of complaint 0.
    EXPECT_EQ(complaints[8].description, u"Nackenverspannung"_s);
    EXPECT_EQ(complaints[5].description, u"Ischias"_s);
    EXPECT_EQ(complaints[5].painLevel, 7);
    const Row& strokes = complaints[5].data["strokes"];
    ASSERT_EQ(strokes.size(), 1u);
    ASSERT_EQ(strokes[0].size(), 5u);
    // The stroke is a small cross around (0.7, 0.55): the centre, then 0.02 to each side in x,
    // then 0.02 to each side in y.
    const double wantX[] = {0.7, 0.72, 0.68, 0.7, 0.7};
    const double wantY[] = {0.55, 0.55, 0.55, 0.57, 0.53};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(strokes[0][k]["x"].get<double>(), wantX[k]);
        EXPECT_DOUBLE_EQ(strokes[0][k]["y"].get<double>(), wantY[k]);
    }

    // One prescription per patient, each linked to one treatment ("KG").
    const std::vector<Prescription> prescriptions = w.local<Prescription>();
    ASSERT_EQ(prescriptions.size(), 50u);
    EXPECT_EQ(w.count(u"prescription_treatment"_s), 50u);
    EXPECT_EQ(prescriptions[31].numberOfAppointments, 4);
    EXPECT_EQ(prescriptions[30].numberOfAppointments, 6);
    EXPECT_EQ(prescriptions[1].diagnosis, u"Lumbago"_s);

    // 48 appointments in the three weeks around today plus 24 of the old series, stored in blocks of 20.
    const std::vector<Appointment> appointments = w.local<Appointment>();
    ASSERT_EQ(appointments.size(), 72u);
    // Collects the number of rows in each insert; reads of the same table are left out. 20 + 20 +
    // 20 + 12 gives the 72 appointments, so a change of the block size shows here and not in the
    // counts.
    std::vector<std::size_t> blocks;
    for (const TableRequest& request : w.requestsTo(u"appointment"_s)) {
        if (request.method == TableMethod::Insert)
            blocks.push_back(request.body.size());
    }
    EXPECT_EQ(blocks, (std::vector<std::size_t>{20, 20, 20, 12}));
    const DateTime now = DateTime::now(w.clock);
    // Goes back to the Monday of this week: on a Wednesday, weekday 3, that is two days. Counting
    // in calendar days keeps the result at midnight.
    const DateTime monday = now.toLocal().dateOnly().addCalendarDays(-(now.toLocal().weekday() - 1));
    const DateTime windowStart = monday.addCalendarDays(-7);
    int inWindow = 0;
    for (const Appointment& appointment : appointments) {
        const DateTime start = appointment.start.toLocal();
        EXPECT_EQ(appointment.end.difference(appointment.start), std::chrono::minutes(60));
        // The end decides, not the start, so an appointment still going on counts as planned.
        EXPECT_EQ(appointment.status, appointment.end.isBefore(now) ? u"completed"_s : u"planned"_s);
        if (start.isBefore(windowStart)) {
            // The old series: Tuesdays, or the Wednesday after one that is a holiday (3 October 2023 here).
            EXPECT_TRUE(start.weekday() == 2 || (start.weekday() == 3 && start.day() == 4 && start.month() == 10))
                << DateTimeFormatting::formattedDate(start).toStdString();
            // Left out of the window count. With 48 inside and 72 in all, 24 belong to the old
            // series.
            continue;
        }
        ++inWindow;
        const QString time = u"%1:%2"_s.arg(start.hour(), 2, 10, QChar(u'0')).arg(start.minute(), 2, 10, QChar(u'0'));
        // The two therapists have separate sets of start times, the second 90 minutes after the
        // first: 09:00 and 10:30, 11:00 and 12:30, 14:00 and 15:30.
        if (appointment.therapistId == *therapists[0].id) {
            EXPECT_TRUE(time == u"09:00"_s || time == u"11:00"_s || time == u"14:00"_s) << time.toStdString();
        } else {
            EXPECT_TRUE(time == u"10:30"_s || time == u"12:30"_s || time == u"15:30"_s) << time.toStdString();
            // Weekday 5 is Friday, on which the second therapist has no working hours.
            EXPECT_NE(start.weekday(), 5);
        }
    }
    EXPECT_EQ(inWindow, 48);
    const std::vector<WaitlistEntry> waitlist = w.local<WaitlistEntry>();
    ASSERT_EQ(waitlist.size(), 3u);
    // The waiting list starts with the last patient.
    EXPECT_EQ(waitlist[0].patientId, *patients[49].id);
    EXPECT_EQ(waitlist[0].urgency, u"high"_s);
    EXPECT_EQ(waitlist[2].note, u""_s);

    // Two signed consents for every patient but each third one, of the current document versions.
    const std::vector<PatientSignature> consents = w.local<PatientSignature>();
    // Patients 0, 3, 6 and so on up to 48 have no consents. That is 17 of 50, and the other 33
    // with two each give 66.
    ASSERT_EQ(consents.size(), 66u);
    EXPECT_EQ(consents[0].patientId, *patients[1].id);
    EXPECT_EQ(consents[0].documentType, u"datenschutz"_s);
    EXPECT_EQ(consents[0].documentVersion, u"datenschutz-Praxis A"_s);
    EXPECT_EQ(consents[1].documentType, u"einwilligung"_s);
    EXPECT_EQ(consents[1].documentVersion, u"einwilligung-Praxis A"_s);
    EXPECT_EQ(consents[0].storagePath, u""_s);
    EXPECT_EQ(consents[0].signedAt, now.toLocal().dateOnly().addCalendarDays(-1));
    // The signature is dated to yesterday's midnight, so it lies before the moment the row was
    // created.
    EXPECT_TRUE(consents[0].signedAt.isBefore(consents[0].createdAt));

    // Nine invoices of the first patients whose series is over: paid, issued, draft in turn, each with two
    // items; the paid ones have a matching bank receipt.
    const std::vector<Invoice> invoices = w.local<Invoice>();
    ASSERT_EQ(invoices.size(), 9u);
    EXPECT_EQ(w.count(u"invoice_item"_s), 18u);
    for (std::size_t n = 0; n < invoices.size(); ++n) {
        SCOPED_TRACE(n);
        // The status follows n % 3, so invoices 0, 3 and 6 are paid, which explains the three
        // receipts further down.
        EXPECT_EQ(invoices[n].status, (QStringList{u"paid"_s, u"issued"_s, u"draft"_s})[int(n % 3)]);
        // For the drafts the helper gives no number, so this line also checks that a draft is
        // stored without one.
        EXPECT_EQ(invoices[n].publicInvoiceNumber, DemoDataSeeder::demoInvoiceNumber(w.officeA, int(n), now));
        EXPECT_EQ(invoices[n].payerType, u"self_pay"_s);
    }
    const std::vector<BankTransaction> receipts = w.local<BankTransaction>();
    ASSERT_EQ(receipts.size(), 3u);
    EXPECT_EQ(receipts[0].matchedInvoiceId, invoices[0].id);
    EXPECT_EQ(receipts[0].matchingStatus, u"matched"_s);
    // The payer is found by id, because which patients get an invoice depends on whose series is
    // over today.
    const auto payer = std::find_if(patients.begin(), patients.end(),
                                    [&](const Patient& patient) { return patient.id == invoices[0].patientId; });
    ASSERT_NE(payer, patients.end());
    EXPECT_EQ(receipts[0].counterpartyName, payer->firstName + u' ' + payer->lastName);
    EXPECT_FALSE(receipts[0].bookingDate.isAfter(now));

    // Set back so that the second run has to raise it again by itself.
    w.calendarJump->setValue(false);
    // No marker is passed here, so it is the stored data that keeps the second run from adding
    // anything.
    w.seed();
    EXPECT_TRUE(w.calendarJump->value());
    EXPECT_EQ(w.local<Invoice>().size(), 9u);
    EXPECT_EQ(w.local<BankTransaction>().size(), 3u);
    EXPECT_EQ(w.local<PatientSignature>().size(), 66u);
    EXPECT_EQ(w.local<Therapist>().size(), 2u);
    EXPECT_EQ(w.local<Patient>().size(), 50u);
    EXPECT_EQ(w.count(u"pain_areas"_s), 25u);
    EXPECT_EQ(w.local<Prescription>().size(), 50u);
    EXPECT_EQ(w.local<Appointment>().size(), 72u);
    EXPECT_EQ(w.local<WaitlistEntry>().size(), 3u);
    EXPECT_EQ(w.count(u"prescription_treatment"_s), 50u);
    EXPECT_EQ(w.count(u"therapist_working_hours"_s), 18u);
    EXPECT_EQ(w.count(u"therapist_treatment"_s), 2 * w.count(u"treatment"_s));
}

TEST(DemoDataSeeder, APracticeWithRealPatientsGetsNoDemoPatients)
{
    SeederWorld w(u"statutory_only"_s);
    Patient real;
    real.firstName = u"Erika"_s;
    real.lastName = u"Mustermann"_s;
    real.officeId = w.officeA;
    // Added through the entity service before the seeder runs, so the practice has one patient
    // that is not a demo patient.
    ASSERT_TRUE(w.run(w.entities.add<Patient>(real)));
    w.log.clear();

    w.seed();

    // Skipping the patients is reported in the log; the run itself does not fail.
    EXPECT_TRUE(w.log.contains(u"⚠️ Demo-Daten: Praxis hat bereits Patienten — keine Demo-Patientendaten angelegt."_s));
    const std::vector<Patient> patients = w.local<Patient>();
    // Erika is still the sole patient, and the steps that build on demo patients left nothing
    // behind.
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0].firstName, u"Erika"_s);
    EXPECT_TRUE(w.local<Prescription>().empty());
    EXPECT_EQ(w.count(u"pain_areas"_s), 0u);
    EXPECT_TRUE(w.local<Appointment>().empty());
    EXPECT_TRUE(w.local<WaitlistEntry>().empty());
    EXPECT_TRUE(w.local<Invoice>().empty());
    EXPECT_TRUE(w.local<PatientSignature>().empty());
    // The steps that do not touch patients still run.
    EXPECT_EQ(w.local<Therapist>().size(), 2u);
    EXPECT_EQ(w.count(u"therapist_working_hours"_s), 18u);
    EXPECT_TRUE(w.calendarJump->value());
}

TEST(DemoDataSeeder, AFailedComplaintIsLoggedAndTheRestOfTheDemoIsWritten)
{
    SeederWorld w;
    // The check for earlier complaints and the first complaint fail.
    w.controls.failNext(2, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"pain_areas"_s});
    w.seed();
    // Just the complaint whose write failed is missing, 25 - 1 = 24. The failed check before it
    // did not stop the others.
    EXPECT_EQ(w.count(u"pain_areas"_s), 24u);
    EXPECT_TRUE(w.log.contains(u"⚠️ Demo-Beschwerde nicht angelegt: Speichern fehlgeschlagen"_s));
    EXPECT_EQ(w.local<Prescription>().size(), 50u);
    EXPECT_TRUE(w.calendarJump->value());
}

TEST(DemoDataSeeder, DemoPatientsFollowThePracticesInsuranceScope)
{
    // Set before the practice is first loaded, so the seeder finds the narrower scope.
    SeederWorld w(u"statutory_only"_s);
    w.seed();
    const std::vector<Patient> patients = w.local<Patient>();
    ASSERT_EQ(patients.size(), 50u);
    // With both kinds allowed, two of three patients would be privately insured; here none may be,
    // and the invoices go to the insurance instead of the patient.
    for (const Patient& patient : patients)
        EXPECT_EQ(patient.insuranceType, u"law"_s);
    for (const Invoice& invoice : w.local<Invoice>())
        EXPECT_EQ(invoice.payerType, u"insurance"_s);
}

TEST(DemoDataSeeder, InvoiceNumbersAndPaymentDates)
{
    const DateTime december = DateTime::local(2026, 12, 15, 9, 0);
    // The number is "R", two digits each of year and month, a hyphen, the last three digits of the
    // practice id and the index in two digits: 2026-12, 123 and 0 give R2612-12300.
    EXPECT_EQ(DemoDataSeeder::demoInvoiceNumber(123, 0, december), u"R2612-12300"_s);
    EXPECT_EQ(DemoDataSeeder::demoInvoiceNumber(123, 1, december), u"R2612-12301"_s);
    // Indices 2, 5 and 8 are the drafts (n % 3 == 2) and have no number.
    EXPECT_EQ(DemoDataSeeder::demoInvoiceNumber(123, 2, december), std::nullopt);
    EXPECT_EQ(DemoDataSeeder::demoInvoiceNumber(123, 3, december), u"R2612-12303"_s);
    EXPECT_EQ(DemoDataSeeder::demoInvoiceNumber(4567, 8, december), std::nullopt);
    // Of the id 4567 just 567 is used, followed by 07.
    EXPECT_EQ(DemoDataSeeder::demoInvoiceNumber(4567, 7, december), u"R2612-56707"_s);

    // Six days later when that has passed; else yesterday 10:00, but never before the invoice.
    EXPECT_EQ(DemoDataSeeder::demoPaymentDate(DateTime::local(2026, 12, 1, 10), december), DateTime::local(2026, 12, 7, 10));
    // Six days later would be 17 December, after today, so yesterday at 10:00 is taken.
    EXPECT_EQ(DemoDataSeeder::demoPaymentDate(DateTime::local(2026, 12, 11, 10), december), DateTime::local(2026, 12, 14, 10));
    // Yesterday would lie before this invoice, so the payment falls on the invoice's own date.
    EXPECT_EQ(DemoDataSeeder::demoPaymentDate(DateTime::local(2026, 12, 15, 10), december), DateTime::local(2026, 12, 15, 10));
    // Yesterday at 10:00 is two hours after this invoice and may stand.
    EXPECT_EQ(DemoDataSeeder::demoPaymentDate(DateTime::local(2026, 12, 14, 8), december), DateTime::local(2026, 12, 14, 10));
}

TEST(DemoDataSeeder, BirthDatesLieInThePast)
{
    const DateTime now = DateTime::local(2026, 12, 15, 9, 0);
    // For index 0 the year goes back by the smallest step, 19: 2026 - 19 = 2007.
    EXPECT_EQ(DemoDataSeeder::demoBirthDate(0, now), DateTime::local(2007, 1, 1));
    // 91 is 7 * 13; 91 % 60 = 31, plus 19 gives 50 years, so 1976. The remainder stays below 60,
    // which keeps the step between 19 and 78 years.
    EXPECT_EQ(DemoDataSeeder::demoBirthDate(13, now), DateTime::local(2026 - (91 % 60 + 19), 2, 13));
}

// Seeded on any day of the year, the demo practice keeps to the calendar: no appointment on a weekend, a
// holiday of the practice's state or outside its therapist's working hours, none before its prescription,
// and every invoice dated after the last appointment of its prescription and after the prescription.
TEST(DemoDataSeeder, TheDemoKeepsToTheCalendarWhateverDayItIsSeeded)
{
    struct Case {
        const char* name;
        DateTime today;
    };
    // Earlier than the world's own clock: its session stays valid.
    const Case cases[] = {
        {"Christmas and New Year in the weeks around", DateTime::local(2022, 12, 27, 9, 0)},
        {"Epiphany on a Friday", DateTime::local(2023, 1, 4, 18, 0)},
        {"Good Friday and Easter Monday", DateTime::local(2023, 4, 11, 8, 0)},
        {"May Day on a Monday", DateTime::local(2023, 5, 2, 12, 0)},
        {"Ascension, Whit Monday, Corpus Christi", DateTime::local(2023, 5, 30, 7, 30)},
        {"German Unity Day on an old series' Tuesday", DateTime::local(2023, 11, 7, 9, 0)},
        {"a Sunday", DateTime::local(2023, 3, 12, 11, 0)},
    };
    // The same class the seeder is given. The test therefore checks that the demo agrees with the
    // holiday service, not that the service knows the right holidays.
    HolidayServiceImpl holidays;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeederWorld w;
        // Has to come before seeding, since the demo's dates are counted from this clock.
        w.clock.setMicros(c.today.microsecondsSinceEpoch());
        w.seed();
        const DateTime now = DateTime::now(w.clock);
        const std::optional<Office> practice = w.run(w.office->getOffice());
        ASSERT_TRUE(practice);
        // Holidays differ between the states, and the postal code tells the holiday service which
        // one applies.
        const std::optional<QString> postalCode = practice->zip;

        // Therapist -> weekday -> working periods in minutes of the day.
        std::map<qint64, std::multimap<int, std::pair<int, int>>> hours;
        for (const Row& row : w.run(w.service.from(u"therapist_working_hours"_s).select().eq(u"office_id"_s, w.officeA).list())) {
            const auto minutes = [&](const char* key) {
                return TimeOfDay::tryParse(QString::fromStdString(row[key].get<std::string>()))->minutesSinceMidnight();
            };
            hours[row["therapist_id"].get<qint64>()].insert(
                {row["weekday"].get<int>(), {minutes("start_time"), minutes("end_time")}});
        }
        std::map<qint64, DateTime> prescriptionDates;
        for (const Prescription& prescription : w.local<Prescription>())
            prescriptionDates[*prescription.id] = *prescription.date;

        const std::vector<Appointment> appointments = w.local<Appointment>();
        // The checks in the loop would pass on an empty list, so a minimum is required first.
        ASSERT_GT(appointments.size(), 40u);
        // Prescription to the end of its latest appointment, gathered in the loop for the invoices
        // further down.
        std::map<qint64, DateTime> lastEnd;
        for (const Appointment& appointment : appointments) {
            const DateTime start = appointment.start.toLocal();
            const DateTime end = appointment.end.toLocal();
            SCOPED_TRACE(DateTimeFormatting::formattedDateTime(start).toStdString());
            EXPECT_LT(start.weekday(), 6) << "not on a weekend";
            // The label is read just when the check fails, which is when the day is a holiday and
            // has one.
            EXPECT_FALSE(holidays.isHoliday(start, postalCode)) << holidays.holidayLabel(start, postalCode)->toStdString();
            bool inHours = false;
            // The stored weekday is one less than the one of `DateTime`: Tuesday is 2 here and 1
            // in the table. A therapist without hours gives an empty range, and the check below
            // fails.
            const auto [from, to] = hours[appointment.therapistId].equal_range(start.weekday() - 1);
            for (auto period = from; period != to; ++period) {
                // Start and end must lie in the same period, so an appointment that runs across
                // the break between two periods does not count as inside.
                inHours = inHours || (start.timeOfDay().minutesSinceMidnight() >= period->second.first
                                      && end.timeOfDay().minutesSinceMidnight() <= period->second.second);
            }
            EXPECT_TRUE(inHours) << "inside the therapist's working hours";
            const qint64 prescriptionId = *appointment.prescriptionId;
            EXPECT_FALSE(start.isBefore(prescriptionDates.at(prescriptionId))) << "not before its prescription";
            // Keeps the latest end, because the appointments come in the order of their ids and
            // not by date.
            if (!lastEnd.contains(prescriptionId) || appointment.end.isAfter(lastEnd[prescriptionId]))
                lastEnd[prescriptionId] = appointment.end;
        }

        const std::vector<Invoice> invoices = w.local<Invoice>();
        EXPECT_EQ(invoices.size(), 9u);
        for (const Invoice& invoice : invoices) {
            SCOPED_TRACE(invoice.publicInvoiceNumber.value_or(u"Entwurf"_s).toStdString());
            ASSERT_TRUE(invoice.prescriptionId);
            // Guards the `at` calls below, which would throw for a prescription without
            // appointments.
            ASSERT_TRUE(lastEnd.contains(*invoice.prescriptionId)) << "an invoice bills appointments";
            // Written as "not before", so an invoice made at the very end of the last appointment
            // is allowed.
            EXPECT_FALSE(invoice.createdAt.isBefore(lastEnd.at(*invoice.prescriptionId)));
            EXPECT_FALSE(invoice.createdAt.isBefore(prescriptionDates.at(*invoice.prescriptionId)));
            EXPECT_FALSE(invoice.createdAt.isAfter(now)) << "not dated in the future";
            // An invoice without an issue date is passed over; where there is one it must equal
            // the creation date.
            if (invoice.issuedAt) {
                EXPECT_EQ(*invoice.issuedAt, invoice.createdAt);
            }
        }
    }
}

namespace {

// Counts every function call as a write, whatever it does, and table requests unless they select.
// The result is used to spread the stopping points over a run.
bool isWrite(const LoggedRequest& request)
{
    return request.kind == RequestKind::DatabaseFunction || request.kind == RequestKind::ServerFunction
           || (request.kind == RequestKind::Table && request.operation != u"select"_s);
}

// The whole demo practice, counted in the backend.
void expectCompleteDemo(SeederWorld& w)
{
    // Counted on the backend, so rows that exist just in the local database do not make the demo
    // complete.
    EXPECT_EQ(w.count(u"therapist"_s), 2u);
    EXPECT_EQ(w.count(u"therapist_working_hours"_s), 18u);
    EXPECT_EQ(w.count(u"treatment"_s), w.rowsOf(u"default_treatment"_s).size());
    EXPECT_EQ(w.count(u"therapist_treatment"_s), 2 * w.count(u"treatment"_s));
    EXPECT_EQ(w.count(u"patient"_s), 50u);
    EXPECT_EQ(w.count(u"pain_areas"_s), 25u);
    EXPECT_EQ(w.count(u"prescription"_s), 50u);
    EXPECT_EQ(w.count(u"prescription_treatment"_s), 50u);
    EXPECT_EQ(w.count(u"appointment"_s), 72u);
    EXPECT_EQ(w.count(u"patient_signature"_s), 66u);
    EXPECT_EQ(w.count(u"invoice"_s), 9u);
    EXPECT_EQ(w.count(u"invoice_item"_s), 18u);
    EXPECT_EQ(w.count(u"bank_transaction"_s), 3u);
    EXPECT_EQ(w.count(u"waitlist_entries"_s), 3u);
}

} // namespace

// The program ends between two writes of the demo practice, at ten points spread over the run. The marker
// written before the first write tells the next start to finish the run, which then completes the
// practice without writing anything twice; a run ended before its first write leaves no practice at all.
TEST(DemoDataSeeder, ARunEndedBetweenTwoWritesIsCompletedAtTheNextStart)
{
    // An uninterrupted run comes first and measures how many writes the demo takes, so the
    // stopping points move along when the seeder changes.
    int writes = 0;
    {
        SeederWorld w;
        w.seed(std::make_shared<DemoSeedingMarker>(std::make_shared<InMemoryPreferences>()));
        // Requests of other clients, which are not part of the run, are left out of the count.
        for (const LoggedRequest& request : w.controls.requests())
            writes += request.clientId == w.backend.userClientId() && isWrite(request) ? 1 : 0;
        expectCompleteDemo(w);
    }
    // With more than 20 writes the ten points lie at least two writes apart.
    ASSERT_GT(writes, 20);
    for (int point = 0; point < 10; ++point) {
        // With 55 writes, for example, the points are 0, 5, 11, 16 and so on up to 49. The last
        // one still lies before the end, so each run is cut short.
        const int stopAfter = point * writes / 10;
        SCOPED_TRACE(stopAfter);
        SeederWorld w;
        const auto preferences = std::make_shared<InMemoryPreferences>();
        // The same marker serves both runs, as a stored mark would outlast a restart of the
        // program.
        const auto marker = std::make_shared<DemoSeedingMarker>(preferences);
        w.controls.stopAfterWrites(stopAfter, BackendError(u"Programm beendet"_s));
        try {
            w.seed(marker);
        } catch (...) {
            // The run ends where the backend stopped.
        }
        // The backend has to accept writes again before the next run can finish the demo.
        w.controls.stopNothing();
        if (!marker->pending(w.officeA)) {
            // Ended before the marker: nothing of the demo was written, the wizard asks again.
            EXPECT_EQ(w.count(u"therapist"_s), 0u);
            EXPECT_EQ(w.count(u"patient"_s), 0u);
            // No mark is acceptable just for the run stopped before its first write. A later stop
            // without one would mean that the mark was missing or cleared too early.
            EXPECT_EQ(stopAfter, 0);
            continue;
        }

        // The next start: a new seeder over the same data.
        w.calendarJump->setValue(false);
        // Not wrapped in a `try`: the run that completes the demo has to get through without an
        // exception.
        w.seed(marker);
        // A finished run takes the mark away, so a later start does not take it for an interrupted
        // one.
        EXPECT_FALSE(marker->pending(w.officeA).has_value());
        expectCompleteDemo(w);
        // The counts above come from the backend; these two check that the entity service shows
        // the same, with nothing doubled.
        EXPECT_EQ(w.local<Invoice>().size(), 9u);
        EXPECT_EQ(w.local<Appointment>().size(), 72u);
    }
}
