#include "app/data/services/onboarding/demo_data_seeder.h"

#include <exception>

#include <QStringList>

#include "app/data/database/daos/therapist_treatment_dao.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_treatment.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/onboarding/default_treatment_import.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/time/clock.h"

using namespace Qt::StringLiterals;

namespace {

struct DemoTherapist {
    const char16_t* firstName;
    const char16_t* lastName;
    const char16_t* gender;
    const char16_t* image;
};
const DemoTherapist demoTherapists[] = {
    {u"Lena", u"Hoffmann", u"female", u"asset://assets/images/demo/therapeutin.webp"},
    {u"Jonas", u"Weber", u"male", u"asset://assets/images/demo/therapeut.webp"},
};

const QStringList demoTreatmentShortNames{u"KG"_s,     u"KGG"_s,    u"MT"_s, u"MLD-30"_s, u"MLD-45"_s,
                                          u"KG-ZNS"_s, u"KG-PNF"_s, u"WT"_s, u"EL"_s,     u"MA"_s};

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
const QStringList lastNames{
    u"Schmidt"_s,  u"Schneider"_s, u"Fischer"_s,  u"Meyer"_s,    u"Wagner"_s,   u"Becker"_s,   u"Schulz"_s,
    u"Koch"_s,     u"Richter"_s,   u"Klein"_s,    u"Wolf"_s,     u"Neumann"_s,  u"Schwarz"_s,  u"Zimmermann"_s,
    u"Braun"_s,    u"Hofmann"_s,   u"Hartmann"_s, u"Lange"_s,    u"Schmitt"_s,  u"Werner"_s,   u"Krause"_s,
    u"Meier"_s,    u"Lehmann"_s,   u"Schmid"_s,   u"Schulze"_s,  u"Maier"_s,    u"Herrmann"_s, u"Walter"_s,
    u"Peters"_s,   u"Kaiser"_s,    u"Fuchs"_s,    u"Lang"_s,     u"Scholz"_s,   u"Jung"_s,     u"Vogel"_s,
    u"Friedrich"_s, u"Keller"_s,   u"Berger"_s,   u"Roth"_s,     u"Frank"_s,    u"Beck"_s,     u"Lorenz"_s,
    u"Baumann"_s,  u"Franke"_s,    u"Albrecht"_s, u"Winter"_s,   u"Ludwig"_s,   u"Sommer"_s,   u"Graf"_s,
    u"Seidel"_s};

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
constexpr int kDemoPatients = 50;

// The stored value trimmed when it holds text; otherwise the demo default (a stored value stays).
std::optional<QString> defaultUnlessSet(const std::optional<QString>& stored, const QString& fallback)
{
    if (stored && !stored->trimmed().isEmpty())
        return std::nullopt;
    return fallback;
}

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

DemoDataSeeder::DemoDataSeeder(Dependencies dependencies, Clock& clock, InsuranceScope insuranceScope)
    : deps_(std::move(dependencies)), clock_(clock), insuranceScope_(insuranceScope)
{
}

DemoDataSeeder::~DemoDataSeeder() = default;

DateTime DemoDataSeeder::demoBirthDate(int position, const DateTime& now)
{
    const int age = (7 * position) % 60 + 19;
    return DateTime::local(now.toLocal().year() - age, position % 12 + 1, (3 * position) % 27 + 1);
}

QCoro::Task<void> DemoDataSeeder::seed()
{
    const qint64 officeId = co_await deps_.office->getOfficeId();
    co_await seedPractice();
    std::vector<Treatment> treatments = co_await seedTreatments(officeId);
    std::vector<qint64> therapistIds = co_await seedTherapists(officeId);
    QCoro::Task<void> links = seedTherapistTreatments(therapistIds, treatments);
    co_await std::move(links);
    QCoro::Task<void> hours = seedWorkingHours(officeId, therapistIds);
    co_await std::move(hours);
    QCoro::Task<std::vector<qint64>> patients = seedPatients(officeId, therapistIds);
    co_await std::move(patients);
    deps_.pendingDemoCalendarJump->setValue(true);
}

QCoro::Task<void> DemoDataSeeder::seedPractice()
{
    const std::optional<Office> office = co_await deps_.office->getOffice();
    const auto stored = [&office](std::optional<QString> Office::*field) {
        return office ? (*office).*field : std::optional<QString>();
    };
    PracticeDataUpdate data;
    data.name = defaultUnlessSet(stored(&Office::name), u"Demo-Praxis"_s);
    data.street = defaultUnlessSet(stored(&Office::street), u"Musterstraße"_s);
    data.houseNumber = defaultUnlessSet(stored(&Office::houseNumber), u"1"_s);
    data.zip = defaultUnlessSet(stored(&Office::zip), u"70173"_s);
    data.city = defaultUnlessSet(stored(&Office::city), u"Stuttgart"_s);
    data.phoneNumber = defaultUnlessSet(stored(&Office::phoneNumber), u"0711 1234567"_s);
    co_await deps_.office->updatePracticeData(std::move(data));

    if (office)
        insuranceScope_ = insuranceScopeFromValue(office->insuranceScope, office->gkvEnabled);
    if (!office || !office->insuranceScope) {
        insuranceScope_ = InsuranceScope::both;
        co_await deps_.office->updateInsuranceScope(InsuranceScope::both);
    }
    QString preset = u"always_hour"_s;
    co_await deps_.office->updateAppointmentDurationPreset(std::move(preset));
    co_await deps_.office->updateSlotLength(30);
}

QCoro::Task<std::vector<Treatment>> DemoDataSeeder::seedTreatments(qint64 officeId)
{
    std::vector<Treatment> treatments = co_await deps_.entities->getAll<Treatment>();
    std::erase_if(treatments, [](const Treatment& treatment) { return treatment.deleted; });
    if (!treatments.empty())
        co_return treatments;
    QCoro::Task<int> importing = importDefaultTreatments(deps_.client, deps_.entities, treatments, officeId);
    co_await std::move(importing);
    treatments = co_await deps_.entities->getAll<Treatment>();
    std::erase_if(treatments, [](const Treatment& treatment) { return treatment.deleted; });
    co_return treatments;
}

QCoro::Task<std::vector<qint64>> DemoDataSeeder::seedTherapists(qint64 officeId)
{
    std::vector<qint64> ids;
    const std::vector<Therapist> existing = co_await deps_.entities->getAll<Therapist>();
    for (const Therapist& therapist : existing) {
        if (!therapist.deleted && therapist.id && ids.size() < 2)
            ids.push_back(*therapist.id);
    }
    if (!ids.empty())
        co_return ids;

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
        std::optional<Therapist> added;
        std::exception_ptr failure;
        try {
            added = co_await deps_.entities->add<Therapist>(std::move(therapist));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure || !added) {
            devLog(u"⚠️ Demo-Therapeut nicht angelegt: "_s + (failure ? describeError(failure) : u"Speichern fehlgeschlagen"_s));
            continue;
        }
        if (added->id)
            ids.push_back(*added->id);
    }
    co_return ids;
}

