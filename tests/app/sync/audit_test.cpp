// The audit actor headers and the audit history, end to end against the embedded backend, which records
// every write in its audit log under the headers the request carried.
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/row_rules.h"
#include "app/data/services/audit/audit_actor_service.h"
#include "app/data/services/audit/audit_service.h"
#include "tests/app/access/state_app_lock.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

Therapist therapist(qint64 id, const QString& first, const QString& last)
{
    Therapist t;
    t.id = id;
    t.firstName = first;
    t.lastName = last;
    return t;
}

UserProfile profile(qint64 id, const QString& email, const QString& role)
{
    UserProfile p;
    p.id = id;
    p.email = email;
    p.role = role;
    return p;
}

// The signed-in account (user 1, admin) and the active therapist (number 4) are two different
// people, so a header filled from the wrong one shows up in both name and role. Therapist 3 stands
// first in the list so that taking the first entry instead of matching the id fails as well.
AppLockState therapistAccess(const QString& first = u"Jürgen"_s, const QString& last = u"Weiß"_s)
{
    AppLockState state;
    state.authenticatedUser = profile(1, u"empfang@praxis-a.de"_s, u"admin"_s);
    state.therapists = {therapist(3, u"Tom"_s, u"Kraft"_s), therapist(4, first, last)};
    state.activeAccessType = ActiveAccessType::therapist;
    state.activeTherapistId = 4;
    return state;
}

// The actor service sets its headers on the same client that the tests write through and that the
// audit service reads through. Nothing is attributed until a test has called actor.start().
struct AuditWorld : sync_test::SyncWorld {
    std::shared_ptr<StateAppLock> appLock = std::make_shared<StateAppLock>();
    AuditActorService actor{client, appLock};
    AuditService audit{client, clock};

    std::vector<Row> auditRows(const char* table)
    {
        // Ascending id puts the oldest entry at index 0, the opposite of the order in which
        // AuditService returns its pages.
        return run(service.from(u"audit_log"_s).select().eq(u"table_name"_s, table).order(u"id"_s).list());
    }

    QCoro::Task<Row> insertPatient(BackendClient& through, QString lastName)
    {
        // The client is a parameter so that the same insert can go through the shared client or
        // through the one withSource hands to its action. The row is encrypted before it is sent,
        // which is why the history tests have something to decrypt.
        return through.from(u"patient"_s)
            .insert(encryptEntityJson(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", lastName.toStdString()},
                                                       {"office_id", officeA}}))
            .single();
    }
};

// A withSource action: one patient written through the client it is given.
QCoro::Task<Row> writePatient(AuditWorld* world, BackendClient& through)
{
    // The world comes in as a pointer argument, which the coroutine copies into its frame. A
    // lambda that was itself a coroutine would lose its captures once the closure is gone; the
    // lambdas in the tests merely call this function and return its task.
    co_return co_await world->insertPatient(through, u"Fragebogen"_s);
}

// The insert is awaited before the throw, so the patient and its audit entry exist although the
// caller receives a StateError.
QCoro::Task<Row> failAfterWriting(AuditWorld* world, BackendClient& through)
{
    co_await world->insertPatient(through, u"Halb"_s);
    throw StateError(u"Übernahme abgebrochen"_s);
}

} // namespace

