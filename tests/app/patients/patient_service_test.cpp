// The patient service against the embedded backend: the shared list and its order, the single patient,
// geocoding, avatars; and when a postal code needs geocoding.
#include <functional>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/data/crypto/file_crypto.h"
#include "app/data/crypto/storage_crypto.h"
#include "app/data/services/patients/zip_geocoding.h"
#include "tests/app/patients/patient_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using patient_test::PatientWorld;
using patient_test::lastNames;

namespace {

// All patients share one first name, so the order the test sees can come only from appointments
// and last names.
Patient patientNamed(qint64 id, const QString& lastName, std::optional<qint64> therapistId = std::nullopt)
{
    Patient patient;
    patient.id = id;
    patient.officeId = 1;
    patient.firstName = u"Erika"_s;
    patient.lastName = lastName;
    patient.therapistId = therapistId;
    return patient;
}

// The status defaults to the one that counts for a next appointment; a test names another only to
// have the appointment ignored.
Appointment appointmentOf(qint64 id, qint64 patientId, const DateTime& start, const QString& status = u"planned"_s)
{
    Appointment appointment;
    appointment.id = id;
    appointment.patientId = patientId;
    appointment.start = start;
    appointment.status = status;
    return appointment;
}

} // namespace

TEST(PatientService, NextAppointmentsDecideTheOrderThenLowerCasedLastNames)
{
    const DateTime now = DateTime::utc(2025, 3, 3, 9);
    Therapist therapist;
    therapist.id = 7;
    // The list is deliberately unsorted and mixes upper case, lower case and umlauts. One patient
    // refers to therapist 99, who is not among the therapists passed in.
    const std::vector<Patient> patients{
        patientNamed(1, u"Über"_s),         patientNamed(2, u"zorn"_s, 7),   patientNamed(3, u"Zeller"_s, 99),
        patientNamed(4, u"Berg"_s),         patientNamed(5, u"Adam"_s),      patientNamed(6, u"Ülker"_s, 7),
        patientNamed(7, u"Abgesagt"_s),
    };
    // Patient 6 comes first with the start one minute away. Patients 4 and 5 start at the same
    // time, so their last names decide and Adam precedes Berg. The other four have no next
    // appointment and follow by lower-cased name: "zorn" stands after "Zeller" despite its small
    // letter, and "über" comes last because ü sorts after z here.
    const std::vector<Appointment> appointments{
        appointmentOf(10, 3, now),                                  // starting exactly now: not next
        appointmentOf(11, 6, now.add(1min)),                         // a minute later: next
        appointmentOf(12, 6, now.add(3h)),                           // later than the one above
        appointmentOf(13, 4, now.add(2h)),
        appointmentOf(14, 5, now.add(2h)),                           // same start as Berg's
        appointmentOf(15, 7, now.add(10min), u"completed"_s),        // never counts
        appointmentOf(16, 7, now.add(10min), u"Planned"_s),          // only exactly "planned" counts
    };
    // The time is passed in as an argument, so "exactly now" can be tested to the instant.
    const std::vector<PatientWithDetails> built = buildPatientsWithDetails(patients, {therapist}, appointments, now);
    EXPECT_EQ(lastNames(built),
              (QStringList{u"Ülker"_s, u"Adam"_s, u"Berg"_s, u"Abgesagt"_s, u"Zeller"_s, u"zorn"_s, u"Über"_s}));
    // Stops the test if the first entry has no appointment, since the next line reads its id.
    ASSERT_TRUE(built[0].nextAppointment);
    EXPECT_EQ(built[0].nextAppointment->id, 11);
    EXPECT_TRUE(built[0].therapist);
    EXPECT_FALSE(built[4].therapist) << "no therapist with that id";
    EXPECT_FALSE(built[4].nextAppointment) << "starting now is not next";
    EXPECT_FALSE(built[3].nextAppointment);
}

