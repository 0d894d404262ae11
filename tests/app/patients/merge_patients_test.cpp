// Merging a duplicate patient: the embedded backend's merge_patients moves the duplicate's rows, fills the
// target's gaps and deletes the duplicate in one step; the patient service then reloads the mirror. A merge
// the caller may not make changes nothing anywhere and reloads nothing.
#include <gtest/gtest.h>

#include "app/data/crypto/field_crypto.h"
#include "tests/app/patients/patient_world.h"
#include "tests/support/fixtures.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using patient_test::PatientWorld;

namespace {

// Both merge tests run in this world. Its helpers read and write rows through `service`, below the
// patient service and its mirror, so a check made with them shows what the backend holds, even
// where the mirror would say something else.
struct MergeWorld : PatientWorld {
    // A backend row of `table` for the patient, from the entity fixture: no id, no references elsewhere.
    Row seedFor(const QString& table, const QString& fixture, qint64 patientId)
    {
        // The fixture supplies plausible values for the columns a test does not care about; only
        // the references and the id are replaced below.
        Row row = lumrik::test::readFixtureRow(u"entities/"_s + fixture + u".json"_s);
        // The fixture's references would point at rows this world does not have, so each one is
        // nulled. This loop also nulls `office_id` and `patient_id`, which is why these two are
        // set after it and not before. A plain `id` does not end in `_id` and needs its own erase.
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.key().ends_with("_id"))
                it.value() = nullptr;
        }
        row.erase("id");
        row["office_id"] = officeA;
        row["patient_id"] = patientId;
        return seed(table, row).front();
    }

    // Reads one row by id whether or not it is marked deleted; the merge test relies on that when
    // it looks at the duplicate afterwards.
    Row backendPatient(qint64 id) { return run(service.from(u"patient"_s).select().eq(u"id"_s, Row(id)).single()); }
    std::vector<Row> rowsFor(const QString& table, qint64 patientId)
    {
        return run(service.from(table).select().eq(u"patient_id"_s, Row(patientId)).list());
    }

    // Every row of the tables a merge may touch, as the backend holds them.
    std::vector<std::vector<Row>> snapshot()
    {
        // One entry per table, in the fixed order of the list below, with the rows of each sorted
        // by id. Two snapshots can therefore be compared with ==, and a changed, added or missing
        // row makes them differ.
        std::vector<std::vector<Row>> tables;
        for (const QString& table : {u"patient"_s, u"appointment"_s, u"prescription"_s, u"invoice"_s, u"patient_images"_s})
            tables.push_back(run(service.from(table).select().order(u"id"_s).list()));
        return tables;
    }
};

QString decrypted(const Row& value)
{
    // The backend holds columns such as `phone_number` and `city` encrypted, so a raw row cannot
    // be compared with plain text directly.
    return FieldCrypto::instance()->decrypt(rowString(value));
}

} // namespace

TEST(PatientMerge, TheDuplicatesRowsMoveItsDataFillsGapsAndItIsDeleted)
{
    MergeWorld world;
    const Therapist tina = world.addTherapist(u"Kraft"_s);
    // The two patients differ on purpose: phone number and e-mail exist only on the duplicate and
    // must be carried over, while both have a city, so the kept patient's Berlin must win over
    // Hamburg.
    Patient duplicate;
    duplicate.firstName = u"Mia"_s;
    duplicate.lastName = u"Zorn"_s;
    duplicate.officeId = world.officeA;
    duplicate.phoneNumber = u"0171 1111111"_s;
    duplicate.city = u"Hamburg"_s;
    duplicate.email = u"mia@example.org"_s;
    duplicate = world.added(duplicate);
    Patient kept;
    kept.firstName = u"Mia"_s;
    kept.lastName = u"Zorn"_s;
    kept.officeId = world.officeA;
    kept.city = u"Berlin"_s;
    kept = world.added(kept);
    const qint64 source = *duplicate.id;
    const qint64 target = *kept.id;

    // One row in each of the four tables checked below. Exactly one apiece lets the test expect a
    // count of 1 at the target, which would also reveal a row that was copied twice.
    const Appointment appointment = world.addAppointment(source, *tina.id, world.now().add(24h));
    world.seedFor(u"prescription"_s, u"prescription"_s, source);
    world.seedFor(u"invoice"_s, u"invoice"_s, source);
    world.seedFor(u"patient_images"_s, u"patient_image"_s, source);
    // Taken before the merge, since the stored values of the duplicate are what the merged row is
    // compared with.
    const Row sourceRow = world.backendPatient(source);
    // The setup has already sent requests of its own; without clearing them the reload check at
    // the end could pass on those.
    world.controls.clearRequests();

    EXPECT_TRUE(world.run(world.patients.mergePatient(source, target)));

    for (const QString& table : {u"appointment"_s, u"prescription"_s, u"invoice"_s, u"patient_images"_s}) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_TRUE(world.rowsFor(table, source).empty());
        EXPECT_EQ(world.rowsFor(table, target).size(), 1u);
    }
    const Row merged = world.backendPatient(target);
    // Compares the stored, still encrypted values: the merge hands the column over as it is,
    // without encrypting the number anew. The next line then shows that it still decrypts to the
    // original number.
    EXPECT_EQ(merged["phone_number"], sourceRow["phone_number"]) << "an empty column takes the stored value";
    EXPECT_EQ(decrypted(merged["phone_number"]), u"0171 1111111"_s);
    EXPECT_EQ(decrypted(merged["city"]), u"Berlin"_s) << "a filled column stays";
    EXPECT_EQ(merged["email"], sourceRow["email"]);
    EXPECT_EQ(merged["email_hash"], sourceRow["email_hash"]) << "the hash goes with the address";
    // Without this the comparison of the two hashes would also pass if both were null.
    EXPECT_FALSE(sourceRow["email_hash"].is_null());
    // Deleting here means setting a flag: the row can still be read by its id.
    EXPECT_EQ(world.backendPatient(source)["deleted"], true);

    // The mirror shows it without waiting for realtime.
    const std::vector<Patient> local = world.run(world.entities.getAll<Patient>());
    // An assertion that stops the test, because the lines below index into the list. One patient
    // left means that the duplicate is gone from the mirror too.
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].id, target);
    EXPECT_EQ(local[0].phoneNumber, u"0171 1111111"_s);
    EXPECT_EQ(local[0].email, u"mia@example.org"_s);
    const std::vector<Appointment> appointments = world.run(world.entities.getAll<Appointment>());
    ASSERT_EQ(appointments.size(), 1u);
    EXPECT_EQ(appointments[0].id, appointment.id);
    EXPECT_EQ(appointments[0].patientId, target);
    EXPECT_EQ(world.run(world.entities.getAll<Prescription>()).size(), 1u);
    // The reload covers more tables than this test filled: `pain_areas` or `waitlist_entries`, for
    // instance, get no row here but must still be requested.
    for (const char* table : {"patient", "appointment", "invoice", "prescription", "pain_areas", "patient_signature",
                              "patient_images", "sent_email", "waitlist_entries", "patient_referral"}) {
        SCOPED_TRACE(table);
        EXPECT_FALSE(world.requestsTo(QString::fromLatin1(table)).empty()) << "reloaded";
    }
}