QCoro::Task<void> DemoDataSeeder::seedTherapistTreatments(std::vector<qint64> therapistIds, std::vector<Treatment> treatments)
{
    if (therapistIds.empty() || treatments.empty())
        co_return;
    bool linked = false;
    try {
        linked = !(co_await deps_.therapistTreatments->getAll()).empty();
    } catch (...) {
        // An unreadable link table does not keep the demo from being seeded.
    }
    if (linked)
        co_return;

    std::vector<qint64> chosen;
    for (const Treatment& treatment : treatments) {
        if (treatment.id && treatment.shortName && demoTreatmentShortNames.contains(*treatment.shortName))
            chosen.push_back(*treatment.id);
    }
    if (chosen.empty()) {
        for (std::size_t i = 0; i < treatments.size() && i < 5; ++i) {
            if (treatments[i].id)
                chosen.push_back(*treatments[i].id);
        }
    }
    std::exception_ptr failure;
    try {
        for (const qint64 therapistId : therapistIds) {
            QCoro::Task<void> adding =
                deps_.links->addAssociations<TherapistTreatment, Therapist, Treatment>(therapistId, chosen);
            co_await std::move(adding);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        devLog(u"⚠️ Demo-Behandlungen nicht zugewiesen: "_s + describeError(failure));
}

QCoro::Task<void> DemoDataSeeder::seedWorkingHours(qint64 officeId, std::vector<qint64> therapistIds)
{
    const DateTime now = DateTime::now(clock_);
    for (std::size_t t = 0; t < therapistIds.size(); ++t) {
        const qint64 therapistId = therapistIds[t];
        std::vector<TherapistWorkingHour> rows;
        const bool even = t % 2 == 0;
        for (int weekday = 0; weekday <= (even ? 4 : 3); ++weekday) {
            if (even) {
                rows.push_back(hour(now, therapistId, officeId, weekday, TimeOfDay{8, 0}, TimeOfDay{12, 0}));
                rows.push_back(hour(now, therapistId, officeId, weekday, TimeOfDay{13, 0}, TimeOfDay{16, 0}));
            } else {
                rows.push_back(hour(now, therapistId, officeId, weekday, TimeOfDay{10, 0}, TimeOfDay{14, 0}));
                rows.push_back(hour(now, therapistId, officeId, weekday, TimeOfDay{15, 0}, TimeOfDay{19, 0}));
            }
        }
        std::exception_ptr failure;
        bool stored = false;
        try {
            stored = co_await deps_.children->replaceAllForParent<TherapistWorkingHour>(therapistId, std::move(rows));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure || !stored)
            devLog(u"⚠️ Demo-Arbeitszeiten nicht angelegt: "_s + (failure ? describeError(failure) : u"Speichern fehlgeschlagen"_s));
    }
}

QCoro::Task<std::vector<qint64>> DemoDataSeeder::seedPatients(qint64 officeId, std::vector<qint64> therapistIds)
{
    std::vector<qint64> ids;
    const std::vector<Patient> existing = co_await deps_.entities->getAll<Patient>();
    for (const Patient& patient : existing) {
        if (!patient.deleted) {
            // Real patients never get made-up consents, invoices or appointments.
            devLog(u"⚠️ Demo-Daten: Praxis hat bereits Patienten — keine Demo-Patientendaten angelegt."_s);
            co_return ids;
        }
    }

    const DateTime now = DateTime::now(clock_);
    std::vector<Patient> patients;
    for (int i = 0; i < kDemoPatients; ++i) {
        const bool female = i % 2 == 0;
        const DemoAddress& address = demoAddresses[i % 10];
        Patient patient;
        patient.gender = female ? u"female"_s : u"male"_s;
        patient.firstName = (female ? femaleFirstNames : maleFirstNames)[(i / 2) % 25];
        patient.lastName = lastNames[i % 50];
        patient.street = QString::fromUtf16(address.street);
        patient.houseNumber = QString::number(i % 60 + 1);
        patient.zip = QString::fromUtf16(address.zip);
        patient.city = QString::fromUtf16(address.city);
        patient.phoneNumber = u"0170 "_s + QString::number(1000000 + i);
        patient.email = patient.firstName.toLower() + u'.' + patient.lastName.toLower() + u"@example.org"_s;
        patient.birthDate = demoBirthDate(i, now);
        switch (insuranceScope_) {
        case InsuranceScope::statutoryOnly:
            patient.insuranceType = u"law"_s;
            break;
        case InsuranceScope::privateOnly:
            patient.insuranceType = u"private"_s;
            break;
        case InsuranceScope::both:
            patient.insuranceType = i % 3 == 0 ? u"law"_s : u"private"_s;
            break;
        }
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
    if (failure) {
        devLog(u"⚠️ Demo-Patienten nicht angelegt: "_s + describeError(failure));
        ids.clear();
    }
    co_return ids;
}
