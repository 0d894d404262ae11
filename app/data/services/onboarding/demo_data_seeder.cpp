/*
 * Fills a practice with demo data, from its address over treatments, therapists and patients to
 * appointments, invoices and a waiting list. seed() runs the steps in a fixed order and hands the
 * ids of one step to the next; patients are told apart by their position in the id list, which
 * decides their sample values. A marker remembers an unfinished run, and most steps look for rows
 * of an earlier run before they write. Steps that catch an error set incomplete_, which keeps the
 * marker for the next start. The insurance scope found in the first step shapes patients and
 * invoices later.
 */
#include "app/data/services/onboarding/demo_data_seeder.h"

#include <algorithm>
#include <exception>
#include <set>

#include <QSet>
#include <QStringList>

#include "app/data/database/daos/prescription_treatment_dao.h"
#include "app/data/database/daos/therapist_treatment_dao.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_treatment.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/data/services/complaints/complaint_service.h"
#include "app/data/services/office/german_federal_state.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/onboarding/default_treatment_import.h"
#include "app/data/services/onboarding/demo_seeding_marker.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/backend/practice_invoice_number.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "platform/time/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Holds pointers to string literals, which live as long as the program; seedTherapists turns them
// into QStrings when it needs them.
struct DemoTherapist {
    const char16_t* firstName;
    const char16_t* lastName;
    const char16_t* gender;
    const char16_t* image;
};
// seedTherapists reads entries 0 and 1, so the table needs at least two.
const DemoTherapist demoTherapists[] = {
    {u"Lena", u"Hoffmann", u"female", u"asset://assets/images/demo/therapeutin.webp"},
    {u"Jonas", u"Weber", u"male", u"asset://assets/images/demo/therapeut.webp"},
};

// Compared exactly, including case, with the short names of the practice's treatments; a match is
// assigned to the therapists.
const QStringList demoTreatmentShortNames{u"KG"_s,     u"KGG"_s,    u"MT"_s, u"MLD-30"_s, u"MLD-45"_s,
                                          u"KG-ZNS"_s, u"KG-PNF"_s, u"WT"_s, u"EL"_s,     u"MA"_s};

// This list and the male one hold 25 names each, the modulus seedPatients uses. Patients 0 and 1
// both take index 0 of their list, patients 48 and 49 index 24.
const QStringList femaleFirstNames{
    u"Anna"_s,    u"Marie"_s,  u"Sophie"_s,  u"Laura"_s,    u"Julia"_s,   u"Lisa"_s,   u"Katharina"_s,
    u"Sarah"_s,   u"Lea"_s,    u"Hannah"_s,  u"Johanna"_s,  u"Clara"_s,   u"Emma"_s,   u"Paula"_s,
    u"Nina"_s,    u"Carla"_s,  u"Helena"_s,  u"Ida"_s,      u"Frieda"_s,  u"Greta"_s,  u"Mila"_s,
    u"Sabine"_s,  u"Petra"_s,  u"Monika"_s,  u"Claudia"_s};
const QStringList maleFirstNames{
    u"Lukas"_s,   u"Felix"_s,  u"Paul"_s,    u"Jonas"_s,    u"Leon"_s,    u"Max"_s,    u"Tim"_s,
    u"David"_s,   u"Simon"_s,  u"Jan"_s,     u"Moritz"_s,   u"Niklas"_s,  u"Florian"_s, u"Tobias"_s,
    u"Stefan"_s,  u"Michael"_s, u"Thomas"_s, u"Andreas"_s,  u"Markus"_s,  u"Peter"_s,  u"Frank"_s,
    u"Oliver"_s,  u"Ben"_s,    u"Emil"_s,    u"Anton"_s};
// Fifty different surnames for fifty patients, so no surname repeats. The e-mail addresses are
// built from the names and differ for the same reason.
const QStringList lastNames{
    u"Schmidt"_s,  u"Schneider"_s, u"Fischer"_s,  u"Meyer"_s,    u"Wagner"_s,   u"Becker"_s,   u"Schulz"_s,
    u"Koch"_s,     u"Richter"_s,   u"Klein"_s,    u"Wolf"_s,     u"Neumann"_s,  u"Schwarz"_s,  u"Zimmermann"_s,
    u"Braun"_s,    u"Hofmann"_s,   u"Hartmann"_s, u"Lange"_s,    u"Schmitt"_s,  u"Werner"_s,   u"Krause"_s,
    u"Meier"_s,    u"Lehmann"_s,   u"Schmid"_s,   u"Schulze"_s,  u"Maier"_s,    u"Herrmann"_s, u"Walter"_s,
    u"Peters"_s,   u"Kaiser"_s,    u"Fuchs"_s,    u"Lang"_s,     u"Scholz"_s,   u"Jung"_s,     u"Vogel"_s,
    u"Friedrich"_s, u"Keller"_s,   u"Berger"_s,   u"Roth"_s,     u"Frank"_s,    u"Beck"_s,     u"Lorenz"_s,
    u"Baumann"_s,  u"Franke"_s,    u"Albrecht"_s, u"Winter"_s,   u"Ludwig"_s,   u"Sommer"_s,   u"Graf"_s,
    u"Seidel"_s};

// Street, postal code and city stay together as one entry, so a patient's town fits the postal
// code.
struct DemoAddress {
    const char16_t* street;
    const char16_t* zip;
    const char16_t* city;
};
const DemoAddress demoAddresses[] = {
    {u"Königstraße", u"70173", u"Stuttgart"},     {u"Marienstraße", u"70178", u"Stuttgart"},
    {u"Hauptstätter Straße", u"70180", u"Stuttgart"}, {u"Wilhelmsplatz", u"70182", u"Stuttgart"},
    {u"Neckarstraße", u"70190", u"Stuttgart"},    {u"Vaihinger Straße", u"70567", u"Stuttgart"},
    {u"Bahnhofstraße", u"71063", u"Sindelfingen"}, {u"Marktplatz", u"71634", u"Ludwigsburg"},
    {u"Esslinger Straße", u"73728", u"Esslingen am Neckar"}, {u"Stuttgarter Straße", u"70736", u"Fellbach"},
};
// A larger number would start to repeat surnames, as seedPatients takes them modulo 50.
constexpr int kDemoPatients = 50;

// The x and y values are the centre of the stroke that seedComplaints draws, in the coordinates of
// the stored drawing.
struct ComplaintTemplate {
    const char16_t* description;
    int pain;
    double x;
    double y;
};
const ComplaintTemplate complaintTemplates[] = {
    {u"Nackenverspannung", 4, 0.36, 0.2},       {u"Schulterschmerzen", 5, 0.3, 0.3},
    {u"Rückenschmerzen (LWS)", 6, 0.34, 0.55},  {u"Knieschmerzen", 5, 0.4, 0.78},
    {u"Schulter hinten", 3, 0.66, 0.3},         {u"Ischias", 7, 0.7, 0.55},
    {u"Wadenschmerzen", 4, 0.64, 0.86},         {u"Ellenbogen (Tennisarm)", 5, 0.33, 0.42},
};
// One short stroke around a complaint's place: the place itself and four small steps from it.
const double strokeOffsets[5][2] = {{0, 0}, {0.02, 0}, {-0.02, 0}, {0, 0.02}, {0, -0.02}};