TEST(PatientMerge, ARefusedMergeChangesNothingAndReloadsNothing)
{
    MergeWorld world;
    const Therapist tina = world.addTherapist(u"Kraft"_s);
    const Patient mine = world.addPatient(u"Mia"_s, u"Zorn"_s);
    const Patient alsoMine = world.addPatient(u"Mia"_s, u"Zorn"_s);
    world.addAppointment(*mine.id, *tina.id, world.now().add(24h));
    const Patient deleted = world.addPatient(u"Mia"_s, u"Zorn"_s);
    world.run(world.entities.remove<Patient>(*deleted.id));
    // A patient of the other practice, written straight to the backend; `seed` returns the stored
    // rows, and the new id is read from the first one.
    const qint64 foreign = world.seed(u"patient"_s, Row{{"first_name", "Mia"}, {"last_name", "Zorn"},
                                                        {"office_id", world.backend.officeB()}})
                               .front()["id"]
                               .get<qint64>();

    struct Case {
        const char* name;
        qint64 source;
        qint64 target;
        const char* code;
    };
    // The expected codes fall into two groups. A patient that is unknown, deleted or of another
    // practice gives P0002, so the answer does not tell a caller that a foreign id exists. Naming
    // the same patient twice is a wrong argument and gives 22023.
    const Case cases[] = {
        {"source of another practice", foreign, *mine.id, "P0002"},
        {"target of another practice", *mine.id, foreign, "P0002"},
        {"source and target the same", *mine.id, *mine.id, "22023"},
        {"unknown source", 999999, *mine.id, "P0002"},
        {"deleted source", *deleted.id, *alsoMine.id, "P0002"},
    };
    // Taken once for all cases, after the setup is complete. Since no case may change anything,
    // each one is compared with the same state.
    const std::vector<std::vector<Row>> before = world.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.controls.clearRequests();
        // Cleared for each case, so that the count of exactly one error line belongs to this
        // attempt alone.
        world.log.clear();
        // The service turns the refusal into false and a log line, which hides the code. The same
        // merge is therefore sent a second time below, directly through the client, to see the
        // code itself.
        EXPECT_FALSE(world.run(world.patients.mergePatient(c.source, c.target)));
        EXPECT_EQ(world.linesStartingWith(u"❌ merge_patients RPC error: merge_patients: "_s).size(), 1);
        // The call of merge_patients is itself a request, so the list need not be empty; only
        // table requests, which a reload would send, are ruled out.
        for (const LoggedRequest& request : world.controls.requests())
            EXPECT_NE(request.kind, RequestKind::Table) << "nothing reloaded";
        EXPECT_EQ(world.snapshot(), before);

        try {
            world.run(world.client->rpc(u"merge_patients"_s, Row{{"p_source", c.source}, {"p_target", c.target}}));
            // Reached only if the call did not throw; a merge that goes through must fail the test
            // instead of skipping the check of the code.
            ADD_FAILURE() << "merged";
        } catch (const BackendError& error) {
            EXPECT_EQ(error.code, QString::fromLatin1(c.code));
        }
    }
    // Gives the code of a refused call, or an empty string if the backend accepted it, which then
    // fails the comparison with 22023.
    const auto error = [&](Row params) -> QString {
        try {
            world.run(world.client->rpc(u"merge_patients"_s, std::move(params)));
        } catch (const BackendError& refused) {
            return refused.code;
        }
        return {};
    };
    // Arguments of the wrong kind or missing altogether are refused before anything is moved, as
    // the last snapshot confirms.
    EXPECT_EQ(error(Row{{"p_source", "x"}, {"p_target", *mine.id}}), u"22023"_s);
    EXPECT_EQ(error(Row{{"p_target", *mine.id}}), u"22023"_s);
    EXPECT_EQ(world.snapshot(), before);
}