// One world runs through the cases in turn, so each case also has to replace what the previous one
// left in the headers. The name and the role fall back separately: an unknown therapist takes the
// signed-in user's name but keeps the therapist role.
TEST(AuditActor, TheHeadersNameThePersonAtTheDeviceInUtf8Base64WithTheirRole)
{
    struct Case {
        const char* name;
        AppLockState state;
        QString wantName;
        QString wantRole;
    };
    AppLockState withoutLastName = therapistAccess(u"Jürgen"_s, QString());
    AppLockState signedIn;
    // The capital letter and the surrounding spaces are deliberate: the role header is expected as
    // "receptionist", trimmed and in lower case.
    signedIn.authenticatedUser = profile(1, u"empfang@praxis-a.de"_s, u" Receptionist "_s);
    signedIn.activeAccessType = ActiveAccessType::authenticatedUser;
    AppLockState noProfile;
    noProfile.activeAccessType = ActiveAccessType::authenticatedUser;
    AppLockState unknownTherapist = therapistAccess();
    // Neither listed therapist (3 and 4) has this id, so there is no name to find, while the
    // access type still decides the role.
    unknownTherapist.activeTherapistId = 99;
    AppLockState localUser = signedIn;
    // Local user 7 has an empty email, so the expected name is the same as for the signed-in user,
    // while the role "therapist" comes from the local profile.
    localUser.localUsers = {profile(7, QString(), u"therapist"_s)};
    localUser.activeAccessType = ActiveAccessType::localUser;
    localUser.activeUserProfileId = 7;
    AppLockState missingLocalUser = localUser;
    // With 8 no local profile matches, so the role falls back as well and becomes the signed-in
    // user's "receptionist".
    missingLocalUser.activeUserProfileId = 8;

    const Case cases[] = {
        {"therapist access", therapistAccess(), u"SsO8cmdlbiBXZWnDnw=="_s, u"therapist"_s},
        {"therapist without last name", withoutLastName, u"SsO8cmdlbg=="_s, u"therapist"_s},
        {"unknown active therapist", unknownTherapist, u"ZW1wZmFuZ0BwcmF4aXMtYS5kZQ=="_s, u"therapist"_s},
        {"signed-in user", signedIn, u"ZW1wZmFuZ0BwcmF4aXMtYS5kZQ=="_s, u"receptionist"_s},
        {"no profile", noProfile, QString(), u"admin"_s},
        {"local user", localUser, u"ZW1wZmFuZ0BwcmF4aXMtYS5kZQ=="_s, u"therapist"_s},
        {"local user not listed", missingLocalUser, u"ZW1wZmFuZ0BwcmF4aXMtYS5kZQ=="_s, u"receptionist"_s},
    };
    AuditWorld world;
    // Set before the actor starts, to show that it merges its headers into the existing ones
    // instead of replacing the whole set.
    world.client->setHeaders({{u"x-other"_s, u"bleibt"_s}});
    world.actor.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.appLock->setState(c.state);
        // start() ran once before the loop, so the headers have to follow every later state
        // change; the flush runs what is queued before they are read.
        world.scheduler.flush();
        const BackendHeaders headers = world.client->headers();
        EXPECT_EQ(headers.value(u"x-actor-name-b64"_s, u"<none>"_s), c.wantName);
        EXPECT_EQ(headers.value(u"x-actor-role"_s), c.wantRole);
        EXPECT_EQ(headers.value(u"x-other"_s), u"bleibt"_s) << "other headers stay";
        EXPECT_FALSE(headers.contains(u"x-actor-source"_s));
    }
}

