// The questionnaire's write path against the embedded backend and a real local database: what is
// inserted, what is mirrored locally, and that a failed insert mirrors nothing.

#include <gtest/gtest.h>

#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// Stores a patient in the backend and returns the id it was given, so that the signature rows
// refer to an existing patient.
qint64 seedPatient(sync_test::SyncWorld& world)
{
    const std::vector<Row> rows = world.seed(
        u"patient"_s, Row{{"office_id", world.officeA}, {"first_name", "Erika"}, {"last_name", "Muster"}});
    return rows.front()["id"].get<qint64>();
}

// Builds a row as it looks before the insert: without an id, and with the signing and creation
// time set to the same moment.
PatientSignature row(qint64 office, qint64 patient, const QString& type, const QString& version, const DateTime& now)
{
    PatientSignature signature;
    signature.officeId = office;
    signature.patientId = patient;
    signature.documentType = type;
    signature.documentVersion = version;
    signature.storagePath = u"12/345/signature_1.png"_s;
    signature.signedAt = now;
    signature.createdAt = now;
    return signature;
}

} // namespace

// Sends both kinds of rows through the same checks: one request, and matching contents in the
// returned and the local rows.
TEST(PatientSignatureWriter, OneInsertAndTheStoredRowsAreLocalAtOnce)
{
    struct Case {
        const char* name;
        SignatureRowKind kind;
        QStringList types;
    };
    const Case cases[] = {
        {"one signature over three documents", SignatureRowKind::documents,
         {u"datenschutz"_s, u"einwilligung"_s, u"honorarvereinbarung"_s}},
        {"a proposal", SignatureRowKind::proposal, {u"questionnaire"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync_test::SyncWorld world;
        auto& local = world.locator.get<PatientSignatureDao>();
        const DateTime now = DateTime::now(world.clock);
        const qint64 patient = seedPatient(world);
        std::vector<PatientSignature> rows;
        for (const QString& type : c.types) {
            // The version starts with the first two letters of the type, so "datenschutz" gets
            // "da-0a1b2c3d" and "einwilligung" gets "ei-0a1b2c3d". Rows mixed up by the writer
            // would therefore show in the version as well.
            PatientSignature signature = row(world.officeA, patient, type, type.left(2) + u"-0a1b2c3d"_s, now);
            // A proposal has no signature image but carries the proposed data and a pending
            // review, so the document defaults from row() are replaced.
            if (c.kind == SignatureRowKind::proposal) {
                signature.documentVersion = u"1.0"_s;
                signature.storagePath.clear();
                signature.reviewStatus = u"pending"_s;
                signature.proposedData = Row{{"email", "erika@example.org"}};
            }
            rows.push_back(signature);
        }
        // The rows are passed without a move because the comparisons below still need them.
        const std::vector<PatientSignature> stored =
            world.run(writePatientSignatures(world.entities, local, rows, c.kind, now));
        ASSERT_EQ(stored.size(), rows.size());
        EXPECT_EQ(world.requestsTo(u"patient_signature"_s).size(), 1u) << "one insert for all rows";
        // Read straight after the write, with no sync in between, so whatever is found here was
        // mirrored by the writer itself.
        const std::vector<PatientSignature> mirrored = world.run(local.getAll());
        ASSERT_EQ(mirrored.size(), rows.size());
        // Compares by index, so the stored rows have to come back in the order they were handed
        // in.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The rows went in without an id, so one found here was assigned by the insert.
            ASSERT_TRUE(stored[i].id);
            EXPECT_EQ(stored[i].documentType, c.types[qsizetype(i)]);
            EXPECT_EQ(stored[i].documentVersion, rows[i].documentVersion);
            EXPECT_EQ(stored[i].storagePath, rows[i].storagePath);
            EXPECT_EQ(stored[i].proposedData, rows[i].proposedData);
            EXPECT_EQ(stored[i].reviewStatus, rows[i].reviewStatus);
        }
    }
}

TEST(PatientSignatureWriter, AFailedInsertThrowsAndMirrorsNothing)
{
    sync_test::SyncWorld world;
    auto& local = world.locator.get<PatientSignatureDao>();
    const DateTime now = DateTime::now(world.clock);
    const qint64 patient = seedPatient(world);
    // Set up after the patient is seeded and limited to the signature table, so the insert is the
    // request that fails.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"patient_signature"_s});
    bool threw = false;
    try {
        world.run(writePatientSignatures(world.entities, local, {row(world.officeA, patient, u"questionnaire"_s, u"1.0"_s, now)},
                                         SignatureRowKind::proposal, now));
    } catch (const std::exception&) {
        // Any standard exception counts; the test doesn't pin down the type that reaches the
        // caller.
        threw = true;
    }
    EXPECT_TRUE(threw);
    // The local table may only be written once the backend has accepted the rows, otherwise it
    // would show a signature that the backend doesn't have.
    EXPECT_TRUE(world.run(local.getAll()).empty());
}