// Eight diagnoses and four physicians; seedPrescriptions picks by position modulo 8 and modulo 4,
// so those numbers must follow a change of the lists.
const QStringList diagnoses{u"Cervikalsyndrom"_s,         u"Lumbago"_s,
                            u"Impingement-Syndrom Schulter"_s, u"Gonarthrose"_s,
                            u"Zustand nach Kreuzbandplastik"_s, u"Epicondylitis humeri radialis"_s,
                            u"Ischialgie"_s,              u"Sprunggelenksdistorsion"_s};
const QStringList physicians{u"Dr. med. Karin Albers"_s, u"Dr. med. Martin Vogt"_s, u"Dr. med. Susanne Brandt"_s,
                             u"Dr. med. Thomas Reuter"_s};

// Patients with an old, used-up prescription and a completed series, but no current appointments.
const std::vector<int> oldSeriesPositions{31, 32, 34, 35, 37, 38};
// Takes the index in the patient id list, not a database id.
bool isOldSeries(int position)
{
    return std::find(oldSeriesPositions.begin(), oldSeriesPositions.end(), position) != oldSeriesPositions.end();
}

// The order is tied to demoInvoiceNumber: index 2 is the draft, and that function gives no number
// when n % 3 is 2.
const char16_t* const invoiceStatuses[] = {u"paid", u"issued", u"draft"};
// Nine gives three invoices of each status. The same number moves the practice's invoice counter
// past the demo's block.
constexpr int kDemoInvoices = 9;

// Inside the working hours the demo gives each therapist (8–12 and 13–16; 10–14 and 15–19), an hour long.
const int startHours[2][3] = {{9, 11, 14}, {10, 12, 15}};
// Used as the practice's default postal code and as the place whose holidays apply when the
// practice's own code belongs to no German state.
constexpr char16_t kDemoPostalCode[] = u"70173";
// Appointments sent per request; a failed request loses one block at most, not the whole calendar.
constexpr int kAppointmentBlock = 20;

// The patient and the preferred therapist are not part of the template; seedWaitlist adds them by
// position.
struct WaitlistTemplate {
    const char16_t* availability;
    int minutes;
    const char16_t* note;
    const char16_t* urgency;
};
const WaitlistTemplate waitlistTemplates[] = {
    {u"Montags und mittwochs ab 16 Uhr", 60, u"Möchte möglichst zeitnah starten.", u"high"},
    {u"Dienstag- und Donnerstagvormittag", 30, u"Nur vormittags, danach Schicht.", u"normal"},
    {u"Freitags ab 14 Uhr, sonst flexibel", 60, u"", u"normal"},
};

// Takes only the calendar day from the argument and sets the local time anew, so the clock time
// stays right when the offset from UTC changes.
DateTime at(const DateTime& day, int hour, int minute)
{
    return DateTime::local(day.year(), day.month(), day.day(), hour, minute);
}

// The stored value trimmed when it holds text; otherwise the demo default (a stored value stays).
std::optional<QString> defaultUnlessSet(const std::optional<QString>& stored, const QString& fallback)
{
    // No value means that the practice already has text of its own here; a blank or missing one
    // yields the fallback.
    if (stored && !stored->trimmed().isEmpty())
        return std::nullopt;
    return fallback;
}

// Weekdays count from 0 for Monday here, while DateTime::weekday() as used by isWorkday counts
// Monday as 1.
TherapistWorkingHour hour(const DateTime& now, qint64 therapistId, qint64 officeId, int weekday, TimeOfDay start,
                          TimeOfDay end)
{
    TherapistWorkingHour row;
    row.createdAt = now;
    row.therapistId = therapistId;
    row.weekday = weekday;
    row.startTime = start;
    row.endTime = end;
    row.officeId = officeId;
    row.weekIndex = 0;
    return row;
}

} // namespace

// The scope passed in is only a start value; seedPractice replaces it from the practice row before
// patients are made.
DemoDataSeeder::DemoDataSeeder(Dependencies dependencies, Clock& clock, InsuranceScope insuranceScope)
    : deps_(std::move(dependencies)), clock_(clock), insuranceScope_(insuranceScope)
{
}

DemoDataSeeder::~DemoDataSeeder() = default;

DateTime DemoDataSeeder::demoBirthDate(int position, const DateTime& now)
{
    // Gives 19 to 78 years. Position 10: 70 % 60 + 19 = 29.
    const int age = (7 * position) % 60 + 19;
    // The day lies between 1 and 25, so it exists in February too. Position 10 gets month 11 and
    // day 30 % 27 + 1 = 4. As only the years are subtracted, the patient is a year younger until
    // the birthday.
    return DateTime::local(now.toLocal().year() - age, position % 12 + 1, (3 * position) % 27 + 1);
}

qint64 DemoDataSeeder::demoInvoiceCounterBase(qint64 officeId)
{
    // Leaves a block of 100 numbers per base: practice 1234 gives 234 * 100 = 23400.
    return (officeId % 1000) * 100;
}

std::optional<QString> DemoDataSeeder::demoInvoiceNumber(qint64 officeId, int n, const DateTime& now)
{
    // Every third invoice is a draft and has no number yet. It still uses up its n, so n = 3
    // continues with base + 3.
    if (n % 3 == 2)
        return std::nullopt;
    return practiceInvoiceNumber(demoInvoiceCounterBase(officeId) + n, now.microsecondsSinceEpoch());
}

// The result is not earlier than the invoice and, for an invoice dated up to now, not in the
// future.
DateTime DemoDataSeeder::demoPaymentDate(const DateTime& invoiceDate, const DateTime& now)
{
    // Six days later is the normal case. With now at noon on day 20, an invoice of day 10 is paid
    // on day 16.
    const DateTime candidate = invoiceDate.addCalendarDays(6);
    if (!candidate.isAfter(now))
        return candidate;
    // For an invoice of day 17 the sixth day is still to come, so the payment moves to day 19 at
    // 10 o'clock.
    const DateTime yesterday = now.toLocal().dateOnly().addCalendarDays(-1);
    const DateTime fallback = DateTime::local(yesterday.year(), yesterday.month(), yesterday.day(), 10);
    // An invoice of today lies after yesterday's fallback and is therefore paid at its own date.
    return fallback.isAfter(invoiceDate) ? fallback : invoiceDate;
}

bool DemoDataSeeder::isWorkday(const DateTime& day, int lastWorkday, const std::optional<QString>& postalCode) const
{
    // The caller chooses the last working day, 5 for Friday or 4 for Thursday. Both also exclude
    // the weekend.
    if (day.weekday() > lastWorkday)
        return false;
    // Without a holiday service only the weekday decides.
    if (!deps_.holidays)
        return true;
    // A practice abroad or without a postal code still closes on the holidays of the demo's own town.
    const std::optional<QString> where = germanFederalStateForPostalCode(postalCode)
                                             ? postalCode
                                             : std::optional<QString>(QString::fromUtf16(kDemoPostalCode));
    return !deps_.holidays->isHoliday(day, where);
}