TEST(PatientService, TheListStreamIsOneSharedStreamUntilTheGenericServicesAreDisposed)
{
    PatientWorld world;
    const Therapist tina = world.addTherapist(u"Kraft"_s);
    const Therapist gone = world.addTherapist(u"Weg"_s);
    // The therapist is deleted before a patient is assigned to him, so that patient carries an id
    // for which the list finds nobody.
    world.run(world.entities.remove<Therapist>(*gone.id));
    const Patient mia = world.addPatient(u"Mia"_s, u"Zorn"_s, tina.id);
    const Patient paul = world.addPatient(u"Paul"_s, u"Adam"_s, gone.id);
    world.addAppointment(*mia.id, *tina.id, world.now().add(1h));

    const Stream<std::vector<PatientWithDetails>> first = world.patients.observePatientsWithDetails();
    // Comparing two streams with == asks whether they are the same stream, not whether they
    // deliver equal lists.
    EXPECT_TRUE(first == world.patients.observePatientsWithDetails());
    lumrik::test::Emissions<std::vector<PatientWithDetails>> early(first);
    world.settle();
    ASSERT_EQ(early.values.size(), 1u);
    EXPECT_EQ(lastNames(early.values[0]), (QStringList{u"Zorn"_s, u"Adam"_s}));
    EXPECT_EQ(early.values[0][0].therapist->id, tina.id);
    EXPECT_FALSE(early.values[0][1].therapist) << "the therapist is deleted";

    // A late listener first gets the latest list, at once; both see the next one.
    lumrik::test::Emissions<std::vector<PatientWithDetails>> late(world.patients.observePatientsWithDetails());
    // Flushing the scheduler is enough here, without the `settle()` used elsewhere: the late
    // listener is served from the list already built.
    world.scheduler.flush();
    ASSERT_EQ(late.values.size(), 1u);
    EXPECT_EQ(lastNames(late.values[0]), (QStringList{u"Zorn"_s, u"Adam"_s}));
    world.addPatient(u"Ute"_s, u"Berg"_s);
    world.settle();
    // The new patient has no appointment, so she is placed by last name behind Adam and not at the
    // top.
    EXPECT_EQ(lastNames(early.values.back()), (QStringList{u"Zorn"_s, u"Adam"_s, u"Berg"_s}));
    EXPECT_EQ(lastNames(late.values.back()), lastNames(early.values.back()));

    // Both listeners leave before the generic services are disposed. The next call then builds a
    // new stream, which is shared again by the calls after it.
    early.cancel();
    late.cancel();
    world.run(world.entities.disposeAll());
    const Stream<std::vector<PatientWithDetails>> rebuilt = world.patients.observePatientsWithDetails();
    EXPECT_FALSE(rebuilt == first);
    EXPECT_TRUE(rebuilt == world.patients.observePatientsWithDetails());
    lumrik::test::Emissions<std::vector<PatientWithDetails>> again(rebuilt);
    world.settle();
    // The new stream starts from the stored data: its first list already has all three patients,
    // including the one added while the old stream was running.
    ASSERT_EQ(again.values.size(), 1u);
    EXPECT_EQ(again.values[0].size(), 3u);
    (void)paul;
}