TEST(AuditActor, WithSourceMarksOnlyTheActionsOwnRequestsAndTheLogShowsWhoActed)
{
    AuditWorld world;
    world.appLock->setState(therapistAccess());
    world.actor.start();

    // The action's write and an unrelated write of another screen, in flight at the same time.
    world.controls.setAnswerDelay(100ms);
    // QCoro tasks start running when they are called, not when they are awaited. With the answers
    // delayed by 100 ms, both inserts are under way before run() waits for the first.
    QCoro::Task<Row> adoption = world.actor.withSource<Row>(
        [&world](BackendClient& through) { return writePatient(&world, through); });
    QCoro::Task<Row> elsewhere = world.client->from(u"room"_s).insert(Row{{"name", "Raum"}, {"office_id", world.officeA}}).single();
    // This is read while the action is still open. A source placed on the shared client for that
    // time would mark the room insert too.
    EXPECT_TRUE(world.client->headers().value(u"x-actor-source"_s).isEmpty()) << "never in the shared headers";
    const Row patient = world.run(std::move(adoption));
    world.run(std::move(elsewhere));
    world.controls.setAnswerDelay(0ms);

    const std::vector<Row> patientLog = world.auditRows("patient");
    ASSERT_EQ(patientLog.size(), 1u);
    EXPECT_EQ(patientLog[0]["record_id"], patient["id"]);
    // The log holds the readable name, umlaut and ß included, although the header carried it as
    // Base64.
    EXPECT_EQ(patientLog[0]["actor_name"], "Jürgen Weiß");
    EXPECT_EQ(patientLog[0]["actor_role"], "therapist");
    EXPECT_EQ(patientLog[0]["source"], "questionnaire");
    const std::vector<Row> roomLog = world.auditRows("room");
    ASSERT_EQ(roomLog.size(), 1u);
    EXPECT_EQ(roomLog[0]["actor_name"], "Jürgen Weiß");
    EXPECT_TRUE(roomLog[0]["source"].is_null()) << "the concurrent write is not marked";

    // A failing action: its error reaches the caller, and the next request is not marked.
    EXPECT_THROW(world.run(world.actor.withSource<Row>(
                     [&world](BackendClient& through) { return failAfterWriting(&world, through); })),
                 StateError);
    world.run(world.insertPatient(*world.client, u"Danach"_s));
    const std::vector<Row> after = world.auditRows("patient");
    // Ordered by id these are "Fragebogen", "Halb" and "Danach": index 1 is the write the failing
    // action made before it threw, index 2 the one sent through the shared client afterwards.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1]["source"], "questionnaire");
    EXPECT_TRUE(after[2]["source"].is_null());
}

TEST(AuditHistory, PagesComeNewestFirstWithDecryptedChangesAndFilterOnlyByTableAndRecordTogether)
{
    AuditWorld world;
    world.appLock->setState(therapistAccess());
    world.actor.start();
    const Row patient = world.run(world.insertPatient(*world.client, u"Muster"_s));
    // Pages are sorted by created_at, so the writes need different times; with equal ones the
    // order checked below would not be determined.
    world.clock.advanceMicros(1'000'000);
    world.run(world.client->from(u"patient"_s)
                  .update(encryptFieldUpdate(u"patient"_s, Row{{"last_name", "Meier"}}))
                  .eq(u"id"_s, patient["id"])
                  .execute());
    world.clock.advanceMicros(1'000'000);
    world.run(world.client->from(u"room"_s).insert(Row{{"name", "Raum"}, {"office_id", world.officeA}}).execute());
    // Drops the writes above, so that the requests checked at the end are just those of the
    // fetchPage calls that follow.
    world.controls.clearRequests();

    // Newest first; below these three lie the entries of the practice's own set-up.
    const std::vector<AuditEntry> all = world.run(world.audit.fetchPage(0));
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].tableName, u"room"_s);
    EXPECT_EQ(all[1].operation, u"update"_s);
    ASSERT_TRUE(all[1].changes);
    // The update sent the last name encrypted, yet both the old and the new value come back as
    // plain text.
    EXPECT_EQ((*all[1].changes)["last_name"], (Row{{"old", "Muster"}, {"new", "Meier"}}));
    EXPECT_EQ(all[1].actorName, u"Jürgen Weiß"_s);
    EXPECT_EQ(all[1].actorRole, u"therapist"_s);
    EXPECT_FALSE(all[1].source);

    const qint64 patientId = patient["id"].get<qint64>();
    EXPECT_EQ(world.run(world.audit.fetchPage(0, {.tableName = u"patient"_s})).size(), all.size())
        << "a table alone filters nothing";
    // Record ids are unique only within a table, so a history needs both values; the request then
    // carries two filters and returns the insert and the update of this patient.
    const std::vector<AuditEntry> history = world.run(world.audit.fetchPage(0, {.recordId = patientId, .tableName = u"patient"_s}));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].operation, u"insert"_s);
    EXPECT_TRUE(world.run(world.audit.fetchPage(50)).empty());

    const std::vector<TableRequest> sent = world.requestsTo(u"audit_log"_s);
    ASSERT_EQ(sent.size(), 4u);
    // The argument is a row offset, not a page number, and both ends of the range are inclusive:
    // fetchPage(0) asks for rows 0 to 49, fetchPage(50) for 50 to 99.
    EXPECT_EQ(sent[0].range, std::make_pair(std::int64_t(0), std::int64_t(49)));
    EXPECT_EQ(sent[0].order, (std::vector<Order>{{u"created_at"_s, false}}));
    EXPECT_TRUE(sent[1].filters.empty());
    EXPECT_EQ(sent[2].filters.size(), 2u);
    EXPECT_EQ(sent[3].range, std::make_pair(std::int64_t(50), std::int64_t(99)));

    // The failure is tied to the audit_log table. The service logs it and still passes it on, so a
    // caller can tell a failed read from an empty page.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"audit_log"_s});
    EXPECT_THROW(world.run(world.audit.fetchPage(0)), BackendError);
    EXPECT_TRUE(world.log.contains(u"❌ AuditService.fetchPage failed: offline"_s));
}