// Later steps build on earlier ones, so the order matters: ids come before the rows that refer to
// them, and appointments before the invoices that bill them. An exception a step does not catch
// leaves this method before the marker is finished.
QCoro::Task<void> DemoDataSeeder::seed()
{
    const qint64 officeId = co_await deps_.office->getOfficeId();
    // Steps only ever set the flag, so a seeder used a second time has to clear it first.
    incomplete_ = false;
    // Without a marker each call counts as a fresh run.
    std::optional<DemoSeedingMarker::Run> run = deps_.marker ? deps_.marker->pending(officeId) : std::nullopt;
    const bool resuming = run.has_value();
    if (!run) {
        bool anyPatient = false;
        const std::vector<Patient> existing = co_await deps_.entities->getAll<Patient>();
        // Deleted patients do not count, so a practice that has only those still receives demo
        // patients.
        for (const Patient& patient : existing)
            anyPatient = anyPatient || !patient.deleted;
        // The answer is stored before anything is written. Asked again after an interruption, the
        // demo's own patients would look like real ones and the rest of their data would be left
        // out.
        run = DemoSeedingMarker::Run{.withPatients = !anyPatient};
        if (deps_.marker)
            deps_.marker->begin(officeId, *run);
    } else {
        devLog(u"Demo-Daten: ein unterbrochener Lauf wird fortgesetzt."_s);
    }
    // Has to come before seedPatients and seedInvoices, which read the insurance scope it sets.
    co_await seedPractice();
    std::vector<Treatment> treatments = co_await seedTreatments(officeId, resuming);
    std::vector<qint64> therapistIds = co_await seedTherapists(officeId);
    // The task gets a name before it is awaited, as do those below; with g++ 12, temporaries
    // inside a co_await expression cause trouble.
    QCoro::Task<void> links = seedTherapistTreatments(therapistIds, treatments);
    co_await std::move(links);
    QCoro::Task<void> hours = seedWorkingHours(officeId, therapistIds);
    co_await std::move(hours);
    // An empty list from here makes the patient-based steps return without writing.
    QCoro::Task<std::vector<qint64>> patientsTask = seedPatients(officeId, therapistIds, run->withPatients);
    const std::vector<qint64> patientIds = co_await std::move(patientsTask);
    QCoro::Task<void> complaints = seedComplaints(officeId, patientIds);
    co_await std::move(complaints);
    QCoro::Task<std::map<qint64, qint64>> prescriptionsTask = seedPrescriptions(officeId, patientIds);
    const std::map<qint64, qint64> prescriptions = co_await std::move(prescriptionsTask);
    // Must come before seedInvoices, which reads the stored appointments to find finished series.
    QCoro::Task<void> appointments = seedAppointments(officeId, therapistIds, patientIds, prescriptions);
    co_await std::move(appointments);
    QCoro::Task<void> prescriptionLinks = seedPrescriptionTreatments(prescriptions, treatments);
    co_await std::move(prescriptionLinks);
    QCoro::Task<void> consents = seedConsents(officeId, patientIds);
    co_await std::move(consents);
    QCoro::Task<void> invoices = seedInvoices(officeId, patientIds, prescriptions, treatments);
    co_await std::move(invoices);
    QCoro::Task<void> waitlist = seedWaitlist(officeId, patientIds, therapistIds);
    co_await std::move(waitlist);
    // The marker stays when a step reported a failure, so the next run counts as resumed and fills
    // the gaps.
    if (deps_.marker && !incomplete_)
        deps_.marker->finish(officeId);
    else if (incomplete_)
        devLog(u"⚠️ Demo-Daten unvollständig — der nächste Start ergänzt den Rest."_s);
    // Set even when some steps were incomplete, but not when an exception ended the run. The
    // notifier must be present, as nothing checks it for null.
    deps_.pendingDemoCalendarJump->setValue(true);
}

QCoro::Task<void> DemoDataSeeder::seedPractice()
{
    const std::optional<Office> office = co_await deps_.office->getOffice();
    // Reads a text field through a member pointer and yields nothing for a missing practice, so
    // the lines below need no null check of their own.
    const auto stored = [&office](std::optional<QString> Office::*field) {
        return office ? (*office).*field : std::optional<QString>();
    };
    PracticeDataUpdate data;
    data.name = defaultUnlessSet(stored(&Office::name), u"Demo-Praxis"_s);
    data.street = defaultUnlessSet(stored(&Office::street), u"Musterstraße"_s);
    data.houseNumber = defaultUnlessSet(stored(&Office::houseNumber), u"1"_s);
    data.zip = defaultUnlessSet(stored(&Office::zip), QString::fromUtf16(kDemoPostalCode));
    data.city = defaultUnlessSet(stored(&Office::city), u"Stuttgart"_s);
    data.phoneNumber = defaultUnlessSet(stored(&Office::phoneNumber), u"0711 1234567"_s);
    co_await deps_.office->updatePracticeData(std::move(data));

    // Kept in the member because seedPatients derives the insurance types and seedInvoices the
    // payer from it.
    if (office)
        insuranceScope_ = insuranceScopeFromValue(office->insuranceScope, office->gkvEnabled);
    // Without a stored scope the demo uses both kinds of insurance. This comes after the
    // assignment above and overrides it, so the member and the written value agree.
    if (!office || !office->insuranceScope) {
        insuranceScope_ = InsuranceScope::both;
        co_await deps_.office->updateInsuranceScope(InsuranceScope::both);
    }
    // Unlike the address fields, the preset and the slot length are written without a look at the
    // stored values, on a resumed run as well.
    QString preset = u"always_hour"_s;
    co_await deps_.office->updateAppointmentDurationPreset(std::move(preset));
    co_await deps_.office->updateSlotLength(30);
}

QCoro::Task<std::vector<Treatment>> DemoDataSeeder::seedTreatments(qint64 officeId, bool resuming)
{
    std::vector<Treatment> treatments = co_await deps_.entities->getAll<Treatment>();
    // Done before the emptiness check, so a practice with only deleted treatments receives the
    // catalogue.
    std::erase_if(treatments, [](const Treatment& treatment) { return treatment.deleted; });
    // A practice with treatments keeps its own; a resumed run adds those of the catalogue it did not get to
    // (the import skips the names it finds).
    if (!treatments.empty() && !resuming)
        co_return treatments;
    // The remaining treatments are passed along as the names to skip. Errors of the import are not
    // caught here and end the run.
    QCoro::Task<int> importing = importDefaultTreatments(deps_.client, deps_.entities, treatments, officeId);
    co_await std::move(importing);
    // The import returns only a count, so the list is read again to obtain the new ids.
    treatments = co_await deps_.entities->getAll<Treatment>();
    std::erase_if(treatments, [](const Treatment& treatment) { return treatment.deleted; });
    co_return treatments;
}