// The list reads the appointments from today on only: a change to an older one rebuilds nothing.
TEST(PatientService, OnlyAppointmentsFromTodayOnRebuildTheList)
{
    PatientWorld world;
    const Therapist tina = world.addTherapist(u"Kraft"_s);
    const Patient mia = world.addPatient(u"Mia"_s, u"Zorn"_s, tina.id);
    const Appointment lastWeek = world.addAppointment(*mia.id, *tina.id, world.now().add(-7 * 24h));
    lumrik::test::Emissions<std::vector<PatientWithDetails>> list(world.patients.observePatientsWithDetails());
    world.settle();
    ASSERT_EQ(list.values.size(), 1u);
    EXPECT_FALSE(list.values.back()[0].nextAppointment);

    // Filled by the second case and read by the third, so the cases depend on each other and their
    // order must stay.
    std::optional<Appointment> tomorrow;
    struct Case {
        const char* name;
        std::function<void()> change;
        std::size_t lists; // delivered so far
        bool nextIsTomorrow;
    };
    // The numbers count all lists delivered since the start: 1 after the change to last week's
    // appointment means that nothing new arrived, then each change to tomorrow's adds one.
    // Cancelling tomorrow's leaves the patient without a next appointment, as only planned ones
    // count.
    const Case cases[] = {
        {"last week's appointment completed",
         [&] { world.run(world.entities.update<Appointment>(lastWeek.copyWith({.status = u"completed"_s}))); }, 1, false},
        {"one booked for tomorrow", [&] { tomorrow = world.addAppointment(*mia.id, *tina.id, world.now().add(24h)); }, 2,
         true},
        {"tomorrow's cancelled",
         [&] { world.run(world.entities.update<Appointment>(tomorrow->copyWith({.status = u"canceled_by_patient"_s}))); },
         3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        world.settle();
        // Stops the test when the count is off, since the cases after it build on the same running
        // total.
        ASSERT_EQ(list.values.size(), c.lists);
        const std::optional<Appointment>& next = list.values.back()[0].nextAppointment;
        // Only the second case expects an appointment, and by then `tomorrow` is set, so it can be
        // read below.
        ASSERT_EQ(next.has_value(), c.nextIsTomorrow);
        if (next)
            EXPECT_EQ(next->id, tomorrow->id);
    }
}

TEST(PatientService, OnePatientWithDetailsOrEmpty)
{
    PatientWorld world;
    const Therapist tina = world.addTherapist(u"Kraft"_s);
    const Patient mia = world.addPatient(u"Mia"_s, u"Zorn"_s, tina.id);
    const Patient gone = world.addPatient(u"Gerd"_s, u"Weg"_s);
    world.run(world.entities.remove<Patient>(*gone.id));
    world.addAppointment(*mia.id, *tina.id, world.now().add(2h));
    // Added after the one in two hours but starting earlier, so the choice must go by start and
    // not by order of creation. The cancelled one in 30 minutes starts earlier still and must be
    // passed over.
    const Appointment soon = world.addAppointment(*mia.id, *tina.id, world.now().add(1h));
    world.addAppointment(*mia.id, *tina.id, world.now().add(30min), u"canceled_by_patient"_s);

    struct Case {
        const char* name;
        qint64 id;
        bool present;
    };
    // An unknown and a deleted patient look the same to the listener: one empty value arrives, so
    // a screen learns that there is nothing to show instead of waiting on.
    const Case cases[] = {{"existing", *mia.id, true}, {"unknown", 999999, false}, {"deleted", *gone.id, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumrik::test::Emissions<std::optional<PatientWithDetails>> emitted(world.patients.observePatientWithDetailsById(c.id));
        world.settle();
        ASSERT_EQ(emitted.values.size(), 1u);
        ASSERT_EQ(emitted.values[0].has_value(), c.present);
        if (c.present) {
            EXPECT_EQ(emitted.values[0]->therapist->id, tina.id);
            ASSERT_TRUE(emitted.values[0]->nextAppointment);
            EXPECT_EQ(emitted.values[0]->nextAppointment->id, soon.id);
        }
    }
    EXPECT_FALSE(world.patients.observePatientWithDetailsById(*mia.id) == world.patients.observePatientWithDetailsById(*mia.id))
        << "a new stream per call";
}

TEST(PatientService, GeocodeZipSendsTheTrimmedCodeAndGivesOnlyARealAnswer)
{
    PatientWorld world;
    // The embedded backend answers from the table built into the program, without a network.
    EXPECT_EQ(world.run(world.patients.geocodeZip(u" 70173 "_s)), u"48.782,9.177"_s);
    const auto& requests = world.controls.requests();
    ASSERT_FALSE(requests.empty());
    // The last request recorded is the call just made. Its parameter shows that the blanks are
    // removed before sending, not by the backend.
    EXPECT_EQ(requests.back().target, u"geocode_zip"_s);
    EXPECT_EQ(requests.back().params, (Row{{"p_zip", "70173"}}));
    EXPECT_EQ(world.run(world.patients.geocodeZip(u"00000"_s)), std::nullopt) << "no such code";
    // A code that does not exist is an ordinary answer and leaves no warning; only the failing
    // call below does.
    EXPECT_FALSE(world.log.contains(u"fehlgeschlagen"_s));

    // Registering a function under the name of an existing one replaces it, which lets the test
    // decide the answer. The error thrown here must not reach the caller: he gets an empty result,
    // and the log names the code that failed.
    world.backend.registerDatabaseFunction(u"geocode_zip"_s, [](FunctionContext&, const Row&) -> Row {
        throw BackendError(u"Dienst gestört"_s, u"P0001"_s);
    });
    EXPECT_EQ(world.run(world.patients.geocodeZip(u"10115"_s)), std::nullopt);
    EXPECT_TRUE(world.log.contains(u"⚠️ geocode_zip(10115) fehlgeschlagen"_s));

    struct Case {
        const char* name;
        Row answer;
        std::optional<QString> want;
    };
    const Case cases[] = {
        {"a location", "52.52,13.40", u"52.52,13.40"_s},
        {"blanks around it", " 52.52,13.40\n", u"52.52,13.40"_s},
        {"blanks only", "   ", std::nullopt},
        {"nothing", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each answer is copied into its function, which also takes the place of the throwing one
        // registered above. An answer of blanks only is treated like null, so no caller stores an
        // empty location.
        world.backend.registerDatabaseFunction(u"geocode_zip"_s, [answer = c.answer](FunctionContext&, const Row&) { return answer; });
        EXPECT_EQ(world.run(world.patients.geocodeZip(u"10115"_s)), c.want);
    }
}

TEST(PatientService, AvatarsAreStoredEncryptedUnderNewPathsAndRemovedFromTheRowOnly)
{
    PatientWorld world;
    const Patient mia = world.addPatient(u"Mia"_s, u"Zorn"_s);
    // Twice as wide as high and larger than what is stored, so that the check of 800 by 400 below
    // shows both the scaling and the kept proportions. As a PNG it also shows the conversion to
    // JPEG.
    const QByteArray photo = media_test::encoded(media_test::noiseImage(2000, 1000), "png");
    world.controls.clearRequests();

    const std::optional<QString> first = world.run(world.patients.uploadAvatar(photo, *mia.id));
    // The file name carries a number of thirteen digits taken from the time. The clock stands
    // still by itself, so it is moved by 1.5 milliseconds, more than one whole millisecond, to
    // make the second name differ from the first.
    world.clock.advanceMicros(1500);
    const std::optional<QString> second = world.run(world.patients.uploadAvatar(photo, *mia.id));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);

    const std::vector<Row> uploads = media_test::storageUploads(world.controls);
    ASSERT_EQ(uploads.size(), 2u);
    // Practice and patient id are part of the path, and the pattern is anchored at both ends, so a
    // path with anything before or after it fails.
    const QRegularExpression path(u"^patients/%1/%2/avatar_\\d{13}\\.jpg$"_s.arg(world.officeA).arg(*mia.id));
    for (const Row& upload : uploads) {
        const QString stored = QString::fromStdString(upload["path"].get<std::string>());
        EXPECT_TRUE(path.match(stored).hasMatch()) << stored.toStdString();
        EXPECT_EQ(upload["contentType"], "image/jpeg");
        EXPECT_EQ(upload["cacheControl"], "3600");
        EXPECT_EQ(upload["upsert"], true);
        // The object is fetched as it lies in the storage, to see that it is encrypted there.
        // `bytesFromStorage` then gives back the picture whose size is checked.
        const QByteArray object = world.run(world.client->download(u"images"_s, stored));
        EXPECT_TRUE(FileCrypto::isEncrypted(object));
        EXPECT_EQ(media_test::imageSize(bytesFromStorage(object)), QSize(800, 400));
    }
    // What the upload returns is the public address of the stored path, and the same text is
    // written to the patient's row and shows up in the mirror.
    EXPECT_EQ(*second, world.client->publicUrl(u"images"_s, QString::fromStdString(uploads[1]["path"].get<std::string>())));
    // Asks the backend anew on each call, as it is needed both after the uploads and after the
    // removal.
    const auto backendImage = [&] {
        return world.run(world.service.from(u"patient"_s).select().eq(u"id"_s, Row(*mia.id)).single())["image_url"];
    };
    EXPECT_EQ(backendImage(), second->toStdString());
    EXPECT_EQ(world.run(world.entities.getAll<Patient>()).front().imageUrl, second);

    EXPECT_TRUE(world.run(world.patients.removeAvatar(*mia.id)));
    EXPECT_TRUE(backendImage().is_null());
    EXPECT_EQ(world.run(world.entities.getAll<Patient>()).front().imageUrl, std::nullopt);
    // The first picture was replaced by the second and then removed from the row, and its file can
    // still be downloaded: neither step deletes anything from the storage.
    const QString firstPath = QString::fromStdString(uploads[0]["path"].get<std::string>());
    EXPECT_FALSE(world.run(world.client->download(u"images"_s, firstPath)).isEmpty()) << "the files stay";

    // Without a practice nothing is stored.
    world.office->id.reset();
    EXPECT_EQ(world.run(world.patients.uploadAvatar(photo, *mia.id)), std::nullopt);
    EXPECT_TRUE(world.log.contains(u"❌ uploadAvatar error: Keine Praxis gefunden."_s));
    EXPECT_EQ(media_test::storageUploads(world.controls).size(), 2u);
}

TEST(ZipGeocoding, APostalCodeNeedsALocationWhenNewOrChanged)
{
    // The stored code has blanks around it and must still count as equal to "12345". The second
    // patient differs only in a location made of blanks, which counts as no location.
    Patient located;
    located.zip = u" 12345 "_s;
    located.location = u"52.5,13.4"_s;
    Patient unlocated = located;
    unlocated.location = u"  "_s;
    struct Case {
        const char* name;
        std::optional<Patient> existing;
        std::optional<QString> zip;
        bool want;
    };
    // A code that is not five digits never asks for a location, even where one is absent, as with
    // "1234". With five digits, a new patient, a changed code or an empty location each suffice.
    const Case cases[] = {
        {"same code, with location", located, u"12345"_s, false},
        {"same code, empty location", unlocated, u"12345"_s, true},
        {"another code", located, u"54321"_s, true},
        {"four digits", unlocated, u"1234"_s, false},
        {"letters", std::nullopt, u"1234a"_s, false},
        {"new patient", std::nullopt, u" 12345 "_s, true},
        {"no code", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(needsZipGeocoding(c.existing, c.zip), c.want);
    }
}

TEST(ZipGeocoding, FieldsGetALocationOnlyForAZipThatNeedsOne)
{
    PatientWorld world;
    // The function under test takes the service as a pointer, which may be null, while the world
    // holds the service itself. The world is declared first and so outlives the pointer made from
    // it.
    const auto patients = sync_test::unowned<PatientService>(world.patients);
    // Knows a single code, written without blanks, and answers any other with an empty text, which
    // the service must read as no location.
    world.backend.registerDatabaseFunction(u"geocode_zip"_s, [](FunctionContext&, const Row& params) {
        return Row(params["p_zip"].get<std::string>() == "10115" ? "52.53,13.38" : "");
    });
    Patient located;
    located.zip = u"10115"_s;
    located.location = u"alt"_s;

    struct Case {
        const char* name;
        Row fields;
        std::optional<Patient> existing;
        bool withService;
        Row want;
    };
    // In the first case the field keeps its blanks as typed, although the lookup was made with the
    // trimmed code. In the fourth, 99999 differs from the stored 10115 and is looked up, but the
    // empty answer leaves the location already in the fields as it is, so a failed lookup never
    // erases one.
    const Case cases[] = {
        {"new patient", Row{{"zip", " 10115 "}}, std::nullopt, true, Row{{"zip", " 10115 "}, {"location", "52.53,13.38"}}},
        {"no zip, even without location", Row{{"city", "Berlin"}}, std::nullopt, true, Row{{"city", "Berlin"}}},
        {"unchanged zip with location", Row{{"zip", "10115"}}, located, true, Row{{"zip", "10115"}}},
        {"no location found keeps the old entry", Row{{"zip", "99999"}, {"location", "alt"}}, located, true,
         Row{{"zip", "99999"}, {"location", "alt"}}},
        {"no patient service", Row{{"zip", "10115"}}, std::nullopt, false, Row{{"zip", "10115"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.controls.clearRequests();
        // A null service stands for a caller who has none; the fields then come back unchanged.
        const Row result = world.run(addGeocodedLocationToFields(c.fields, c.existing, c.withService ? patients : nullptr));
        EXPECT_EQ(result, c.want);
    }
    // Cleared again because the cases above did send requests; what is left afterwards could come
    // only from the call without a zip.
    world.controls.clearRequests();
    world.run(addGeocodedLocationToFields(Row{{"street", "Hauptstr."}}, std::nullopt, patients));
    EXPECT_TRUE(world.controls.requests().empty()) << "nothing asked without a zip";
}