TEST(AuditEntryRows, ReadEachKeyByItsRule)
{
    FakeClock clock(1'700'000'000'000'000);
    const QString secret = FieldCrypto::instance()->encrypt(u"Müller"_s);
    // Encrypted under a different 32-byte key, so the app's own key cannot open it.
    const QString foreign = FieldCrypto::fromHex(u"ff"_s.repeated(32)).encrypt(u"fremd"_s);
    // The id is a floating-point 5.0 and must still be read as 5. The label has its ciphertext in
    // the middle of plain text, and the changes mix an encrypted with a plain value, an entry
    // without "new" and one that is no object at all.
    const Row row{{"id", 5.0},
                  {"table_name", "patient"},
                  {"record_id", 17},
                  {"subject_label", ("Patient " + secret + " geändert").toStdString()},
                  {"changes",
                   {{"last_name", {{"old", secret.toStdString()}, {"new", "Meier"}}},
                    {"note", {{"old", foreign.toStdString()}}},
                    {"count", 3}}},
                  {"actor_name", "Anna"},
                  {"created_at", "2024-03-01T10:00:00Z"}};
    const AuditEntry entry = AuditEntry::fromJson(row, clock);
    EXPECT_EQ(entry.id, 5);
    EXPECT_EQ(entry.recordId, 17);
    EXPECT_EQ(entry.operation, u"update"_s) << "missing operation";
    EXPECT_EQ(entry.subjectLabel, u"Patient Müller geändert"_s);
    ASSERT_TRUE(entry.changes);
    EXPECT_EQ((*entry.changes)["last_name"], (Row{{"old", "Müller"}, {"new", "Meier"}}));
    EXPECT_EQ((*entry.changes)["note"]["old"], foreign.toStdString()) << "undecryptable values stay";
    EXPECT_EQ((*entry.changes)["count"], 3);
    // The stored time is UTC and the entry holds local time; converting the expected value too
    // makes the check independent of the machine's time zone.
    EXPECT_EQ(entry.createdAt, DateTime::utc(2024, 3, 1, 10).toLocal());

    Row bare{{"id", 1}};
    const AuditEntry minimal = AuditEntry::fromJson(bare, clock);
    EXPECT_EQ(minimal.tableName, QString());
    EXPECT_EQ(minimal.createdAt, DateTime::now(clock)) << "no created_at: the time of reading";
    EXPECT_FALSE(minimal.changes);

    // Each row breaks one rule. A wrong type is refused, not converted: the text "5" throws
    // although the number 5.0 is accepted above.
    struct Bad {
        const char* name;
        Row row;
    };
    const Bad bad[] = {
        {"id as text", Row{{"id", "5"}}},
        {"no id", Row{{"table_name", "patient"}}},
        {"record id as text", Row{{"id", 1}, {"record_id", "17"}}},
        {"changes as list", Row{{"id", 1}, {"changes", Row::array()}}},
        {"actor name as number", Row{{"id", 1}, {"actor_name", 3}}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_THROW(AuditEntry::fromJson(b.row, clock), RowReadError);
    }
    EXPECT_FALSE(decryptAuditChanges(std::nullopt));
}
