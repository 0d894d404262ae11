/*
 * Checks that an account of practice A cannot read, count, change or hear practice B's rows, and
 * that writes within its rights still succeed. The main test seeds B's data through B's own
 * client, takes a snapshot through the world, runs a table of attempts as A and compares the
 * snapshot after each one. Reads and filtered writes on hidden rows come back empty, while
 * forbidden new values raise an error code. The service client sets up memberships that A itself
 * may not write. The smaller tests cover permitted profile writes, the practice a session names,
 * and tables without sync.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Practice B's data as the service sees it: whatever user A tries, this must not change.
struct PracticeBSnapshot {
    // Filled from whole tables without an office filter, so a stray row written into A also breaks
    // the comparison, as does an audit entry left by a refused attempt.
    std::vector<Row> patients, therapists, workingHours, devices, profiles, audit;
    QByteArray object;
    // The defaulted comparison goes member by member, so a field added here is compared without
    // further code, provided its type has ==.
    bool operator==(const PracticeBSnapshot&) const = default;
};

class BackendIsolation : public ConformanceTest {};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendIsolation);

TEST_P(BackendIsolation, UserANeverReadsCountsChangesOrHearsRowsOfPracticeB)
{
    BackendClient& a = world.a;
    // Practice B's data, written by B itself.
    const Row patientB = world.insert(*world.b, u"patient"_s, Row{{"first_name", "Berta"}, {"last_name", "B"}, {"office_id", world.officeB}});
    const Row therapistB = world.insert(*world.b, u"therapist"_s,
                                        Row{{"first_name", "Theo"}, {"last_name", "B"}, {"color", 1}, {"office_id", world.officeB}});
    world.insert(*world.b, u"therapist_working_hours"_s,
                 Row{{"therapist_id", therapistB["id"]}, {"weekday", 1}, {"start_time", "08:00:00"}, {"end_time", "12:00:00"},
                     {"office_id", world.officeB}, {"week_index", 0}});
    const Row deviceB = world.insert(*world.b, u"office_device"_s,
                                     Row{{"office_id", world.officeB}, {"device_key", "b-device"}, {"user_uuid", world.userB.id.toStdString()}});
    // The practice id fills %1 and the patient id %2: practice 2 and patient 5 would give
    // patients/2/5/scan.jpg.
    const QString pathB = u"patients/%1/%2/scan.jpg"_s.arg(world.officeB).arg(patientB["id"].get<qint64>());
    world.await(world.b->upload(u"images"_s, pathB, QByteArray("geheim"), UploadOptions{}));
    // And one row of A's own, to try moving it over.
    const Row patientA = world.insert(a, u"patient"_s, Row{{"first_name", "Anton"}, {"last_name", "A"}, {"office_id", world.officeA}});
    // Profiles in A: A's own, a local user without an account (members may create those), and the one B left
    // behind when it once worked in A.
    const Row ownProfile = world.rowsOf(u"user_profile"_s).front();
    // front() relies on A's profile being the first row. The assertion stops the test before later
    // attempts could work on someone else's profile.
    ASSERT_EQ(ownProfile["uuid"], world.userA.id.toStdString());
    const Row localUser = world.insert(a, u"user_profile"_s, Row{{"uuid", "lokal-empfang-1"}, {"office_id", world.officeA}, {"role", "receptionist"}});
    Row left = ConformanceWorld::profile(world.userB, world.officeA);
    left["deleted"] = true;
    // Written by the service, because A may not insert a profile that names B's account; one of
    // the attempts below checks that refusal.
    const Row leftProfile = world.insert(*world.service, u"user_profile"_s, left);

    // Reads everything anew on each call. The object is fetched through the service, so its bytes
    // are compared too, not just its existence.
    auto snapshot = [&] {
        PracticeBSnapshot s;
        s.patients = world.rowsOf(u"patient"_s);
        s.therapists = world.rowsOf(u"therapist"_s);
        s.workingHours = world.rowsOf(u"therapist_working_hours"_s);
        s.devices = world.rowsOf(u"office_device"_s);
        s.profiles = world.rowsOf(u"user_profile"_s);
        s.audit = world.rowsOf(u"audit_log"_s);
        s.object = world.await(world.service->download(u"images"_s, pathB));
        return s;
    };

    // A listens to every table B writes below.
    std::vector<ChangeEvent> heardByA;
    // One channel carries the handlers for five tables, whatever its name says. They pass
    // std::nullopt as the filter, so nothing on A's side narrows the events and the limit to A's
    // practice has to come from the backend.
    std::shared_ptr<RealtimeChannel> channel = a.channel(u"public:patient"_s);
    for (const char* table : {"patient", "therapist", "therapist_working_hours", "office_device", "audit_log"})
        channel->onPostgresChanges(ChangeEventFilter::All, QString::fromLatin1(table), std::nullopt,
                                   [&](const ChangeEvent& event) { heardByA.push_back(event); });
    channel->subscribe();
    world.settle();

    // Taken after all the seeding. A row inserted between this line and the loop would make every
    // attempt look like a change.
    const PracticeBSnapshot before = snapshot();
    const Row idB = patientB["id"];
    struct Attempt {
        const char* name;
        std::function<void()> run;
    };
    // The attempts share one world and run in this order. Each has to leave the data as it was, so
    // the next starts from the same state.
    const Attempt attempts[] = {
        {"select all patients", [&] {
             // A's own rows may come back here, so each row is checked for its practice instead of
             // expecting an empty list.
             for (const Row& row : world.await(a.from(u"patient"_s).select().list()))
                 EXPECT_EQ(row["office_id"], world.officeA);
         }},
        {"select B's patient by id and by practice", [&] {
             EXPECT_TRUE(world.await(a.from(u"patient"_s).select().eq(u"id"_s, idB).list()).empty());
             EXPECT_TRUE(world.await(a.from(u"patient"_s).select().eq(u"office_id"_s, world.officeB).list()).empty());
         }},
        {"count B's rows", [&] {
             // Asks for the count without the rows. A count could give away how many patients B
             // has even where the rows themselves stay hidden.
             const TableResult r = world.await(a.from(u"patient"_s).select().eq(u"office_id"_s, world.officeB).headOnly().execute());
             EXPECT_EQ(r.count, 0);
         }},
        {"read B's practice row and profile", [&] {
             EXPECT_TRUE(world.await(a.from(u"office"_s).select().eq(u"id"_s, world.officeB).list()).empty());
             EXPECT_TRUE(world.await(a.from(u"user_profile"_s).select().eq(u"office_id"_s, world.officeB).list()).empty());
         }},
        {"update B's patient", [&] {
             // No error is expected: B's row is invisible to A, so the filter matches nothing and
             // the list of updated rows is empty.
             EXPECT_TRUE(world.await(a.from(u"patient"_s).update(Row{{"last_name", "X"}}).eq(u"id"_s, idB).list()).empty());
         }},
        {"soft-delete B's patient", [&] {
             EXPECT_EQ(world.await(a.from(u"patient"_s).update(Row{{"deleted", true}}).eq(u"id"_s, idB).maybeSingle()),
                       std::nullopt);
         }},
        {"delete B's rows", [&] {
             EXPECT_TRUE(world.await(a.from(u"therapist"_s).deleteRows().eq(u"id"_s, therapistB["id"]).list()).empty());
             EXPECT_TRUE(world.await(a.from(u"office_device"_s).deleteRows().eq(u"office_id"_s, world.officeB).list()).empty());
         }},
        {"insert into practice B", [&] {
             const auto error = world.errorOf(a.from(u"patient"_s)
                                                             .insert(Row{{"first_name", "E"}, {"last_name", "E"}, {"office_id", world.officeB}})
                                                             .execute());
             // A failing ASSERT returns from this lambda only; the snapshot check and the
             // remaining attempts still run.
             ASSERT_TRUE(error);
             // 42501 is the SQLSTATE for insufficient privilege.
             EXPECT_EQ(error->code, u"42501"_s);
         }},
        {"move an own row into practice B", [&] {
             // The filter does match here, since the row is A's own. The refusal has to come from
             // the new office_id.
             const auto error = world.errorOf(a.from(u"patient"_s).update(Row{{"office_id", world.officeB}}).eq(u"id"_s, patientA["id"]).execute());
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, u"42501"_s);
         }},
        {"upsert over B's row", [&] {
             // The row names A's practice, so as a plain insert its office_id would be allowed.
             // The id already belongs to B's patient, and that alone must cause the refusal.
             const auto error = world.errorOf(a.from(u"patient"_s)
                                                             .upsert(Row{{"id", idB}, {"first_name", "X"}, {"last_name", "X"}, {"office_id", world.officeA}})
                                                             .execute());
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, u"42501"_s);
         }},
        {"refer to B's patient from an own row", [&] {
             // 23503 is the SQLSTATE of a foreign key violation. The new row lies in A's practice,
             // so only its patient_id can be at fault.
             const auto error = world.errorOf(a.from(u"pain_areas"_s).insert(Row{{"office_id", world.officeA}, {"patient_id", idB}}).execute());
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, u"23503"_s) << "as if the row did not exist";
         }},
        {"replace B's child rows", [&] {
             // An empty p_rows asks for all children of the parent to go. For B's therapist the
             // call answers with an empty array, and the snapshot shows that the working hours are
             // still there.
             const Row params{{"p_table", "therapist_working_hours"}, {"p_parent_column", "therapist_id"},
                              {"p_parent_id", therapistB["id"]}, {"p_rows", Row::array()}};
             EXPECT_EQ(world.await(a.rpc(u"replace_child_rows"_s, params)), Row::array());
             // With a row to insert, the call needs the parent to exist for A, so the same request
             // now fails on the reference.
             Row withRows = params;
             withRows["p_rows"] = Row::array({Row{{"weekday", 2}, {"start_time", "09:00:00"}, {"end_time", "10:00:00"},
                                                  {"office_id", world.officeA}, {"week_index", 0}}});
             const auto error = world.errorOf(a.rpc(u"replace_child_rows"_s, withRows));
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, u"23503"_s);
         }},
        {"sign out B's device", [&] {
             const FunctionResponse r = world.await(a.invoke(u"revoke_device_session"_s, Row{{"device_id", deviceB["id"]}}));
             // Answered as not found rather than forbidden, so the reply doesn't confirm that the
             // device exists.
             EXPECT_EQ(r.status, 404);
             EXPECT_EQ(r.data["ok"], false);
         }},
        {"insert a profile naming B's account into my practice", [&] {
             // The practice is A's own, so the office_id is in order; the refusal is about the
             // account named in uuid.
             const auto error = world.errorOf(a.from(u"user_profile"_s).insert(ConformanceWorld::profile(world.userB, world.officeA)).execute());
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, u"42501"_s);
             EXPECT_FALSE(error->details.isEmpty());
         }},
        {"update my practice's profile rows to name B's account", [&] {
             // Covers both kinds of row A may otherwise edit: a local user without an account and
             // A's own profile.
             for (const Row& id : {localUser["id"], ownProfile["id"]}) {
                 const auto error = world.errorOf(a.from(u"user_profile"_s).update(Row{{"uuid", world.userB.id.toStdString()}}).eq(u"id"_s, id).execute());
                 ASSERT_TRUE(error);
                 EXPECT_EQ(error->code, u"42501"_s);
             }
         }},
        {"upsert B's account over my local user", [&] {
             Row row = ConformanceWorld::profile(world.userB, world.officeA);
             // Taking the id of an existing row in A's practice turns the upsert into an update,
             // which must not get round the rule for inserts.
             row["id"] = localUser["id"];
             const auto error = world.errorOf(a.from(u"user_profile"_s).upsert(row).execute());
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, u"42501"_s);
         }},
        {"revive the profile B left in my practice", [&] {
             // Only the deleted flag is sent and uuid stays as stored. It is still refused,
             // because clearing the flag would make B's account a member of A again.
             const auto error = world.errorOf(a.from(u"user_profile"_s).update(Row{{"deleted", false}}).eq(u"id"_s, leftProfile["id"]).execute());
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, u"42501"_s);
         }},
        {"read B's audit log", [&] {
             for (const Row& row : world.await(a.from(u"audit_log"_s).select().list()))
                 EXPECT_EQ(row["office_id"], world.officeA);
         }},
        {"download, sign, overwrite and remove B's object", [&] {
             // Storage errors carry HTTP statuses as text. Reading and signing report 404,
             // overwriting reports 403, and remove raises nothing but lists no removed object.
             EXPECT_EQ(world.errorOf(a.download(u"images"_s, pathB))->code, u"404"_s);
             EXPECT_EQ(world.errorOf(a.createSignedUrl(u"images"_s, pathB, 3600))->code, u"404"_s);
             // With upsert set, an existing object is no reason to refuse, so the 403 concerns A's
             // rights.
             EXPECT_EQ(world.errorOf(a.upload(u"images"_s, pathB, QByteArray("x"), UploadOptions{.upsert = true}))->code, u"403"_s);
             EXPECT_TRUE(world.await(a.remove(u"images"_s, {pathB})).isEmpty());
         }},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        attempt.run();
        // Compared with the one snapshot from before the loop. If an attempt does change
        // something, later ones fail as well, so the first failing trace names the cause.
        EXPECT_TRUE(snapshot() == before);
    }
    // B still belongs to its own practice alone, and its session says so.
    EXPECT_EQ(world.await(world.b->refreshSession()).user.appMetadata, (Row{{"office_id", world.officeB}}));
    // Practice A does have a patient by now, so an empty list shows that the deleted profile gives
    // B no access.
    EXPECT_TRUE(world.await(world.b->from(u"patient"_s).select().eq(u"office_id"_s, world.officeA).list()).empty());

    // B writes on; A's channel hears A's own practice only.
    world.insert(*world.b, u"patient"_s, Row{{"first_name", "Bodo"}, {"last_name", "B"}, {"office_id", world.officeB}});
    world.await(world.b->from(u"patient"_s).update(Row{{"last_name", "C"}}).eq(u"id"_s, idB).execute());
    world.await(world.b->from(u"therapist_working_hours"_s).deleteRows().eq(u"therapist_id"_s, therapistB["id"]).execute());
    world.insert(a, u"patient"_s, Row{{"first_name", "Alma"}, {"last_name", "A"}, {"office_id", world.officeA}});
    world.settle();
    // B's insert, update and delete must not arrive, which leaves A's own insert as the single
    // event. ASSERT protects the index access on the next line.
    ASSERT_EQ(heardByA.size(), 1u);
    EXPECT_EQ(heardByA[0].newRow["first_name"], "Alma");

    // The backend itself hands B's patient over to A: A hears the row as it is now, not what it was in B.
    world.await(world.service->from(u"patient"_s).update(Row{{"office_id", world.officeA}}).eq(u"id"_s, idB).execute());
    world.settle();
    ASSERT_EQ(heardByA.size(), 2u);
    EXPECT_EQ(heardByA[1].type, ChangeType::Update);
    EXPECT_EQ(heardByA[1].newRow["office_id"], world.officeA);
    // The old row is cut down to its id; its other columns would show A values from the time the
    // patient belonged to B.
    EXPECT_EQ(heardByA[1].oldRow, (Row{{"id", idB}}));
}

TEST_P(BackendIsolation, ProfilesThatStayWithinTheirRightsAreStillWritten)
{
    BackendClient& a = world.a;
    struct Case {
        const char* name;
        std::function<Row()> write;
    };
    // B works in A as well, joined through the backend (as an accepted invitation does).
    const Row memberB = world.insert(*world.service, u"user_profile"_s, ConformanceWorld::profile(world.userB, world.officeA));
    // The last two cases work on the same member row: first the role changes, then the row is
    // marked deleted.
    const Case cases[] = {
        {"a local user without an account", [&] {
             return world.insert(a, u"user_profile"_s, Row{{"uuid", "lokal-therapeut-7"}, {"office_id", world.officeA}});
         }},
        {"a second profile of my own account", [&] {
             // The same account and practice as A's existing profile: a second row for one's own
             // account is allowed, unlike one for B's.
             return world.insert(a, u"user_profile"_s, ConformanceWorld::profile(world.userA, world.officeA));
         }},
        {"a member's role", [&] {
             return world.await(a.from(u"user_profile"_s).update(Row{{"role", "therapist"}}).eq(u"id"_s, memberB["id"]).single());
         }},
        {"removing a member", [&] {
             return world.await(a.from(u"user_profile"_s).update(Row{{"deleted", true}}).eq(u"id"_s, memberB["id"]).single());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal arrives as an exception. Catching it per case reports the code and lets the
        // remaining cases run.
        try {
            // An integer id shows that the write handed back a stored row.
            EXPECT_TRUE(c.write()["id"].is_number_integer());
        } catch (const BackendError& error) {
            ADD_FAILURE() << error.code.toStdString() << ": " << error.message().toStdString();
        }
    }
}

TEST_P(BackendIsolation, ASessionNamesThePracticeTheAccountJoinedFirst)
{
    // B, first in practice B, later joins practice A (a lower id) through the backend.
    world.insert(*world.service, u"user_profile"_s, ConformanceWorld::profile(world.userB, world.officeA));
    // Without this order the test would prove nothing. With ids 1 and 2, picking the lowest id
    // would name practice 1, while picking the first one joined names practice 2, as expected
    // here.
    ASSERT_LT(world.officeA, world.officeB);
    EXPECT_EQ(world.await(world.b->refreshSession()).user.appMetadata, (Row{{"office_id", world.officeB}}));
    // The session names practice B, yet B may write into A: membership decides, not the practice
    // in the session.
    EXPECT_EQ(world.await(world.b->from(u"patient"_s).insert(Row{{"first_name", "P"}, {"last_name", "A"}, {"office_id", world.officeA}}).single())["office_id"],
              world.officeA) << "a member of both";
}

TEST_P(BackendIsolation, PracticeTablesWithoutSyncKeepTheirRowsInThePractice)
{
    BackendClient& a = world.a;
    // Tables the application reads and writes directly, each with a row of practice B written by B.
    struct Case {
        const char* table;
        Row rowOfB;
        Row rowForB; // what A tries to write into practice B
    };
    const Case cases[] = {
        {"bank_api_dummy_response", Row{{"office_id", world.officeB}, {"payload", Row{{"results", Row::array()}}}},
         Row{{"office_id", world.officeB}, {"payload", Row{{"x", 1}}}}},
        {"bank_sync_state", Row{{"office_id", world.officeB}, {"last_error", "B"}},
         Row{{"office_id", world.officeB}, {"last_error", "A"}}},
        {"mail_job_run", Row{{"office_id", world.officeB}, {"prepared", 2}},
         Row{{"office_id", world.officeB}, {"prepared", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        const Row stored = world.insert(*world.b, table, c.rowOfB);
        // A has written nothing to these tables in this test, so even the unfiltered list must be
        // empty.
        EXPECT_TRUE(world.await(a.from(table).select().list()).empty());
        EXPECT_TRUE(world.await(a.from(table).select().eq(u"office_id"_s, world.officeB).list()).empty());
        EXPECT_TRUE(world.await(a.from(table).deleteRows().eq(u"id"_s, stored["id"]).list()).empty());
        const auto error = world.errorOf(a.from(table).insert(c.rowForB).execute());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, u"42501"_s);
        // Exactly one row proves two things: B's row survived A's delete, and A's refused insert
        // added nothing.
        EXPECT_EQ(world.await(world.b->from(table).select().list()).size(), 1u);
    }
}