// Returns at most two ids. Their order gives the therapist position, whose parity later decides
// hours and working days.
QCoro::Task<std::vector<qint64>> DemoDataSeeder::seedTherapists(qint64 officeId)
{
    std::vector<qint64> ids;
    const std::vector<Therapist> existing = co_await deps_.entities->getAll<Therapist>();
    for (const Therapist& therapist : existing) {
        // Takes the first two live therapists as they come, whether they are the demo's or the
        // practice's own.
        if (!therapist.deleted && therapist.id && ids.size() < 2)
            ids.push_back(*therapist.id);
    }
    // One existing therapist is enough; no second one is added to fill up.
    if (!ids.empty())
        co_return ids;

    std::vector<Therapist> therapists;
    for (int i = 0; i < 2; ++i) {
        const DemoTherapist& demo = demoTherapists[i];
        Therapist therapist;
        therapist.firstName = QString::fromUtf16(demo.firstName);
        therapist.lastName = QString::fromUtf16(demo.lastName);
        therapist.color = i % 10;
        therapist.imageUrl = QString::fromUtf16(demo.image);
        therapist.officeId = officeId;
        therapist.roles = u"physiotherapist"_s;
        therapist.gender = QString::fromUtf16(demo.gender);
        therapist.active = true;
        therapist.deleted = false;
        therapists.push_back(std::move(therapist));
    }
    // Both in one request: an interruption leaves none or both.
    std::exception_ptr failure;
    try {
        const std::vector<Therapist> added = co_await deps_.entities->addAll<Therapist>(std::move(therapists));
        for (const Therapist& therapist : added) {
            if (therapist.id)
                ids.push_back(*therapist.id);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Leaves the list empty and the run goes on: patients then have no therapist, and no working
    // hours or appointments are made.
    if (failure) {
        incomplete_ = true;
        devLog(u"⚠️ Demo-Therapeuten nicht angelegt: "_s + describeError(failure));
    }
    co_return ids;
}

// Assigns the same selection of treatments to each therapist that has no links yet.
QCoro::Task<void> DemoDataSeeder::seedTherapistTreatments(std::vector<qint64> therapistIds, std::vector<Treatment> treatments)
{
    if (therapistIds.empty() || treatments.empty())
        co_return;
    // A therapist with links of his own was done by an earlier run.
    std::set<qint64> linked;
    try {
        const std::vector<TherapistTreatment> links = co_await deps_.therapistTreatments->getAll();
        // If the read fails, the set stays empty and each therapist is treated as unlinked.
        for (const TherapistTreatment& link : links)
            linked.insert(link.therapistId);
    } catch (...) {
        // An unreadable link table does not keep the demo from being seeded.
    }

    std::vector<qint64> chosen;
    for (const Treatment& treatment : treatments) {
        // The short name must be present before it is compared, and a treatment without an id
        // cannot be linked.
        if (treatment.id && treatment.shortName && demoTreatmentShortNames.contains(*treatment.shortName))
            chosen.push_back(*treatment.id);
    }
    // A practice whose short names match none of the list gets its first five treatments instead,
    // or fewer when it has fewer.
    if (chosen.empty()) {
        for (std::size_t i = 0; i < treatments.size() && i < 5; ++i) {
            if (treatments[i].id)
                chosen.push_back(*treatments[i].id);
        }
    }
    std::exception_ptr failure;
    // The try block surrounds the loop, so the first failure also skips the therapists after it.
    try {
        for (const qint64 therapistId : therapistIds) {
            if (linked.contains(therapistId))
                continue;
            QCoro::Task<void> adding =
                deps_.links->addAssociations<TherapistTreatment, Therapist, Treatment>(therapistId, chosen);
            co_await std::move(adding);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        incomplete_ = true;
        devLog(u"⚠️ Demo-Behandlungen nicht zugewiesen: "_s + describeError(failure));
    }
}

QCoro::Task<void> DemoDataSeeder::seedWorkingHours(qint64 officeId, std::vector<qint64> therapistIds)
{
    const DateTime now = DateTime::now(clock_);
    for (std::size_t t = 0; t < therapistIds.size(); ++t) {
        const qint64 therapistId = therapistIds[t];
        std::vector<TherapistWorkingHour> rows;
        const bool even = t % 2 == 0;
        // Monday to Friday for even positions, Monday to Thursday for odd ones. With two rows a
        // day that makes 10 or 8 rows. lastWorkdayOf in seedAppointments relies on the same
        // pattern.
        for (int weekday = 0; weekday <= (even ? 4 : 3); ++weekday) {
            if (even) {
                rows.push_back(hour(now, therapistId, officeId, weekday, TimeOfDay{8, 0}, TimeOfDay{12, 0}));
                rows.push_back(hour(now, therapistId, officeId, weekday, TimeOfDay{13, 0}, TimeOfDay{16, 0}));
            } else {
                rows.push_back(hour(now, therapistId, officeId, weekday, TimeOfDay{10, 0}, TimeOfDay{14, 0}));
                rows.push_back(hour(now, therapistId, officeId, weekday, TimeOfDay{15, 0}, TimeOfDay{19, 0}));
            }
        }
        // Declared inside the loop, so a failure for one therapist does not keep the next from
        // getting hours.
        std::exception_ptr failure;
        bool stored = false;
        try {
            stored = co_await deps_.children->replaceAllForParent<TherapistWorkingHour>(therapistId, std::move(rows));
        } catch (...) {
            failure = std::current_exception();
        }
        // A false result without an exception is a failure too and leaves the run incomplete.
        if (failure || !stored) {
            incomplete_ = true;
            devLog(u"⚠️ Demo-Arbeitszeiten nicht angelegt: "_s + (failure ? describeError(failure) : u"Speichern fehlgeschlagen"_s));
        }
    }
}

// Returns the patient ids in the order that the later steps use as positions.
QCoro::Task<std::vector<qint64>> DemoDataSeeder::seedPatients(qint64 officeId, std::vector<qint64> therapistIds,
                                                               bool withPatients)
{
    std::vector<qint64> ids;
    if (!withPatients) {
        // Real patients never get made-up consents, invoices or appointments.
        devLog(u"⚠️ Demo-Daten: Praxis hat bereits Patienten — keine Demo-Patientendaten angelegt."_s);
        co_return ids;
    }
    // The run began without patients, so live ones are those an earlier part of it wrote (in one request),
    // in their order.
    std::vector<Patient> existing = co_await deps_.entities->getAll<Patient>();
    // Rows without an id have to go before the sort, which dereferences the ids.
    std::erase_if(existing, [](const Patient& patient) { return patient.deleted || !patient.id; });
    if (!existing.empty()) {
        // Ordering by id restores the positions of the first run. Old series, consents and waiting
        // list depend on the position, so another order would give them to other patients.
        std::sort(existing.begin(), existing.end(), [](const Patient& a, const Patient& b) { return *a.id < *b.id; });
        for (const Patient& patient : existing)
            ids.push_back(*patient.id);
        co_return ids;
    }

    const DateTime now = DateTime::now(clock_);
    std::vector<Patient> patients;
    for (int i = 0; i < kDemoPatients; ++i) {
        // Even positions are female, odd ones male. Halving the position steps through each name
        // list without gaps.
        const bool female = i % 2 == 0;
        const DemoAddress& address = demoAddresses[i % 10];
        Patient patient;
        patient.gender = female ? u"female"_s : u"male"_s;
        patient.firstName = (female ? femaleFirstNames : maleFirstNames)[(i / 2) % 25];
        patient.lastName = lastNames[i % 50];
        patient.street = QString::fromUtf16(address.street);
        // With 50 patients this gives the numbers 1 to 50.
        patient.houseNumber = QString::number(i % 60 + 1);
        patient.zip = QString::fromUtf16(address.zip);
        patient.city = QString::fromUtf16(address.city);
        patient.phoneNumber = u"0170 "_s + QString::number(1000000 + i);
        // Lower-cased first and last name at the demo recipient domain. The surname makes the
        // address unique within the fifty.
        patient.email = patient.firstName.toLower() + u'.' + patient.lastName.toLower() + u"@"_s + QString::fromLatin1(kDemoRecipientDomain);
        patient.birthDate = demoBirthDate(i, now);
        switch (insuranceScope_) {
        case InsuranceScope::statutoryOnly:
            patient.insuranceType = u"law"_s;
            break;
        case InsuranceScope::privateOnly:
            patient.insuranceType = u"private"_s;
            break;
        case InsuranceScope::both:
            // Positions 0, 3, 6 up to 48 are "law", 17 of 50; the other 33 are private.
            patient.insuranceType = i % 3 == 0 ? u"law"_s : u"private"_s;
            break;
        }
        // The check also keeps the modulo from dividing by zero. With two therapists the patients
        // alternate between them.
        if (!therapistIds.empty())
            patient.therapistId = therapistIds[std::size_t(i) % therapistIds.size()];
        patient.officeId = officeId;
        patient.coPaymentExempt = false;
        patient.beihilfe = false;
        patient.birthdayGreetingsEnabled = true;
        patient.appointmentRemindersEnabled = true;
        patient.reviewRequestsEnabled = true;
        patient.recallEmailsEnabled = true;
        patient.newsletterEnabled = true;
        patient.postalDispatch = false;
        patient.deleted = false;
        patients.push_back(std::move(patient));
    }

    std::exception_ptr failure;
    try {
        const std::vector<Patient> added = co_await deps_.entities->addAll<Patient>(std::move(patients));
        for (const Patient& patient : added) {
            if (patient.id)
                ids.push_back(*patient.id);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Continues with an empty list, so the steps that need patients are skipped in this run.
    if (failure) {
        incomplete_ = true;
        devLog(u"⚠️ Demo-Patienten nicht angelegt: "_s + describeError(failure));
        ids.clear();
    }
    co_return ids;
}

// Gives every second patient one complaint with a small drawing. Without a complaint service it
// does nothing, and the run does not count as incomplete for that.
QCoro::Task<void> DemoDataSeeder::seedComplaints(qint64 officeId, std::vector<qint64> patientIds)
{
    if (patientIds.empty() || !deps_.complaints)
        co_return;
    for (std::size_t i = 0; i < patientIds.size(); i += 2) {
        // A patient with a complaint got it from an earlier run.
        bool seeded = false;
        try {
            // One check per patient, so a resumed run adds only the missing complaints. If the
            // check fails, the patient counts as not seeded.
            seeded = !(co_await deps_.complaints->loadForPatient(patientIds[i])).empty();
        } catch (...) {
            // An unanswered check does not keep the demo from being seeded.
        }
        if (seeded)
            continue;
        // Halving first makes the templates follow one another: patient 2 gets template 1, patient
        // 14 template 7 and patient 16 template 0 again.
        const ComplaintTemplate& complaint = complaintTemplates[(i / 2) % 8];
        // For the first template, centred at 0.36 and 0.2, the points are (0.36, 0.2), (0.38,
        // 0.2), (0.34, 0.2), (0.36, 0.22) and (0.36, 0.18).
        Row stroke = Row::array();
        for (std::size_t k = 0; k < std::size(strokeOffsets); ++k)
            stroke.push_back(Row{{"x", complaint.x + strokeOffsets[k][0]}, {"y", complaint.y + strokeOffsets[k][1]}});
        // The drawing holds a list of strokes, each a list of points, so even a single stroke
        // needs the outer array.
        Row strokes = Row::array();
        strokes.push_back(std::move(stroke));
        Row drawing{{"v", 1}, {"strokeWidth", 18}, {"strokes", std::move(strokes)}};
        // Named, not braced inside the co_await: g++ 12 cannot keep an initializer list's array alive there.
        QStringList character;
        character << u"ziehend"_s;
        std::optional<Complaint> created;
        std::exception_ptr failure;
        try {
            created = co_await deps_.complaints->create(officeId, patientIds[i], QString::fromUtf16(complaint.description),
                                                        u"seit einigen Wochen"_s, complaint.pain, std::move(character),
                                                        std::move(drawing));
        } catch (...) {
            failure = std::current_exception();
        }
        // No result counts like an exception. The loop continues with the next patient in both
        // cases.
        if (failure || !created) {
            incomplete_ = true;
            devLog(u"⚠️ Demo-Beschwerde nicht angelegt: "_s + (failure ? describeError(failure) : u"Speichern fehlgeschlagen"_s));
        }
    }
}

// Returns one prescription id per patient id, the map through which appointments, treatments and
// invoices find their prescription.
QCoro::Task<std::map<qint64, qint64>> DemoDataSeeder::seedPrescriptions(qint64 officeId, std::vector<qint64> patientIds)
{
    std::map<qint64, qint64> byPatient;
    if (patientIds.empty())
        co_return byPatient;
    std::exception_ptr failure;
    try {
        const std::vector<Prescription> existing = co_await deps_.entities->getAll<Prescription>();
        for (const Prescription& prescription : existing) {
            // With several live prescriptions for a patient, the last one read wins.
            if (!prescription.deleted && prescription.patientId && prescription.id)
                byPatient[*prescription.patientId] = *prescription.id;
        }
        // New prescriptions go out in a single request, so live ones mean that this step is done.
        if (!byPatient.empty())
            co_return byPatient;

        // The insurance type is read back from the stored patients, because only their ids are
        // handed over.
        std::map<qint64, std::optional<QString>> insuranceTypes;
        const std::vector<Patient> patients = co_await deps_.entities->getAll<Patient>();
        for (const Patient& patient : patients) {
            if (patient.id)
                insuranceTypes[*patient.id] = patient.insuranceType;
        }
        const DateTime now = DateTime::now(clock_);
        const DateTime today = now.toLocal().dateOnly();
        // Issued before the first appointment the demo gives them (from the Monday a week ago on).
        const DateTime windowStart = today.addCalendarDays(-(today.weekday() - 1) - 7);
        std::vector<Prescription> prescriptions;
        for (int i = 0; i < int(patientIds.size()); ++i) {
            const qint64 patientId = patientIds[std::size_t(i)];
            const bool old = isOldSeries(i);
            Prescription prescription;
            // An old series is dated 63 days back. Its first appointment lies at most 61 days
            // back, on a Sunday: 6 days to Monday and 55 more. The others are dated 0 to 20 days
            // before last week's Monday.
            prescription.date = old ? today.addCalendarDays(-63) : windowStart.addCalendarDays(-(i % 21));
            // Four matches the four weekly appointments that seedAppointments makes for an old
            // series, so it is used up.
            prescription.numberOfAppointments = old ? 4 : 6;
            prescription.patientId = patientId;
            prescription.officeId = officeId;
            prescription.createdAt = now;
            const auto found = insuranceTypes.find(patientId);
            prescription.insuredType = found == insuranceTypes.end() ? std::nullopt : found->second;
            prescription.diagnosis = diagnoses[i % 8];
            prescription.doctor = physicians[i % 4];
            prescription.deleted = false;
            prescription.manuallyBillable = false;
            prescription.isFollowUp = false;
            prescription.urgent = false;
            prescription.imported = false;
            prescriptions.push_back(std::move(prescription));
        }
        const std::vector<Prescription> added = co_await deps_.entities->addAll<Prescription>(std::move(prescriptions));
        // The map is built from the returned rows, since the ids exist only after storing.
        for (const Prescription& prescription : added) {
            if (prescription.patientId && prescription.id)
                byPatient[*prescription.patientId] = *prescription.id;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        incomplete_ = true;
        devLog(u"⚠️ Demo-Rezepte nicht angelegt: "_s + describeError(failure));
        // Without prescriptions the appointments and invoices are skipped, as both need a
        // prescription id.
        byPatient.clear();
    }
    co_return byPatient;
}

// Plans two kinds of appointments, three weeks around today and the finished old series, and then
// writes them in blocks. Therapists and patients are chosen by position, and days on which the
// practice is closed are left out.
QCoro::Task<void> DemoDataSeeder::seedAppointments(qint64 officeId, std::vector<qint64> therapistIds,
                                                   std::vector<qint64> patientIds, std::map<qint64, qint64> prescriptions)
{
    if (therapistIds.empty() || patientIds.empty())
        co_return;
    // Here the patients exist but their prescriptions do not, so the reason is logged instead of
    // returning silently.
    if (prescriptions.empty()) {
        devLog(u"❌ Demo-Daten: keine Rezepte vorhanden — Termine wären nicht speicherbar (appointment.prescription_id ist NOT NULL)."_s);
        co_return;
    }
    // Blocks are written whole, in order: the live ones are the first blocks of an earlier part of the run.
    std::size_t written = 0;
    const std::vector<Appointment> existing = co_await deps_.entities->getAll<Appointment>();
    for (const Appointment& appointment : existing)
        written += appointment.deleted ? 0 : 1;

    const std::optional<Office> practice = co_await deps_.office->getOffice();
    const std::optional<QString> postalCode = practice ? practice->zip : std::nullopt;
    const DateTime now = DateTime::now(clock_);
    const DateTime today = now.toLocal().dateOnly();
    // Monday of the current week; on a Sunday that is six days back.
    const DateTime monday = today.addCalendarDays(-(today.weekday() - 1));
    const int patientCount = int(patientIds.size());
    // Every second therapist works Monday to Thursday (seedWorkingHours).
    const auto lastWorkdayOf = [](int therapistPosition) { return therapistPosition % 2 == 0 ? 5 : 4; };
    // Uses at() on the prescription map, which throws for an unknown patient, so both callers
    // check contains() first.
    const auto appointmentFor = [&](qint64 patientId, qint64 therapistId, const DateTime& start, bool completed) {
        Appointment appointment;
        appointment.patientId = patientId;
        appointment.therapistId = therapistId;
        appointment.prescriptionId = prescriptions.at(patientId);
        appointment.officeId = officeId;
        appointment.start = start;
        appointment.end = start.add(std::chrono::minutes(60));
        // An appointment that ended before now is completed even when the caller did not ask for
        // it, so last week does not show as planned.
        appointment.status = completed || appointment.end.isBefore(now) ? u"completed"_s : u"planned"_s;
        appointment.type = u"physiotherapie"_s;
        return appointment;
    };

    std::vector<Appointment> appointments;
    // Runs on across days and therapists, so the patients take turns. It does not advance on a
    // closed day or for an absent therapist.
    int k = 0;
    // From last week's Monday to next week's Sunday. Without holidays and with two therapists that
    // makes 15 and 12 working days, two attempts on each, so 54 attempts in all.
    for (int offset = -7; offset <= 13; ++offset) {
        const DateTime day = monday.addCalendarDays(offset);
        if (!isWorkday(day, 5, postalCode))
            continue;
        for (int t = 0; t < int(therapistIds.size()); ++t) {
            // The check above covers the whole practice up to Friday; this one also leaves out the
            // Friday of therapists at odd positions.
            if (!isWorkday(day, lastWorkdayOf(t), postalCode))
                continue;
            for (int attempt = 0; attempt < 2; ++attempt, ++k) {
                // With 50 patients, k = 50 comes back to position 0, so the first few patients get
                // a second appointment.
                const int position = k % patientCount;
                const qint64 patientId = patientIds[std::size_t(position)];
                // Old series get no current appointments. The skipped attempt still moves k on, so
                // the next patient takes the following attempt.
                if (isOldSeries(position) || !prescriptions.contains(patientId))
                    continue;
                // Since k grows along with attempt, the index moves by two and the therapist's two
                // hours of a day differ. With k = 0 it is index 0, 9 o'clock, and then (1 + 1) % 3
                // = 2, 14 o'clock.
                const int hourOfDay = startHours[t % 2][(k + attempt) % 3];
                appointments.push_back(appointmentFor(patientId, therapistIds[std::size_t(t)],
                                                      at(day, hourOfDay, t % 2 == 0 ? 0 : 30), false));
            }
        }
    }
    for (int j = 0; j < int(oldSeriesPositions.size()); ++j) {
        const int position = oldSeriesPositions[std::size_t(j)];
        // With fewer patients than usual some positions do not exist; the size test has to come
        // first, as it protects the index access.
        if (position >= patientCount || !prescriptions.contains(patientIds[std::size_t(position)]))
            continue;
        const int therapistPosition = j % int(therapistIds.size());
        const int hourOfDay = therapistPosition % 2 == 0 ? 10 : 11;
        // Counted from this week's Monday, the four days are 55, 48, 41 and 34 days back before
        // any shift.
        for (int week = 0; week < 4; ++week) {
            // Tuesdays, or the next day the practice is open.
            DateTime day = monday.addCalendarDays(-7 * (8 - week) + 1);
            // Moves only forward, so the appointment cannot slip before the date of its
            // prescription.
            while (!isWorkday(day, lastWorkdayOf(therapistPosition), postalCode))
                day = day.addCalendarDays(1);
            appointments.push_back(appointmentFor(patientIds[std::size_t(position)],
                                                  therapistIds[std::size_t(therapistPosition)], at(day, hourOfDay, 0),
                                                  true));
        }
    }

    if (written >= appointments.size())
        co_return;
    appointments.erase(appointments.begin(), appointments.begin() + std::ptrdiff_t(written));
    int created = 0;
    // Blocks of 20, and the end is capped at the size: 72 appointments make 20, 20, 20 and 12.
    for (std::size_t first = 0; first < appointments.size(); first += kAppointmentBlock) {
        std::vector<Appointment> block(appointments.begin() + std::ptrdiff_t(first),
                                       appointments.begin() + std::ptrdiff_t(std::min(first + kAppointmentBlock, appointments.size())));
        std::exception_ptr failure;
        try {
            const std::vector<Appointment> added = co_await deps_.entities->addAll<Appointment>(std::move(block));
            created += int(added.size());
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            incomplete_ = true;
            devLog(u"⚠️ Demo-Termine (Block ab %1) nicht angelegt: "_s.arg(first) + describeError(failure));
        }
    }
    // Tells an empty calendar apart from a partly filled one; both figures refer to this run.
    if (created == 0)
        devLog(u"❌ Demo-Daten: KEIN einziger Termin angelegt (%1 versucht) — Kalender bleibt leer."_s.arg(appointments.size()));
    else
        devLog(u"✅ Demo-Daten: %1 von %2 Terminen angelegt."_s.arg(created).arg(appointments.size()));
}

// Links each prescription to one treatment, the same for all of them.
QCoro::Task<void> DemoDataSeeder::seedPrescriptionTreatments(std::map<qint64, qint64> prescriptions,
                                                             std::vector<Treatment> treatments)
{
    if (prescriptions.empty() || treatments.empty())
        co_return;
    std::set<qint64> linked;
    try {
        const std::vector<PrescriptionTreatment> links = co_await deps_.prescriptionTreatments->getAll();
        for (const PrescriptionTreatment& link : links)
            linked.insert(link.prescriptionId);
    } catch (...) {
        // An unreadable link table does not keep the demo from being seeded.
    }
    // Prefers the treatment with short name "KG" and otherwise takes the first. The list is not
    // empty at this point, so front() is valid. A missing short name does not match.
    const auto kg = std::find_if(treatments.begin(), treatments.end(),
                                 [](const Treatment& treatment) { return treatment.shortName == u"KG"_s; });
    const Treatment& treatment = kg != treatments.end() ? *kg : treatments.front();
    // A treatment without an id cannot be linked, so the step ends without marking the run
    // incomplete.
    if (!treatment.id)
        co_return;
    const qint64 treatmentId = *treatment.id;
    std::exception_ptr failure;
    try {
        for (const auto& [patientId, prescriptionId] : prescriptions) {
            // Leaves out prescriptions that have links. If the links could not be read, the set is
            // empty and none are left out.
            if (linked.contains(prescriptionId))
                continue;
            QCoro::Task<void> adding = deps_.links->addAssociations<PrescriptionTreatment, Prescription, Treatment>(
                prescriptionId, std::vector<qint64>{treatmentId});
            co_await std::move(adding);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        incomplete_ = true;
        devLog(u"⚠️ Demo-Rezept-Behandlungen nicht angelegt: "_s + describeError(failure));
    }
}

// Adds three waiting list entries in one request, unless the practice has a live entry already.
QCoro::Task<void> DemoDataSeeder::seedWaitlist(qint64 officeId, std::vector<qint64> patientIds,
                                               std::vector<qint64> therapistIds)
{
    // Three different patients are needed, and the index arithmetic below relies on at least three
    // ids.
    if (patientIds.size() < 3)
        co_return;
    std::exception_ptr failure;
    try {
        const std::vector<WaitlistEntry> existing = co_await deps_.entities->getAll<WaitlistEntry>();
        for (const WaitlistEntry& entry : existing) {
            if (!entry.deleted)
                co_return;
        }
        const DateTime now = DateTime::now(clock_);
        std::vector<WaitlistEntry> entries;
        for (std::size_t w = 0; w < 3; ++w) {
            const WaitlistTemplate& demo = waitlistTemplates[w];
            WaitlistEntry entry;
            entry.createdAt = now;
            entry.officeId = officeId;
            // Counts from the end of the list: with 50 patients the entries go to positions 49, 48
            // and 47.
            entry.patientId = patientIds[patientIds.size() - 1 - w];
            // Two therapists are preferred in the order first, second, first; without any the
            // preference stays empty.
            if (!therapistIds.empty())
                entry.preferredTherapistId = therapistIds[w % therapistIds.size()];
            entry.urgency = QString::fromUtf16(demo.urgency);
            entry.durationDays = 14;
            entry.appointmentMinutes = demo.minutes;
            entry.note = QString::fromUtf16(demo.note);
            entry.availabilityText = QString::fromUtf16(demo.availability);
            entry.availabilitySlots = u"[]"_s;
            entry.deleted = false;
            entries.push_back(std::move(entry));
        }
        co_await deps_.entities->addAll<WaitlistEntry>(std::move(entries));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        incomplete_ = true;
        devLog(u"⚠️ Demo-Warteliste nicht angelegt: "_s + describeError(failure));
    }
}

// Writes invoices, their bank receipts and their items in that order, since receipts and items
// carry the invoice id. Invoices found from an earlier run are not made again, but missing
// receipts and items are added to them.
QCoro::Task<void> DemoDataSeeder::seedInvoices(qint64 officeId, std::vector<qint64> patientIds,
                                               std::map<qint64, qint64> prescriptions, std::vector<Treatment> treatments)
{
    if (patientIds.empty() || prescriptions.empty())
        co_return;
    std::exception_ptr failure;
    try {
        // The invoices go in one request, so live ones are all of an earlier part of the run; its receipts
        // and items are looked up one by one.
        std::vector<Invoice> added = co_await deps_.entities->getAll<Invoice>();
        std::erase_if(added, [](const Invoice& invoice) { return invoice.deleted || !invoice.id; });
        std::sort(added.begin(), added.end(), [](const Invoice& a, const Invoice& b) { return *a.id < *b.id; });
        std::map<qint64, QString> names;
        const std::vector<Patient> patients = co_await deps_.entities->getAll<Patient>();
        for (const Patient& patient : patients) {
            if (patient.id)
                names[*patient.id] = (patient.firstName + u' ' + patient.lastName).trimmed();
        }
        // The first treatment sets the price when it has one above zero; otherwise 3500 cents are
        // used. Total and items are built from this one value, so they agree.
        const qint64 unitPrice = !treatments.empty() && treatments.front().priceCents > 0 ? treatments.front().priceCents : 3500;
        const QString itemText = treatments.empty() ? u"Krankengymnastik (KG)"_s : treatments.front().name;

        const DateTime now = DateTime::now(clock_);
        // An invoice bills a finished series: its patients are those whose appointments all lie in the
        // past, and it is dated after the last of them and after the prescription.
        std::map<qint64, DateTime> lastEnd;
        std::set<qint64> stillOpen;
        const std::vector<Appointment> appointments = co_await deps_.entities->getAll<Appointment>();
        for (const Appointment& appointment : appointments) {
            // Appointments without a prescription cannot be matched to an invoice and are left
            // out.
            if (appointment.deleted || !appointment.prescriptionId)
                continue;
            const qint64 prescriptionId = *appointment.prescriptionId;
            // A single appointment that has not ended yet keeps the whole prescription from being
            // billed.
            if (!appointment.end.isBefore(now))
                stillOpen.insert(prescriptionId);
            const auto found = lastEnd.find(prescriptionId);
            // Keeps the latest end per prescription, whatever order the rows arrive in.
            if (found == lastEnd.end() || appointment.end.isAfter(found->second))
                lastEnd[prescriptionId] = appointment.end;
        }
        std::map<qint64, DateTime> prescriptionDates;
        const std::vector<Prescription> storedPrescriptions = co_await deps_.entities->getAll<Prescription>();
        for (const Prescription& prescription : storedPrescriptions) {
            if (prescription.id && prescription.date)
                prescriptionDates[*prescription.id] = *prescription.date;
        }
        std::vector<Invoice> invoices;
        // The loop does not start when invoices exist already, and it stops at nine or when the
        // patients run out.
        for (int position = 0; added.empty() && position < int(patientIds.size()) && int(invoices.size()) < kDemoInvoices;
             ++position) {
            const qint64 patientId = patientIds[std::size_t(position)];
            if (!prescriptions.contains(patientId))
                continue;
            const qint64 prescriptionId = prescriptions.at(patientId);
            const auto last = lastEnd.find(prescriptionId);
            // With 50 patients, two therapists and no holidays, positions 0 to 3 have a second
            // appointment late next week and are passed over. The first invoice then goes to
            // position 4, seen on Tuesday of last week.
            if (last == lastEnd.end() || stillOpen.contains(prescriptionId))
                continue;
            // The morning after the last appointment, or now when that morning has not come yet.
            const DateTime dayAfter = last->second.toLocal().dateOnly().addCalendarDays(1);
            DateTime date = DateTime::local(dayAfter.year(), dayAfter.month(), dayAfter.day(), 10);
            // Happens when the last appointment was today. The date still lies after that
            // appointment, which has already ended.
            if (date.isAfter(now))
                date = now;
            if (const auto issued = prescriptionDates.find(prescriptionId);
                issued != prescriptionDates.end() && date.isBefore(issued->second)) {
                continue; // a prescription dated after its own appointments bills nothing
            }
            // Counts the invoices made so far, not the patients, so passed-over patients leave no
            // gap in status or number.
            const int n = int(invoices.size());
            Invoice invoice;
            invoice.status = QString::fromUtf16(invoiceStatuses[n % 3]);
            invoice.publicInvoiceNumber = demoInvoiceNumber(officeId, n, now);
            // A draft has not been issued, so it has a creation date only.
            if (invoice.status != u"draft")
                invoice.issuedAt = date;
            invoice.createdAt = date;
            // Follows the scope of the practice, not the insurance type of the single patient.
            invoice.payerType = insuranceScope_ == InsuranceScope::statutoryOnly ? u"insurance"_s : u"self_pay"_s;
            invoice.type = u"prescription"_s;
            invoice.currency = u"EUR"_s;
            // Two items at the unit price are written below, for example 2 * 3500 = 7000 cents.
            invoice.totalCents = 2 * unitPrice;
            invoice.patientId = patientId;
            invoice.prescriptionId = prescriptionId;
            invoice.officeId = officeId;
            invoice.deleted = false;
            invoices.push_back(std::move(invoice));
        }
        if (added.empty())
            added = co_await deps_.entities->addAll<Invoice>(std::move(invoices));
        // The practice's own invoices continue the demo's numbers. The row is made before the await: g++ 12
        // cannot keep a braced list alive across a suspension.
        Row counter = Row::object();
        // The first number behind the demo's block. For practice 1234 that is 23400 + 9 = 23409,
        // while the demo uses n from 0 to 8.
        counter["invoice_number_next"] = demoInvoiceCounterBase(officeId) + kDemoInvoices;
        co_await deps_.entities->updateFields<Office>(officeId, std::move(counter));

        QSet<QString> received;
        const std::vector<BankTransaction> booked = co_await deps_.entities->getAll<BankTransaction>();
        for (const BankTransaction& receipt : booked) {
            // Deleted receipts do not count, so a receipt that was deleted is made again.
            if (!receipt.deleted)
                received.insert(receipt.externalId);
        }
        std::vector<BankTransaction> receipts;
        for (const Invoice& invoice : added) {
            // Only paid invoices have a receipt. The key must be built exactly like externalId
            // below, or a resumed run would book the same payment twice.
            if (!invoice.id || invoice.status != u"paid" || received.contains(u"demo-"_s + QString::number(*invoice.id)))
                continue;
            const QString id = QString::number(*invoice.id);
            BankTransaction receipt;
            receipt.externalId = u"demo-"_s + id;
            receipt.hash = u"demo-"_s + id;
            receipt.matchedInvoiceId = invoice.id;
            receipt.matchedPublicInvoiceNumber = invoice.publicInvoiceNumber;
            receipt.matchingStatus = u"matched"_s;
            // The receipt holds currency units, the invoice cents: 7000 becomes 70.0.
            receipt.amount = double(invoice.totalCents) / 100.0;
            receipt.currency = u"EUR"_s;
            // An invoice without a public number is named by its id instead.
            receipt.purpose = u"Rechnung "_s + invoice.publicInvoiceNumber.value_or(id);
            receipt.bookingText = u"Gutschrift"_s;
            const auto name = names.find(invoice.patientId);
            receipt.counterpartyName = name == names.end() ? u"Patient"_s : name->second;
            // The creation date equals the issue date for the paid demo invoices, so the payment
            // is placed after the invoice.
            receipt.bookingDate = demoPaymentDate(invoice.createdAt, now);
            receipt.valueDate = receipt.bookingDate;
            receipt.createdAt = now;
            receipt.updatedAt = now;
            receipt.officeId = officeId;
            receipt.deleted = false;
            receipts.push_back(std::move(receipt));
        }
        if (!receipts.empty()) {
            // Caught separately, so failed receipts do not keep the items below from being
            // written.
            std::exception_ptr receiptFailure;
            try {
                co_await deps_.entities->addAll<BankTransaction>(std::move(receipts));
            } catch (...) {
                receiptFailure = std::current_exception();
            }
            if (receiptFailure) {
                incomplete_ = true;
                devLog(u"⚠️ Demo-Kontoeingänge nicht angelegt: "_s + describeError(receiptFailure));
            }
        }

        for (const Invoice& invoice : added) {
            if (!invoice.id)
                continue;
            const std::vector<InvoiceItem> storedItems = co_await deps_.children->getAllForParent<InvoiceItem>(*invoice.id);
            // An invoice that has items is left alone. The check is made per invoice, as an
            // interruption can fall between two of them.
            if (!storedItems.empty())
                continue;
            InvoiceItem item;
            item.invoiceId = *invoice.id;
            item.officeId = officeId;
            item.description = itemText;
            item.quantity = 1;
            item.unitPriceCents = unitPrice;
            item.totalCents = unitPrice;
            item.createdAt = invoice.createdAt;
            item.deleted = false;
            // Two equal lines, which add up to the total of 2 * unitPrice. The vector gets a name
            // before the co_await below.
            std::vector<InvoiceItem> items{item, item};
            std::exception_ptr itemFailure;
            bool stored = false;
            try {
                stored = co_await deps_.children->replaceAllForParent<InvoiceItem>(*invoice.id, std::move(items));
            } catch (...) {
                itemFailure = std::current_exception();
            }
            // Marks the run incomplete and goes on to the next invoice.
            if (itemFailure || !stored) {
                incomplete_ = true;
                devLog(u"⚠️ Demo-Rechnungspositionen nicht angelegt: "_s
                       + (itemFailure ? describeError(itemFailure) : u"Speichern fehlgeschlagen"_s));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        incomplete_ = true;
        devLog(u"⚠️ Demo-Rechnungen nicht angelegt: "_s + describeError(failure));
    }
}

// Records two consents each for two thirds of the patients, so the demo shows patients with and
// without them.
QCoro::Task<void> DemoDataSeeder::seedConsents(qint64 officeId, std::vector<qint64> patientIds)
{
    if (patientIds.empty())
        co_return;
    const QStringList types{u"datenschutz"_s, u"einwilligung"_s};
    bool signedBefore = false;
    try {
        const std::vector<PatientSignature> existing = co_await deps_.entities->getAll<PatientSignature>();
        // One live signature of either type is enough, because the demo writes its consents in a
        // single request.
        for (const PatientSignature& signature : existing)
            signedBefore = signedBefore || (!signature.deleted && types.contains(signature.documentType));
    } catch (...) {
        // An unreadable table does not keep the demo from being seeded.
    }
    if (signedBefore)
        co_return;

    std::exception_ptr failure;
    try {
        // Thrown inside the try block, so it ends in the handler below: the step is marked
        // incomplete and the run continues.
        if (!deps_.documentVersion)
            throw StateError(u"keine Dokumentversionen verfügbar"_s);
        const std::optional<Office> office = co_await deps_.office->getOffice();
        const std::vector<OfficeDocument> documents = co_await deps_.entities->getAll<OfficeDocument>();
        const QList<OfficeDocument> templates(documents.begin(), documents.end());
        std::map<QString, QString> versions;
        // Looked up once per type ahead of the loop; the consents of a type therefore share one
        // version.
        for (const QString& type : types)
            versions[type] = deps_.documentVersion(type, templates, office);

        const DateTime now = DateTime::now(clock_);
        const DateTime today = now.toLocal().dateOnly();
        std::vector<PatientSignature> consents;
        for (int i = 0; i < int(patientIds.size()); ++i) {
            // Positions 0, 3, 6 and so on stay without consent. Of 50 patients 33 remain, which
            // gives 66 signatures.
            if (i % 3 == 0)
                continue;
            for (const QString& type : types) {
                PatientSignature consent;
                consent.officeId = officeId;
                consent.patientId = patientIds[std::size_t(i)];
                consent.documentType = type;
                consent.documentVersion = versions[type];
                consent.storagePath = QString();
                // Spreads the signatures over the past 29 days: position 1 signed yesterday,
                // position 29 29 days ago and position 31 yesterday again.
                consent.signedAt = today.addCalendarDays(-(i % 30));
                consent.createdAt = now;
                consent.deleted = false;
                consents.push_back(std::move(consent));
            }
        }
        // With a single patient the list is empty, as position 0 is skipped, and no request is
        // sent.
        if (!consents.empty())
            co_await deps_.entities->addAll<PatientSignature>(std::move(consents));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        incomplete_ = true;
        devLog(u"⚠️ Demo-Einwilligungen nicht angelegt: "_s + describeError(failure));
    }
}
